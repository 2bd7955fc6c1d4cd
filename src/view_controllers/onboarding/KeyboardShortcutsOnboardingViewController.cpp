/*
 * Fills the last onboarding page: a grid of the built-in global keys with their actions, a note
 * with an example link command, then Back and Done. Done writes the onboarding-complete setting to
 * the user defaults and then leaves the page.
 */
#include "view_controllers/onboarding/KeyboardShortcutsOnboardingViewController.h"

#include "model/Settings.h"
#include "platform/foundation/UserDefaults.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Holds the key text as a plain literal and the action as source text marked for translation only;
// tr() translates the action when the label is built, under the context name given in the table.
struct BuiltInKey {
    const char* keys;
    const char* action;
};

// The keys every new preset list starts with, in the words of a Linux keyboard.
constexpr BuiltInKey builtInKeys[] = {
    {"Ctrl+Alt+Shift+A", QT_TRANSLATE_NOOP("KeyboardShortcutsOnboardingViewController", "light “Available”")},
    {"Ctrl+Alt+Shift+M", QT_TRANSLATE_NOOP("KeyboardShortcutsOnboardingViewController", "light “Meeting”")},
    {"Ctrl+Alt+Shift+W", QT_TRANSLATE_NOOP("KeyboardShortcutsOnboardingViewController", "light “Kelvaro”")},
    {"Ctrl+Alt+Shift+O", QT_TRANSLATE_NOOP("KeyboardShortcutsOnboardingViewController", "switch the sign off")},
    {"Ctrl+Alt+Shift+F", QT_TRANSLATE_NOOP("KeyboardShortcutsOnboardingViewController", "show the main window")},
};
constexpr int keyColumnSpacing = 18;
constexpr int keyRowSpacing = 4;

} // namespace

KeyboardShortcutsOnboardingViewController::KeyboardShortcutsOnboardingViewController(QObject* parent)
    : OnboardingPage(parent) {}

KeyboardShortcutsOnboardingViewController::~KeyboardShortcutsOnboardingViewController() = default;

QString KeyboardShortcutsOnboardingViewController::heading() const {
    return tr("Keys and links");
}

QString KeyboardShortcutsOnboardingViewController::text() const {
    return tr("<p>On an X11 desktop these keys work in every application while Kelvaro runs, also with its window "
              "closed; on Wayland, bind <code>kelvaro</code> commands like the one below to the desktop's own "
              "shortcuts. Give any preset a key of its own in the preferences.</p>");
}

void KeyboardShortcutsOnboardingViewController::addContent(QVBoxLayout* layout, QWidget* view) {
    auto* keys = new QGridLayout;
    keys->setHorizontalSpacing(keyColumnSpacing);
    keys->setVerticalSpacing(keyRowSpacing);
    int row = 0;
    // One grid row per table entry: the bold key combination in column 0 and the translated action
    // in column 1.
    for (const BuiltInKey& key : builtInKeys) {
        auto* keyLabel = new QLabel(QStringLiteral("<b>%1</b>").arg(QLatin1String(key.keys)), view);
        keys->addWidget(keyLabel, row, 0);
        keys->addWidget(new QLabel(tr(key.action), view), row, 1);
        ++row;
    }
    // Column 1 takes the spare width, so the key column stays as narrow as its longest key.
    keys->setColumnStretch(1, 1);
    layout->addLayout(keys);

    auto* links = new QLabel(tr("<p>Scripts and other programs light the sign with <code>kelvaro://</code> links, "
                                "for example:<br><code>kelvaro 'kelvaro://preset?name=Meeting'</code></p>"),
                             view);
    links->setObjectName(QStringLiteral("linksLabel"));
    links->setWordWrap(true);
    // Selectable, so the example command can be copied.
    links->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(links);
}

void KeyboardShortcutsOnboardingViewController::addButtons(QHBoxLayout* layout, QWidget* view) {
    addBackButton(layout, view);
    auto* doneButton = new QPushButton(tr("Done"), view);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    // As the default button, Done answers Return.
    doneButton->setDefault(true);
    connect(doneButton, &QPushButton::clicked, this, [this, doneButton] { done(doneButton); });
    layout->addWidget(doneButton);
    setMainButton(doneButton);
}

void KeyboardShortcutsOnboardingViewController::done(QObject* /*sender*/) {
    // The setting is stored first; only then does the page leave.
    UserDefaults::standard().setBool(true, Settings::shared().onboardingCompleteKey());
    dismissOrCloseWindow();
}
