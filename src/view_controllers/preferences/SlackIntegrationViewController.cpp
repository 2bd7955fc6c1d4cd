/*
 * Builds a fixed-width sheet explaining how a Slack user token gets into the desktop keyring. The
 * sheet holds a bold heading, wrapped paragraphs, a selectable monospace copy of the secret-tool
 * command, and a default Done button. The view is built lazily, and doneButton loads it first.
 * done() either signals the presenting controller to dismiss the sheet or closes the window that
 * holds the view.
 */
#include "view_controllers/preferences/SlackIntegrationViewController.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int sheetWidth = 560;
constexpr int paragraphSpacing = 10;
constexpr QMargins sheetMargins{20, 18, 20, 16};

// The command that stores the token where the keychain reader looks for it.
constexpr char storeTokenCommand[] =
    "secret-tool store --label=\"Kelvaro Slack Integration\" service \"Kelvaro Slack Integration\" account slack";

QLabel* paragraph(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps quotes, '<' or '&' in translations from being read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

SlackIntegrationViewController::SlackIntegrationViewController(QObject* parent) : ViewController(parent) {}

SlackIntegrationViewController::~SlackIntegrationViewController() = default;

void SlackIntegrationViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("slackIntegrationView"));
    view->setMinimumWidth(sheetWidth);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(sheetMargins);
    layout->setSpacing(paragraphSpacing);

    auto* heading = new QLabel(tr("Finish signing in to Slack"), view);
    heading->setObjectName(QStringLiteral("headingLabel"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    layout->addWidget(paragraph(tr("Slack opens in your browser. Kelvaro reads a Slack user token (one that may "
                                   "write your profile, users.profile:write) from your desktop's keyring (GNOME "
                                   "Keyring, KWallet or any Secret Service) and never stores one itself. Store it "
                                   "once with:"),
                                view));

    // The command constant is plain ASCII, so Latin-1 conversion keeps it intact.
    auto* command = new QLabel(QString::fromLatin1(storeTokenCommand), view);
    command->setObjectName(QStringLiteral("commandLabel"));
    command->setWordWrap(true);
    command->setTextFormat(Qt::PlainText);
    // Selectable by mouse and keyboard so the user can copy the command into a terminal; the
    // fixed-pitch font keeps its quoting readable.
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(command);

    layout->addWidget(paragraph(tr("and paste the token at the prompt. When piping it in, leave out the line break "
                                   "(printf '%s' \"$TOKEN\" | secret-tool store ...): a token with a line break is "
                                   "not sent. A new token stored the same way is used from the next status change "
                                   "on."),
                                view));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_doneButton = new QPushButton(tr("Done"), view);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    // As the default button, Done is triggered by Return anywhere on the sheet.
    m_doneButton->setDefault(true);
    connect(m_doneButton, &QPushButton::clicked, this, [this] { done(m_doneButton); });
    buttons->addWidget(m_doneButton);
    layout->addLayout(buttons);
    setView(view);
}

// Builds the view first, because m_doneButton exists only after loadView.
QPushButton* SlackIntegrationViewController::doneButton() {
    loadViewIfNeeded();
    return m_doneButton;
}

void SlackIntegrationViewController::done(QObject* /*sender*/) {
    // The QPointer turns null if the presenter is destroyed, and then the window is closed
    // instead.
    if (m_presentingViewController) {
        emit dismissRequested(this);
        return;
    }
    // If the view was never loaded there is no window, and nothing happens.
    if (QWidget* window = isViewLoaded() ? view()->window() : nullptr) {
        window->close();
    }
}
