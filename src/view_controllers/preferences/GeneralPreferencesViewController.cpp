#include "view_controllers/preferences/GeneralPreferencesViewController.h"

#include "model/PresetController.h"
#include "model/Settings.h"
#include "platform/autostart/LoginItem.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/KeyTranslation.h"
#include "views/HotKeyRecordingField.h"
#include "views/NamedImage.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <kelvaro/version.h>

namespace {

constexpr int minimumBrightness = 0;
constexpr int maximumBrightness = 100;
constexpr int brightnessPageStep = 10;
constexpr QMargins paneMargins{24, 18, 24, 20};
constexpr int rowSpacing = 12;
constexpr int columnSpacing = 12;
constexpr int sectionSpacing = 14;
constexpr QSize applicationIconSize{48, 48};
constexpr int keyFieldWidth = 200;
// Between a key field and the note under it, which belongs to it.
constexpr int noteSpacing = 3;

/// What a screen reader calls an Edit / Save button: its caption and the key that it is for.
QString editSaveAccessibleName(int tag, bool editing) {
    if (tag == GeneralPreferencesViewController::offKeyTag) {
        return editing ? QObject::tr("Save the key that turns the sign off")
                       : QObject::tr("Edit the key that turns the sign off");
    }
    return editing ? QObject::tr("Save the key that shows the window")
                   : QObject::tr("Edit the key that shows the window");
}

QPushButton* makeEditSaveButton(const QString& objectName, int tag, QWidget* parent) {
    auto* button = new QPushButton(QObject::tr("Edit"), parent);
    button->setObjectName(objectName);
    button->setProperty(GeneralPreferencesViewController::tagProperty, tag);
    button->setAccessibleName(editSaveAccessibleName(tag, false));
    // Keyboard users reach it with Tab; a click must not take the focus from the field that is
    // recording, or the edit would end before Save.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    return button;
}

HotKeyRecordingField* makeKeyField(const QString& objectName, QWidget* parent) {
    auto* field = new HotKeyRecordingField(parent);
    field->setObjectName(objectName);
    field->setEnabled(false);
    field->setMinimumWidth(keyFieldWidth);
    return field;
}

QLabel* makeRowLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    return label;
}

/// A key's row: its field and Edit / Save button, and under them the note that says why a
/// combination was refused. The row's label stands level with the field.
void addKeyRow(QGridLayout* grid, int row, const QString& title, HotKeyRecordingField* field, QPushButton* button,
               HotKeyNoteLabel* note, QWidget* parent) {
    auto* line = new QHBoxLayout;
    line->setSpacing(columnSpacing);
    line->addWidget(field, 1);
    line->addWidget(button);
    auto* column = new QVBoxLayout;
    column->setSpacing(noteSpacing);
    column->addLayout(line);
    column->addWidget(note);
    QLabel* label = makeRowLabel(title, field, parent);
    label->setMinimumHeight(std::max(field->sizeHint().height(), button->sizeHint().height()));
    grid->addWidget(label, row, 0, Qt::AlignTop);
    grid->addLayout(column, row, 1, 1, 2);
}

} // namespace

GeneralPreferencesViewController::GeneralPreferencesViewController(QObject* parent) : ViewController(parent) {}

GeneralPreferencesViewController::~GeneralPreferencesViewController() {
    // The view goes in the base class's destructor, after this part: a field that loses the focus
    // then ends its editing, which must not call back into a pane that is half gone.
    for (HotKeyRecordingField* field : {m_offHotKeyField.data(), m_windowHotKeyField.data()}) {
        if (field != nullptr) {
            field->disconnect(this);
        }
    }
}

QString GeneralPreferencesViewController::versionText(const QString& shortVersion, const QString& buildNumber) {
    return QStringLiteral("Kelvaro Version ") + shortVersion + QStringLiteral(" (") + buildNumber + QStringLiteral(")");
}

void GeneralPreferencesViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("generalPreferencesView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(paneMargins);
    layout->setSpacing(sectionSpacing);

    // The application and its version, with the web site beside them.
    auto* header = new QHBoxLayout;
    header->setSpacing(columnSpacing);
    auto* icon = new QLabel(view);
    icon->setPixmap(NamedImage::icon(QStringLiteral("kelvaro")).pixmap(applicationIconSize));
    header->addWidget(icon);
    m_versionField = new QLabel(view);
    m_versionField->setObjectName(QStringLiteral("versionField"));
    m_versionField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    header->addWidget(m_versionField, 1);
    auto* webSiteButton = new QPushButton(tr("Visit the Web Site"), view);
    webSiteButton->setObjectName(QStringLiteral("webSiteButton"));
    webSiteButton->setAutoDefault(false);
    connect(webSiteButton, &QPushButton::clicked, this, [this, webSiteButton] { link(webSiteButton); });
    header->addWidget(webSiteButton);
    layout->addLayout(header);

    auto* line = new QFrame(view);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(columnSpacing);
    grid->setVerticalSpacing(rowSpacing);
    int row = 0;

    m_autoStartCheckButton = new QCheckBox(tr("Start Kelvaro when you log in"), view);
    m_autoStartCheckButton->setObjectName(QStringLiteral("autoStartCheckButton"));
    // Toggled, not clicked: a screen reader's Toggle action flips the box without a click, and
    // must write or remove the entry just as Space and the mouse do.
    connect(m_autoStartCheckButton, &QCheckBox::toggled, this, [this] { autoStartChanged(m_autoStartCheckButton); });
    grid->addWidget(makeRowLabel(tr("Launch at login:"), m_autoStartCheckButton, view), row, 0);
    grid->addWidget(m_autoStartCheckButton, row++, 1, 1, 2);

    m_brightnessSlider = new QSlider(Qt::Horizontal, view);
    m_brightnessSlider->setObjectName(QStringLiteral("brightnessSlider"));
    m_brightnessSlider->setRange(minimumBrightness, maximumBrightness);
    m_brightnessSlider->setPageStep(brightnessPageStep);
    // Stored once a drag ends, and at once for keys and clicks on the track.
    connect(m_brightnessSlider, &QSlider::valueChanged, this, [this] {
        if (!m_brightnessSlider->isSliderDown()) {
            updatedSlider(m_brightnessSlider);
        }
    });
    connect(m_brightnessSlider, &QSlider::sliderReleased, this, [this] { updatedSlider(m_brightnessSlider); });
    grid->addWidget(makeRowLabel(tr("Sign brightness:"), m_brightnessSlider, view), row, 0);
    grid->addWidget(m_brightnessSlider, row++, 1, 1, 2);

    m_offHotKeyField = makeKeyField(QStringLiteral("offHotKeyField"), view);
    m_offHotKeyField->setAccessibleName(tr("Turn the sign off: key"));
    m_offEditSaveButton = makeEditSaveButton(QStringLiteral("offEditSaveButton"), offKeyTag, view);
    m_offNoteLabel = new HotKeyNoteLabel(m_offHotKeyField, view);
    m_offNoteLabel->setObjectName(QStringLiteral("offNoteLabel"));
    addKeyRow(grid, row++, tr("Turn the sign off:"), m_offHotKeyField, m_offEditSaveButton, m_offNoteLabel, view);

    m_windowHotKeyField = makeKeyField(QStringLiteral("windowHotKeyField"), view);
    m_windowHotKeyField->setAccessibleName(tr("Show the window: key"));
    m_windowEditSaveButton = makeEditSaveButton(QStringLiteral("windowEditSaveButton"), windowKeyTag, view);
    m_windowNoteLabel = new HotKeyNoteLabel(m_windowHotKeyField, view);
    m_windowNoteLabel->setObjectName(QStringLiteral("windowNoteLabel"));
    addKeyRow(grid, row++, tr("Show the window:"), m_windowHotKeyField, m_windowEditSaveButton, m_windowNoteLabel,
              view);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    // Where no program may take keys system-wide (a Wayland desktop without XWayland), the two
    // keys above never fire: say so here, and point to what works instead.
    m_hotKeysUnavailableLabel =
        new QLabel(tr("No global keys here: bind kelvaro commands to desktop shortcuts."), view);
    m_hotKeysUnavailableLabel->setObjectName(QStringLiteral("hotKeysUnavailableLabel"));
    m_hotKeysUnavailableLabel->setAccessibleName(tr("Global keys are not available on this desktop"));
    m_hotKeysUnavailableLabel->setAccessibleDescription(
        tr("Bind kelvaro commands to the desktop's own keyboard shortcuts instead."));
    m_hotKeysUnavailableLabel->setWordWrap(true);
    m_hotKeysUnavailableLabel->setHidden(GlobalHotKeyService::shared().isAvailable());
    layout->addWidget(m_hotKeysUnavailableLabel);
    layout->addStretch();

    for (QPushButton* button : {m_offEditSaveButton.data(), m_windowEditSaveButton.data()}) {
        connect(button, &QPushButton::clicked, this, [this, button] { editSave(button); });
    }
    connect(m_offHotKeyField, &HotKeyRecordingField::editingEnded, this,
            [this] { controlTextDidEndEditing(m_offHotKeyField); });
    connect(m_windowHotKeyField, &HotKeyRecordingField::editingEnded, this,
            [this] { controlTextDidEndEditing(m_windowHotKeyField); });
    // From the keyboard: Return saves as Save does, Escape leaves the field, which cancels. Either
    // way the focus goes to the key's button, so that the keyboard carries on from there.
    for (const Key key : {Key::off, Key::window}) {
        HotKeyRecordingField* field = editor(key).field;
        connect(field, &HotKeyRecordingField::saveRequested, this, [this, key] {
            Editor e = editor(key);
            if (e.editing) {
                save(key);
                e.button->setFocus(Qt::OtherFocusReason);
            }
        });
        connect(field, &HotKeyRecordingField::cancelRequested, this,
                [this, key] { editor(key).button->setFocus(Qt::OtherFocusReason); });
    }

    setView(view);
}

void GeneralPreferencesViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    m_versionField->setText(versionText(QStringLiteral(KELVARO_VERSION_STRING), QStringLiteral(KELVARO_BUILD_NUMBER)));

    Settings& settings = Settings::shared();
    if (const auto offKey = settings.registeredOffHotKey()) {
        m_offHotKeyField->setHotKey(offKey);
    }
    if (const auto windowKey = settings.registeredWindowHotKey()) {
        m_windowHotKeyField->setHotKey(windowKey);
    }

    // The controls show what is in force; setting them stores nothing.
    const QSignalBlocker sliderBlocker(m_brightnessSlider);
    m_brightnessSlider->setValue(static_cast<int>(std::lround(settings.brightness())));
    const QSignalBlocker autoStartBlocker(m_autoStartCheckButton);
    m_autoStartCheckButton->setChecked(LoginItem::isEnabled(LoginItem::applicationId()));
}

void GeneralPreferencesViewController::updatedSlider(QObject* sender) {
    auto* slider = qobject_cast<QSlider*>(sender);
    if (slider == nullptr) {
        return;
    }
    UserDefaults::standard().setFloat(static_cast<float>(slider->value()), Settings::shared().brightnessKey());
}

void GeneralPreferencesViewController::link(QObject* /*sender*/) {
    QDesktopServices::openUrl(Configuration::websiteUrl());
}

void GeneralPreferencesViewController::autoStartChanged(QObject* /*sender*/) {
    const bool enable = m_autoStartCheckButton->isChecked();
    QString error;
    if (LoginItem::setEnabled(LoginItem::applicationId(), enable, LoginItem::launcherPath(), &error)) {
        Log::systemLog(enable ? QStringLiteral("Successfully add login item.")
                              : QStringLiteral("Successfully remove login item."));
        return;
    }
    Log::systemLog(enable ? QStringLiteral("Failed to add login item.")
                          : QStringLiteral("Failed to remove login item."));
    // The box shows what is in force: the entry is as it was.
    const QSignalBlocker blocker(m_autoStartCheckButton);
    m_autoStartCheckButton->setChecked(!enable);
}

GeneralPreferencesViewController::Editor GeneralPreferencesViewController::editor(Key key) {
    if (key == Key::off) {
        return {m_offEditing, m_offHotKeyField, m_offEditSaveButton, m_offNoteLabel};
    }
    return {m_windowEditing, m_windowHotKeyField, m_windowEditSaveButton, m_windowNoteLabel};
}

void GeneralPreferencesViewController::editSave(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    if (button == nullptr) {
        return;
    }
    bool isNumber = false;
    const int tag = button->property(tagProperty).toInt(&isNumber);
    if (!isNumber || (tag != offKeyTag && tag != windowKeyTag)) {
        return;
    }
    const Key key = tag == offKeyTag ? Key::off : Key::window;
    if (editor(key).editing) {
        save(key);
    } else {
        edit(key);
    }
}

void GeneralPreferencesViewController::edit(Key key) {
    Editor e = editor(key);
    e.editing = true;
    e.field->setEnabled(true);
    e.field->setFocus(Qt::OtherFocusReason);
    e.button->setText(tr("Save"));
    e.button->setAccessibleName(editSaveAccessibleName(e.button->property(tagProperty).toInt(), true));
    e.button->setAccessibleDescription({});
}

void GeneralPreferencesViewController::save(Key key) {
    Editor e = editor(key);
    // What the field said while it recorded, before it stops and forgets it.
    const bool refused = !e.field->refusal().isEmpty();
    // Idle first: the field stops recording and the global keys are taken again, so that the
    // registration below meets the desktop as it is and its refusals are reported.
    e.editing = false;
    e.field->setEnabled(false);
    e.field->clearFocus();

    Settings& settings = Settings::shared();
    const auto registered = [&settings, key] {
        return key == Key::off ? settings.registeredOffHotKey() : settings.registeredWindowHotKey();
    };
    std::optional<GlobalHotKey> recorded = e.field->hotKey();
    bool notAllowed = refused;
    if (recorded && !KeyTranslation::isAllowedGlobalKey(recorded->keyCode(), recorded->modifierFlags())) {
        // A key that would be taken from every program is never stored.
        recorded.reset();
        notAllowed = true;
    }
    if (recorded) {
        if (key == Key::off) {
            settings.setRegisteredOffHotKey(recorded);
        } else {
            settings.setRegisteredWindowHotKey(recorded);
        }
    }
    // Afresh, so that the key just replaced stops and goes back to the desktop.
    PresetController::shared().registerAllHotKeys();
    if (!recorded) {
        // Nothing was stored: show the key that is still in force.
        e.field->setHotKey(registered());
    }
    if (notAllowed) {
        // Said under the field, and by a screen reader on the button that has the focus next.
        e.note->showNotSaved(registered());
        e.button->setAccessibleDescription(e.note->text());
    }
    e.button->setText(tr("Edit"));
    e.button->setAccessibleName(editSaveAccessibleName(e.button->property(tagProperty).toInt(), false));
}

void GeneralPreferencesViewController::cancel(Key key) {
    Editor e = editor(key);
    e.editing = false;
    e.field->setEnabled(false);
    e.field->clearFocus();
    Settings& settings = Settings::shared();
    if (const auto stored = key == Key::off ? settings.registeredOffHotKey() : settings.registeredWindowHotKey()) {
        e.field->setHotKey(stored);
    }
    e.button->setText(tr("Edit"));
    e.button->setAccessibleName(editSaveAccessibleName(e.button->property(tagProperty).toInt(), false));
}

void GeneralPreferencesViewController::controlTextDidEndEditing(QObject* field) {
    if (qobject_cast<HotKeyRecordingField*>(field) == nullptr) {
        return;
    }
    if (field == m_offHotKeyField && m_offEditing) {
        cancel(Key::off);
    }
    if (field == m_windowHotKeyField && m_windowEditing) {
        cancel(Key::window);
    }
}
