// What assistive technology is told about the application's windows, read through Qt's own
// accessibility interfaces, as the desktop's accessibility bridge reads them: every control that
// takes the focus or a click has a name a person would say and a role that fits it.
#include "app/AppDelegate.h"
#include "app/MainStoryboard.h"
#include "model/PresetController.h"
#include "model/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/SignPresetCollectionViewController.h"
#include "view_controllers/onboarding/OnboardingPage.h"
#include "view_controllers/onboarding/PresetOnboardingViewController.h"
#include "view_controllers/preferences/GeneralPreferencesViewController.h"
#include "view_controllers/preferences/IntegrationsPreferencesViewController.h"
#include "views/ColorStripView.h"
#include "views/HotKeyRecordingField.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/OnboardingWindowController.h"
#include "window_controllers/PreferencesWindowController.h"
#include "window_controllers/Window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace {

using ::testing::IsEmpty;
using Role = QAccessible::Role;

// Upper bound in milliseconds for every qWaitFor in these tests; a condition still false after
// five seconds fails the test.
constexpr int waitMs = 5000;

/// Takes the addresses that would have opened in the browser.
class BrowserStandIn final : public QObject {
    Q_OBJECT
public:
    // Registered as the https handler in SetUp, so a link clicked during a test calls this and
    // nothing opens outside the test.
    Q_INVOKABLE void open(const QUrl& /*url*/) {}
};

QString roleName(Role role) {
    // Qt's own names for the roles, as its debug output gives them.
    QString text;
    // Streams the enum through QDebug into the string, without quotes or spaces, to get a bare
    // name such as PushButton.
    QDebug(&text).noquote().nospace() << role;
    return text;
}

// Class name plus the object name if there is one, for example QToolButton "paneButton", so a
// failure points to one widget.
QString describe(const QWidget* widget) {
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) {
        text += QStringLiteral(" \"") + widget->objectName() + QLatin1Char('"');
    }
    return text;
}

/// The roles that fit a control of the widget's kind; none for a kind the walk has no rule for.
QList<Role> fittingRoles(const QWidget* widget) {
    // Checked in order, and the first kind that matches decides. PageTab is listed for the
    // preferences pane buttons and ButtonMenu for a button that opens a menu.
    if (qobject_cast<const QAbstractButton*>(widget) != nullptr) {
        return {Role::PushButton, Role::CheckBox,       Role::RadioButton,
                Role::ButtonMenu, Role::ButtonDropDown, Role::PageTab};
    }
    if (qobject_cast<const QLineEdit*>(widget) != nullptr) {
        return {Role::EditableText};
    }
    if (qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
        qobject_cast<const ColorStripView*>(widget) != nullptr) {
        return {Role::Slider};
    }
    if (qobject_cast<const QAbstractItemView*>(widget) != nullptr) {
        return {Role::List, Role::Table, Role::Tree};
    }
    if (qobject_cast<const QLabel*>(widget) != nullptr) {
        // A label only reaches this check when it takes the focus, since plain labels fail
        // takesFocusOrClick.
        return {Role::StaticText};
    }
    // accessibilityProblems reports an empty list as a problem of its own, so a new kind of
    // focusable control fails the walk until a rule is added here.
    return {};
}

/// Whether a person can reach the widget with the focus or act on it with a click.
bool takesFocusOrClick(const QWidget* widget) {
    // Buttons and the colour strip count even without a focus policy, because a click acts on
    // them.
    return widget->focusPolicy() != Qt::NoFocus || qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const ColorStripView*>(widget) != nullptr;
}

/// What is wrong with what a screen reader is told about the window as it is shown now: the window
/// itself is a frame or a dialog with a name, and each control shown in it has a name and a role
/// that fits its kind. Controls inside an item view are left to the view, which reports its cells.
QStringList accessibilityProblems(QWidget* window) {
    QStringList problems;
    QAccessibleInterface* windowInterface = QAccessible::queryAccessibleInterface(window);
    if (windowInterface == nullptr) {
        // Without an interface nothing else about the window can be read, so this one problem is
        // returned at once.
        return {describe(window) + QStringLiteral(" has no accessible interface")};
    }
    if (windowInterface->role() != Role::Window && windowInterface->role() != Role::Dialog) {
        problems << describe(window) + QStringLiteral(" is a ") + roleName(windowInterface->role());
    }
    if (windowInterface->text(QAccessible::Name).trimmed().isEmpty()) {
        problems << describe(window) + QStringLiteral(" has no name");
    }
    // Recursive, so it also finds children of separate top-level widgets parented to this window;
    // the first test below skips those.
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Leaves out widgets in another top-level window, widgets not shown right now (such as the
        // views of hidden panes) and widgets a person cannot reach.
        if (widget->window() != window || !widget->isVisibleTo(window) || !takesFocusOrClick(widget)) {
            continue;
        }
        bool inItemView = false;
        // Walks every ancestor up to the window; any item view among them marks the widget as
        // belonging to that view.
        for (const QWidget* up = widget->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
            inItemView = inItemView || qobject_cast<const QAbstractItemView*>(up) != nullptr;
        }
        if (inItemView) {
            continue;
        }
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        if (control == nullptr) {
            problems << describe(widget) + QStringLiteral(" has no accessible interface");
            continue;
        }
        // Trimmed, so a name made only of spaces counts as no name.
        if (control->text(QAccessible::Name).trimmed().isEmpty()) {
            problems << describe(widget) + QStringLiteral(" has no name");
        }
        const QList<Role> fitting = fittingRoles(widget);
        if (fitting.isEmpty()) {
            problems << describe(widget) + QStringLiteral(" is a control of a kind the walk has no rule for");
        } else if (!fitting.contains(control->role())) {
            problems << describe(widget) + QStringLiteral(" is a ") + roleName(control->role());
        }
    }
    return problems;
}

QAccessibleInterface* interfaceOf(QWidget* parent, const QString& objectName) {
    // findChild searches all descendants and returns the first match by object name; null when
    // none matches.
    auto* widget = parent->findChild<QWidget*>(objectName);
    return widget != nullptr ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

/// A control's name and role as a screen reader gets them.
struct Spoken {
    QString name;
    Role role;
    // The defaulted comparison checks both the name and the role, which is what EXPECT_EQ uses.
    bool operator==(const Spoken& other) const = default;
};

// googletest finds this printer by argument-dependent lookup and uses it in failure messages, for
// example "Close" PushButton.
void PrintTo(const Spoken& spoken, std::ostream* out) {
    *out << '"' << spoken.name.toStdString() << "\" " << roleName(spoken.role).toStdString();
}

Spoken spoken(QWidget* parent, const QString& objectName) {
    QAccessibleInterface* control = interfaceOf(parent, objectName);
    if (control == nullptr) {
        // A missing widget gives a value that matches no expectation, and its name says which
        // object name was not found.
        return {QStringLiteral("(no %1)").arg(objectName), Role::NoRole};
    }
    return {control->text(QAccessible::Name), control->role()};
}

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override { QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open"); }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Deletes any preferences window kept by the shared helper, so it does not carry over into
        // the next test.
        ActivePreferencesWindowHelper::shared().reset();
    }

    /// The main window as the program builds it, shown, without the onboarding window.
    Window* loadMainWindow() {
        // Marks onboarding as complete before the window is built; the last test removes the key
        // to get the onboarding window instead.
        UserDefaults::standard().setBool(true, Settings::shared().onboardingCompleteKey());
        windowController = MainStoryboard::instantiateMainWindowController(&delegate);
        windowController->showWindow(nullptr);
        return windowController->window();
    }
    SignControlViewController* screen() const {
        // Null when the content controller is not a SignControlViewController.
        return qobject_cast<SignControlViewController*>(windowController->contentViewController());
    }

    // Members are destroyed in reverse order, so the main window controller goes before the
    // delegate it was built with and before the test environment.
    UiTestEnvironment environment;
    BrowserStandIn browser;
    AppDelegate delegate;
    std::unique_ptr<MainWindowController> windowController;
};

} // namespace

TEST_F(AccessibilityTest, TheMainWindowAndTheNewPresetPanelNameEveryControl) {
    Window* window = loadMainWindow();
    screen()->toggleNewPresetPanel(nullptr);
    // The panel may be created or shown only after events run, so the test polls until it exists
    // and is visible.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->findChild<QWidget*>("colorStripPanel") &&
                   window->findChild<QWidget*>("colorStripPanel")->isVisible();
        },
        waitMs));

    EXPECT_THAT(accessibilityProblems(window), IsEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), Role::Window);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name), "Kelvaro");

    // Each object name is looked up anywhere in the window, and the first match is checked against
    // its expected name and role.
    const std::map<QString, Spoken> expected = {
        {"applicationMenuButton", {"Kelvaro menu", Role::ButtonMenu}},
        {"refreshButton", {"Search for signs", Role::PushButton}},
        {"signPresetCollectionView", {"Presets", Role::List}},
        {"emojiButton", {"Choose emoji", Role::PushButton}},
        {"symbolTextField", {"Emoji", Role::EditableText}},
        {"textField", {"Name", Role::EditableText}},
        {"colorStripView", {"Colour", Role::Slider}},
        {"closeButton", {"Close", Role::PushButton}},
        {"saveButton", {"Save", Role::PushButton}},
    };
    for (const auto& [objectName, says] : expected) {
        EXPECT_EQ(spoken(window, objectName), says) << objectName.toStdString();
    }
    // Two buttons are called "addButton": the bar's + and the panel's Add.
    auto* navigationBar = window->findChild<QWidget*>("navigationBarBackgroundView");
    // Each addButton is looked up under its own parent, since a search of the whole window returns
    // only the first.
    ASSERT_NE(navigationBar, nullptr);
    EXPECT_EQ(spoken(navigationBar, "addButton"), (Spoken{"New preset", Role::PushButton}));
    EXPECT_EQ(spoken(navigationBar, "settingsButton"), (Spoken{"Preferences", Role::PushButton}));
    EXPECT_EQ(spoken(window->findChild<QWidget*>("colorStripPanel"), "addButton"), (Spoken{"Add", Role::PushButton}));
}

TEST_F(AccessibilityTest, TheMenuButtonsActionOpensItsMenuAsSpaceDoes) {
    Window* window = loadMainWindow();
    auto* button = window->findChild<QToolButton*>("applicationMenuButton");
    ASSERT_NE(button, nullptr);
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    // The accessible action interface is how a screen reader presses the button, rather than a key
    // or a click.
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()))
        << actions->actionNames().join(", ").toStdString();

    // The menu runs a loop of its own while it is open: it is looked at and closed from there.
    bool shown = false;
    // aboutToShow fires as the menu opens. The zero-delay timer runs inside the menu's own loop,
    // records whether the menu is visible and closes it, which lets doAction below return.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        QTimer::singleShot(0, menu, [&] {
            shown = menu->isVisible();
            menu->close();
        });
    });
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, waitMs)) << "the menu never opened";
    // Confirms the close in the timer took effect and no menu is left open.
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(AccessibilityTest, TheGridsTilesAreListItemsAndTheLitOneIsChecked) {
    const QList<SignPresetPtr> presets = environment.savePresets({"Available", "Meeting", "Lunch"});
    // The middle preset gets an emoji, so its tile's name starts with it.
    presets[1]->setEmoji(QStringLiteral("📅"));
    Window* window = loadMainWindow();
    SignPresetCollectionViewController* grid = screen()->presetCollectionViewController();
    ASSERT_NE(grid, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid->collectionView());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 3);

    // Also checks on every call that each tile is a list item, so the role is rechecked after each
    // change below.
    const auto checkedNames = [&] {
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface* tile = list->child(i);
            EXPECT_EQ(tile->role(), Role::ListItem);
            if (tile->state().checked) {
                names << tile->text(QAccessible::Name);
            }
        }
        return names;
    };
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), "Available");
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), "📅 Meeting");
    EXPECT_THAT(checkedNames(), IsEmpty());

    // Lights the middle preset, as its hot key would.
    grid->hotKeySelected(presets[1]);
    EXPECT_EQ(checkedNames(), QStringList{"📅 Meeting"});
    EXPECT_TRUE(list->child(1)->state().checkable);

    // The mark follows its preset when the list is reordered.
    PresetController::shared().setPresets({presets[1], presets[0], presets[2]});
    EXPECT_EQ(checkedNames(), QStringList{"📅 Meeting"});

    grid->deselectPreset();
    EXPECT_THAT(checkedNames(), IsEmpty());
    EXPECT_THAT(accessibilityProblems(window), IsEmpty());
}

TEST_F(AccessibilityTest, EveryPreferencesPaneNamesEveryControl) {
    std::unique_ptr<PreferencesWindowController> preferences(PreferencesWindowController::instantiateController());
    preferences->showWindow(nullptr);
    Window* window = preferences->window();
    QAccessibleInterface* switcher = interfaceOf(window, "paneToolbar");
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->role(), Role::PageTabList);
    // The switcher's children are only the pane buttons, because the layout's stretches are not
    // widgets.
    ASSERT_EQ(switcher->childCount(), preferences->paneCount());

    for (qsizetype index = 0; index < preferences->paneCount(); ++index) {
        SCOPED_TRACE(preferences->paneTitle(index).toStdString());
        // Selecting each pane builds and shows it, so the walk sees that pane's controls and no
        // other pane's, since hidden views are skipped.
        preferences->selectPane(index);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), Role::Window);
        EXPECT_THAT(accessibilityProblems(window), IsEmpty());
        // The pane switcher: one page tab per pane, the shown one selected.
        for (int tab = 0; tab < switcher->childCount(); ++tab) {
            QAccessibleInterface* pageTab = switcher->child(tab);
            EXPECT_EQ(pageTab->role(), Role::PageTab);
            EXPECT_EQ(pageTab->text(QAccessible::Name), preferences->paneTitle(tab));
            // Each tab's selected and checked states both follow the shown pane.
            EXPECT_EQ(pageTab->state().selected, tab == index);
            EXPECT_EQ(pageTab->state().checked, tab == index);
        }
    }

    // A page tab pressed through its action shows its pane.
    QAccessibleInterface* presetsTab = switcher->child(2);
    ASSERT_NE(presetsTab->actionInterface(), nullptr);
    presetsTab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(preferences->selectedPaneIndex(), 2);
    EXPECT_EQ(window->windowTitle(), "Presets");

    // By now the loop above has built every pane, and findChild ignores visibility, so fields on
    // hidden panes are found too.
    const std::map<QString, Spoken> expected = {
        {"tableView", {"Presets", Role::Table}},
        {"signsTableView", {"Connected signs", Role::Table}},
        {"webhookField", {"Webhook URL:", Role::EditableText}},
        {"slackUsernameField", {"Display Username:", Role::EditableText}},
        {"accountEmailField", {"Email address", Role::EditableText}},
    };
    for (const auto& [objectName, says] : expected) {
        EXPECT_EQ(spoken(window, objectName), says) << objectName.toStdString();
    }
}

TEST_F(AccessibilityTest, TheGeneralKeysSayWhichKeyTheyAreAndWhatTheirButtonDoes) {
    std::unique_ptr<PreferencesWindowController> preferences(PreferencesWindowController::instantiateController());
    preferences->showWindow(nullptr);
    // Pane 0 is General, the first one added, and showWindow shows it without any selectPane call.
    auto* general = qobject_cast<GeneralPreferencesViewController*>(preferences->pane(0));
    ASSERT_NE(general, nullptr);
    Window* window = preferences->window();

    EXPECT_EQ(spoken(window, "offHotKeyField"), (Spoken{"Turn the sign off: key", Role::EditableText}));
    EXPECT_EQ(spoken(window, "windowHotKeyField"), (Spoken{"Show the window: key", Role::EditableText}));
    EXPECT_EQ(spoken(window, "offEditSaveButton"), (Spoken{"Edit the key that turns the sign off", Role::PushButton}));
    EXPECT_EQ(spoken(window, "windowEditSaveButton"), (Spoken{"Edit the key that shows the window", Role::PushButton}));
    // An empty field reads as empty, never as a key called "None".
    for (HotKeyRecordingField* field : {general->offHotKeyField(), general->windowHotKeyField()}) {
        // Clears the key, so the field is read while it holds nothing.
        field->setHotKey(std::nullopt);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(field);
        EXPECT_NE(control->text(QAccessible::Description), "None");
        EXPECT_FALSE(control->text(QAccessible::Description).isEmpty());
        EXPECT_EQ(control->text(QAccessible::Value), "");
    }

    // While a key is edited its button saves it, and says so; ending the edit names it Edit again.
    general->editSave(general->offEditSaveButton());
    EXPECT_EQ(spoken(window, "offEditSaveButton"), (Spoken{"Save the key that turns the sign off", Role::PushButton}));
    EXPECT_EQ(spoken(window, "windowEditSaveButton"), (Spoken{"Edit the key that shows the window", Role::PushButton}));
    general->editSave(general->offEditSaveButton());
    EXPECT_EQ(spoken(window, "offEditSaveButton"), (Spoken{"Edit the key that turns the sign off", Role::PushButton}));
    general->editSave(general->windowEditSaveButton());
    EXPECT_EQ(spoken(window, "windowEditSaveButton"), (Spoken{"Save the key that shows the window", Role::PushButton}));
    // Ending editing in the field itself also puts its button back to Edit, without a second
    // editSave.
    general->controlTextDidEndEditing(general->windowHotKeyField());
    EXPECT_EQ(spoken(window, "windowEditSaveButton"), (Spoken{"Edit the key that shows the window", Role::PushButton}));
}

TEST_F(AccessibilityTest, TheSlackSheetIsADialogThatNamesItsControls) {
    std::unique_ptr<PreferencesWindowController> preferences(PreferencesWindowController::instantiateController());
    preferences->showWindow(nullptr);
    // Pane 3 is Integrations, given the order in which instantiateController adds the panes.
    auto* integrations = qobject_cast<IntegrationsPreferencesViewController*>(preferences->pane(3));
    ASSERT_NE(integrations, nullptr);
    preferences->selectPane(3);
    integrations->slackSignInButton()->click();
    QWidget* sheet = nullptr;
    // The lambda assigns the sheet as it polls, so once the wait succeeds, sheet holds the window
    // that was found.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = shownTopLevelWidget("slackSheetWindow")) != nullptr; }, waitMs));

    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet)->role(), Role::Dialog);
    EXPECT_THAT(accessibilityProblems(sheet), IsEmpty());
    EXPECT_EQ(spoken(sheet, "doneButton"), (Spoken{"Done", Role::PushButton}));
    // Closed here so that no dialog is left open when the test ends.
    sheet->close();
}

TEST_F(AccessibilityTest, EachOnboardingPageAndTheSignInSheetNameEveryControl) {
    // Without the key, building the main window also brings up the onboarding window.
    UserDefaults::standard().removeObjectForKey(Settings::shared().onboardingCompleteKey());
    windowController = MainStoryboard::instantiateMainWindowController(&delegate);
    OnboardingWindowController* onboarding = delegate.onboardingControler();
    ASSERT_NE(onboarding, nullptr);
    Window* window = onboarding->window();
    // The onboarding window may appear only after events run, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, waitMs));
    // It stands over the main window: a dialog.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->role(), Role::Dialog);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name), "Welcome to Kelvaro");

    auto* first = qobject_cast<PresetOnboardingViewController*>(onboarding->contentViewController());
    ASSERT_NE(first, nullptr);
    // The first page's sign-in button opens the sheet that is checked below.
    first->view()->findChild<QPushButton*>("signInButton")->click();
    QWidget* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = shownTopLevelWidget("sheet")) != nullptr; }, waitMs));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet)->role(), Role::Dialog);
    EXPECT_THAT(accessibilityProblems(sheet), IsEmpty());
    sheet->close();

    QStringList pages;
    // Walks the pages by clicking Next until a page has none, checking each page while it is
    // shown. Each page's class name is recorded for the trace and for the count at the end.
    for (;;) {
        auto* page = qobject_cast<OnboardingPage*>(onboarding->contentViewController());
        ASSERT_NE(page, nullptr);
        pages << QString::fromLatin1(page->metaObject()->className());
        SCOPED_TRACE(pages.last().toStdString());
        EXPECT_THAT(accessibilityProblems(window), IsEmpty());
        auto* next = page->view()->findChild<QPushButton*>("nextButton");
        if (next == nullptr) {
            break;
        }
        next->click();
    }
    EXPECT_EQ(pages.size(), 3);
}

#include "AccessibilityTests.moc"
