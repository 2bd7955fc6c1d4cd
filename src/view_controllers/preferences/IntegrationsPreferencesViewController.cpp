/*
 * Lets the user enter a webhook address, a display username and an event name, pick the webhook's
 * format, and start a Slack sign-in. loadView builds the widgets and connects each field's
 * editingFinished to a handler, and each handler goes through storeText. storeText writes the text
 * to the user defaults under a Settings key, unless PropertyList finds a character it cannot
 * write; in that case the reason shows under the field instead. viewDidLoad fills the controls
 * from the defaults, and updateViewsForFormat then relabels the rows to suit the chosen format.
 * The Slack sheet lives in a window-modal dialog that presentSlackSheet opens and
 * dismissViewController closes.
 */
#include "view_controllers/preferences/IntegrationsPreferencesViewController.h"

#include "integrations/SlackAPIWrapper.h"
#include "model/Settings.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "view_controllers/preferences/PaneLayout.h"
#include "view_controllers/preferences/SlackIntegrationViewController.h"
#include "views/NamedImage.h"
#include "views/SegmentedControl.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int sectionSpacing = 14;
// What the webhook sends as the IFTTT event name while none is stored.
constexpr char defaultEventName[] = "Status Updated:";

// Right-aligned so that each caption in column 0 stands against its field in column 1.
QLabel* caption(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit* textField(const QString& objectName, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    return field;
}

/// Where a field says why its text was not stored; hidden while there is nothing to say.
QLabel* messageLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Starts hidden; storeText shows it only while it holds a reason.
    label->hide();
    return label;
}
} // namespace

QString IntegrationsPreferencesViewController::title() {
    return tr("Integrations");
}

QIcon IntegrationsPreferencesViewController::icon() {
    return NamedImage::icon(QStringLiteral("preferences-integrations"));
}

IntegrationsPreferencesViewController::IntegrationsPreferencesViewController(QObject* parent)
    : ViewController(parent) {}

IntegrationsPreferencesViewController::~IntegrationsPreferencesViewController() {
    // The view and the Slack sheet made in it call back into this controller: they go with it.
    destroyView();
}

void IntegrationsPreferencesViewController::loadView() {
    QVBoxLayout* layout =
        PaneLayout::makeView(QStringLiteral("integrationsPreferencesView"), title(), icon(), sectionSpacing);
    // The widget that makeView set the layout on, so the view is found through the layout.
    QWidget* view = layout->parentWidget();
    PaneLayout::addHeading(layout, tr("Webhook"));

    // Column 0 holds captions and column 1 the fields, which take the spare width. Rows run in
    // pairs, a field and then its message: the hook at rows 1 and 2, the username at 3 and 4, the
    // event name at 5 and 6.
    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    // The segment index is read as a WebhookMessageType value by segmentSwitch and
    // updateViewsForFormat, so the order of these two captions must follow those values.
    m_postFormatSegemntControl = new SegmentedControl({tr("Message"), tr("IFTTT")}, view);
    m_postFormatSegemntControl->setObjectName(QStringLiteral("postFormatSegemntControl"));
    connect(m_postFormatSegemntControl, &SegmentedControl::action, this,
            &IntegrationsPreferencesViewController::segmentSwitch);
    grid->addWidget(caption(tr("Format:"), QStringLiteral("formatLabel"), view), 0, 0);
    grid->addWidget(m_postFormatSegemntControl, 0, 1, Qt::AlignLeft);

    m_hookLabel = caption(tr("Webhook URL:"), QStringLiteral("hookLabel"), view);
    m_webhookField = textField(QStringLiteral("webhookField"), view);
    m_hookLabel->setBuddy(m_webhookField);
    // editingFinished comes on Return or when the field loses the focus, so the text is stored
    // once per edit rather than on every keystroke.
    connect(m_webhookField, &QLineEdit::editingFinished, this, [this] { hookURLFieldUpdated(m_webhookField); });
    grid->addWidget(m_hookLabel, 1, 0);
    grid->addWidget(m_webhookField, 1, 1);
    m_webhookMessageLabel = messageLabel(QStringLiteral("webhookMessageLabel"), view);
    grid->addWidget(m_webhookMessageLabel, 2, 1);

    m_usernameLabel = caption(tr("Display Username:"), QStringLiteral("usernameLabel"), view);
    m_slackUsernameField = textField(QStringLiteral("slackUsernameField"), view);
    m_usernameLabel->setBuddy(m_slackUsernameField);
    connect(m_slackUsernameField, &QLineEdit::editingFinished, this,
            [this] { slackUsernameFieldUpdated(m_slackUsernameField); });
    grid->addWidget(m_usernameLabel, 3, 0);
    grid->addWidget(m_slackUsernameField, 3, 1);
    m_slackUsernameMessageLabel = messageLabel(QStringLiteral("slackUsernameMessageLabel"), view);
    grid->addWidget(m_slackUsernameMessageLabel, 4, 1);

    m_eventNameLabel = caption(tr("Event Name:"), QStringLiteral("eventNameLabel"), view);
    m_eventNameField = textField(QStringLiteral("eventNameField"), view);
    m_eventNameLabel->setBuddy(m_eventNameField);
    // While the field is empty, the placeholder shows the event name that is sent in its place.
    m_eventNameField->setPlaceholderText(QString::fromLatin1(defaultEventName));
    connect(m_eventNameField, &QLineEdit::editingFinished, this, [this] { eventNameFieldUpdated(m_eventNameField); });
    grid->addWidget(m_eventNameLabel, 5, 0);
    grid->addWidget(m_eventNameField, 5, 1);
    m_eventNameMessageLabel = messageLabel(QStringLiteral("eventNameMessageLabel"), view);
    grid->addWidget(m_eventNameMessageLabel, 6, 1);
    layout->addLayout(grid);

    auto* separator = new QFrame(view);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(separator);

    PaneLayout::addHeading(layout, tr("Slack"));
    auto* slackText = new QLabel(tr("Kelvaro sets your Slack status to the preset you light."), view);
    slackText->setWordWrap(true);
    layout->addWidget(slackText);
    auto* slackRow = new QHBoxLayout;
    m_slackSignInButton = new QPushButton(tr("Sign in with Slack"), view);
    m_slackSignInButton->setObjectName(QStringLiteral("slackSignInButton"));
    m_slackSignInButton->setAutoDefault(false);
    connect(m_slackSignInButton, &QPushButton::clicked, this, [this] { signInWithSlackClicked(m_slackSignInButton); });
    slackRow->addWidget(m_slackSignInButton);
    slackRow->addStretch();
    layout->addLayout(slackRow);
    layout->addStretch();
    setView(view);
}

void IntegrationsPreferencesViewController::viewDidLoad() {
    UserDefaults& defaults = UserDefaults::standard();
    const Settings& settings = Settings::shared();
    // A key with no stored string leaves the field empty.
    if (const auto hookURL = defaults.stringForKey(settings.hookURLKey())) {
        m_webhookField->setText(*hookURL);
    }
    if (const auto username = defaults.stringForKey(settings.slackUsernameKey())) {
        m_slackUsernameField->setText(*username);
    }
    // The format and event name the webhook uses now, so that the captions match what is stored.
    m_postFormatSegemntControl->setSelectedSegment(static_cast<int>(settings.hookFormatMessage()));
    if (const auto eventName = defaults.stringForKey(settings.hookEventNameKey())) {
        m_eventNameField->setText(*eventName);
    }
    // Runs after the segment is set, so that the captions and the event name row match the stored
    // format.
    updateViewsForFormat();
}

QLineEdit* IntegrationsPreferencesViewController::webhookField() {
    // Builds the view first, so that a caller who asks before the pane is shown gets a widget
    // rather than null; every accessor below does the same.
    loadViewIfNeeded();
    return m_webhookField;
}

QLineEdit* IntegrationsPreferencesViewController::slackUsernameField() {
    loadViewIfNeeded();
    return m_slackUsernameField;
}

SegmentedControl* IntegrationsPreferencesViewController::postFormatSegemntControl() {
    loadViewIfNeeded();
    return m_postFormatSegemntControl;
}

QLineEdit* IntegrationsPreferencesViewController::eventNameField() {
    loadViewIfNeeded();
    return m_eventNameField;
}

QLabel* IntegrationsPreferencesViewController::hookLabel() {
    loadViewIfNeeded();
    return m_hookLabel;
}

QLabel* IntegrationsPreferencesViewController::usernameLabel() {
    loadViewIfNeeded();
    return m_usernameLabel;
}

QLabel* IntegrationsPreferencesViewController::eventNameLabel() {
    loadViewIfNeeded();
    return m_eventNameLabel;
}

QPushButton* IntegrationsPreferencesViewController::slackSignInButton() {
    loadViewIfNeeded();
    return m_slackSignInButton;
}

QLabel* IntegrationsPreferencesViewController::webhookMessageLabel() {
    loadViewIfNeeded();
    return m_webhookMessageLabel;
}

QLabel* IntegrationsPreferencesViewController::slackUsernameMessageLabel() {
    loadViewIfNeeded();
    return m_slackUsernameMessageLabel;
}

QLabel* IntegrationsPreferencesViewController::eventNameMessageLabel() {
    loadViewIfNeeded();
    return m_eventNameMessageLabel;
}

void IntegrationsPreferencesViewController::hookURLFieldUpdated(QLineEdit* sender) {
    storeText(sender, m_webhookMessageLabel, Settings::shared().hookURLKey());
}

void IntegrationsPreferencesViewController::slackUsernameFieldUpdated(QLineEdit* sender) {
    storeText(sender, m_slackUsernameMessageLabel, Settings::shared().slackUsernameKey());
}

void IntegrationsPreferencesViewController::eventNameFieldUpdated(QLineEdit* sender) {
    storeText(sender, m_eventNameMessageLabel, Settings::shared().hookEventNameKey());
}

// Shared by the three field handlers; the message label and the key belong to the sender's row.
// For example, text with no unwritable character clears and hides the message, drops the field's
// accessible description, and only then writes the text.
void IntegrationsPreferencesViewController::storeText(QLineEdit* field, QLabel* message, const QString& key) {
    const QString text = field->text();
    // The settings file could not hold it: the field keeps the text to be mended, the stored
    // value stays as it was, and the reason shows under the field.
    if (const std::optional<QString> reason = PropertyList::unwritableCharacter(text)) {
        const QString shown = tr("This text cannot be saved: %1").arg(*reason);
        message->setText(shown);
        message->show();
        // A screen reader then gives the reason along with the field, since the label under it has
        // no buddy.
        field->setAccessibleDescription(shown);
        return;
    }
    // Clearing the text matters as well as hiding it: updateViewsForFormat hides the event name
    // message whenever its text is empty.
    message->clear();
    message->hide();
    field->setAccessibleDescription(QString());
    UserDefaults::standard().setString(text, key);
}

void IntegrationsPreferencesViewController::segmentSwitch(SegmentedControl* sender) {
    const int segment = sender->selectedSegment();
    // Only the two known formats are written; any other index leaves the stored format as it was.
    if (segment == static_cast<int>(WebhookMessageType::messageBody) ||
        segment == static_cast<int>(WebhookMessageType::dataValues)) {
        UserDefaults::standard().setInteger(segment, Settings::shared().hookFormatKey());
    }
    updateViewsForFormat();
}

void IntegrationsPreferencesViewController::updateViewsForFormat() {
    // Also called from viewDidLoad and segmentSwitch, but building the view first keeps it usable
    // before the pane is shown.
    loadViewIfNeeded();
    bool dataValues = false;
    switch (m_postFormatSegemntControl->selectedSegment()) {
    case static_cast<int>(WebhookMessageType::messageBody):
        break;
    case static_cast<int>(WebhookMessageType::dataValues):
        dataValues = true;
        break;
    // An unknown index leaves the captions and rows as they are.
    default:
        return;
    }
    // With IFTTT the hook field holds a key and the username field holds Value 1, so only the
    // captions change; the stored keys stay the same.
    m_hookLabel->setText(dataValues ? tr("IFTTT Key:") : tr("Webhook URL:"));
    m_usernameLabel->setText(dataValues ? tr("Value 1:") : tr("Display Username:"));
    m_eventNameField->setHidden(!dataValues);
    m_eventNameLabel->setHidden(!dataValues);
    // Switching to IFTTT brings back a reason under the event name only if one is still pending
    // from an earlier refused edit.
    m_eventNameMessageLabel->setHidden(!dataValues || m_eventNameMessageLabel->text().isEmpty());
}

void IntegrationsPreferencesViewController::signInWithSlackClicked(QObject* /*sender*/) {
    // The sign-in starts on a temporary wrapper, and the sheet opens at once after it.
    SlackAPIWrapper().beginOAuth();
    presentSlackSheet();
}

void IntegrationsPreferencesViewController::presentSlackSheet() {
    // While a sheet is open, a second click brings that window to the front instead of making
    // another.
    if (m_slackSheetWindow) {
        m_slackSheetWindow->raise();
        m_slackSheetWindow->activateWindow();
        return;
    }
    // Owned by this controller; the dismissRequested connection below routes its Done through
    // dismissViewController.
    auto* sheet = new SlackIntegrationViewController(this);
    sheet->setPresentingViewController(this);
    connect(sheet, &SlackIntegrationViewController::dismissRequested, this,
            &IntegrationsPreferencesViewController::dismissViewController);

    // A window-modal dialog over the preferences window is the sheet of this desktop. Made in
    // this pane's view, it belongs to it: it stands over the view's window all the same.
    auto* window = new QDialog(view());
    window->setObjectName(QStringLiteral("slackSheetWindow"));
    window->setWindowTitle(tr("Slack"));
    window->setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed, so after that the check at the top of this method
    // finds no window and makes a new one.
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Zero margins let the sheet's own view fill the dialog.
    layout->addWidget(sheet->view());
    // Closed any other way (Escape, the window's close button) the sheet goes as with Done.
    connect(window, &QDialog::finished, sheet, &QObject::deleteLater);
    m_slackSheet = sheet;
    m_slackSheetWindow = window;
    // open() shows the dialog window-modal and returns at once, so this method does not wait for
    // the sheet.
    window->open();
}

void IntegrationsPreferencesViewController::dismissViewController(ViewController* controller) {
    // Only the sheet that this pane presented is dismissed. A call for another controller does
    // nothing, and so does a second call after the first has cleared the member.
    if (controller == nullptr || controller != m_slackSheet.data()) {
        return;
    }
    // Cleared before the window closes, so that closing, which also schedules the sheet's deletion
    // through finished, cannot lead to this same sheet being dismissed again.
    m_slackSheet = nullptr;
    if (m_slackSheetWindow) {
        m_slackSheetWindow->close();
    }
    controller->deleteLater();
}
