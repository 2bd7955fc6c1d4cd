// The preferences window's pane switcher: buttons across the top, the window takes the shown
// pane's size and title.
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/preferences/AccountPreferencesViewController.h"
#include "view_controllers/preferences/ConsolePreferencesViewController.h"
#include "view_controllers/preferences/DevicesPreferencesViewController.h"
#include "view_controllers/preferences/GeneralPreferencesViewController.h"
#include "view_controllers/preferences/HotKeyTableCellView.h"
#include "view_controllers/preferences/IntegrationsPreferencesViewController.h"
#include "view_controllers/preferences/PresetsPreferencesViewController.h"
#include "window_controllers/PreferencesWindowController.h"
#include "window_controllers/Window.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

/// A pane of a fixed size, as a later pane would be.
class FixedPane final : public ViewController {
public:
    FixedPane(QSize size, QObject* parent) : ViewController(parent), m_size(size) {}

protected:
    void loadView() override {
        auto* view = new QWidget;
        view->setFixedSize(m_size);
        setView(view);
    }

private:
    QSize m_size;
};

} // namespace

// Checks the six built-in panes and their order, then adds a seventh. Clicking a pane's button
// must change the title, which pane view is visible, which button is checked and the window's
// size, and returning to General must give back exactly the size it had.
TEST(PreferencesWindow, PaneButtonsSwitchThePaneTheSizeAndTheTitle) {
    UiTestEnvironment environment;
    std::unique_ptr<PreferencesWindowController> controller(PreferencesWindowController::instantiateController());
    // Asserted rather than expected so that the index-based casts below never run past the pane
    // list.
    ASSERT_EQ(controller->paneCount(), 6);
    EXPECT_NE(qobject_cast<GeneralPreferencesViewController*>(controller->pane(0)), nullptr);
    EXPECT_NE(qobject_cast<ConsolePreferencesViewController*>(controller->pane(1)), nullptr);
    EXPECT_NE(qobject_cast<PresetsPreferencesViewController*>(controller->pane(2)), nullptr);
    EXPECT_NE(qobject_cast<IntegrationsPreferencesViewController*>(controller->pane(3)), nullptr);
    EXPECT_NE(qobject_cast<AccountPreferencesViewController*>(controller->pane(4)), nullptr);
    EXPECT_NE(qobject_cast<DevicesPreferencesViewController*>(controller->pane(5)), nullptr);

    // A later pane joins with one call.
    auto* extra = new FixedPane(QSize(300, 120), controller.get());
    // The pane is added before the window is shown. The test then expects its button seventh,
    // after the six built-in ones, with the given text as both button label and window title.
    controller->addPane(extra, "Extra", QIcon());
    controller->showWindow(nullptr);
    Window* window = controller->window();
    // Visibility and size checks only mean something once the window is actually mapped, so the
    // test waits for exposure first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "General");
    EXPECT_EQ(controller->selectedPaneIndex(), 0);

    // Buttons are found by the object name "paneButton"; the test relies on the list coming back
    // in pane order, so index 6 is the added pane.
    const QList<QToolButton*> buttons = window->findChildren<QToolButton*>("paneButton");
    ASSERT_EQ(buttons.size(), 7);
    EXPECT_EQ(buttons.at(6)->text(), "Extra");
    // Tab-only focus means clicking a pane button does not pull keyboard focus away from whatever
    // control had it.
    EXPECT_EQ(buttons.at(0)->focusPolicy(), Qt::TabFocus) << "a click leaves the focus where it was";

    // General's size is recorded so the round trip at the end can prove the window shrinks back,
    // not only that it grows.
    const QSize generalSize = window->size();
    buttons.at(6)->click();
    EXPECT_EQ(window->windowTitle(), "Extra");
    EXPECT_TRUE(extra->view()->isVisible());
    EXPECT_FALSE(controller->pane(0)->view()->isVisible());
    EXPECT_TRUE(buttons.at(6)->isChecked());
    EXPECT_FALSE(buttons.at(0)->isChecked());
    const QSize extraSize = window->size();
    // Differing sizes show the window is fitted to the shown pane rather than kept at one size for
    // every pane.
    EXPECT_NE(extraSize, generalSize);
    EXPECT_EQ(extra->view()->size(), QSize(300, 120));

    buttons.at(2)->click();
    EXPECT_EQ(window->windowTitle(), "Presets");
    buttons.at(0)->click();
    EXPECT_EQ(window->windowTitle(), "General");
    // Back on General the size matches the earlier one exactly, so sizing follows the selected
    // pane and does not accumulate.
    EXPECT_EQ(window->size(), generalSize);
}

// Only pane 0 has a view when the controller is made; other panes are built on first selection,
// and a second selection reuses the same view without re-laying out its rows.
TEST(PreferencesWindow, EachPaneIsBuiltTheFirstTimeItIsShownAndThenKept) {
    UiTestEnvironment environment;
    QStringList names;
    // A thousand presets make the table large enough that the first and last row heights and the
    // header's total length are all meaningful checks.
    for (int i = 0; i < 1000; ++i) {
        names.append(QStringLiteral("Preset %1").arg(i));
    }
    environment.savePresets(names);
    std::unique_ptr<PreferencesWindowController> controller(PreferencesWindowController::instantiateController());
    for (qsizetype index = 0; index < controller->paneCount(); ++index) {
        // The pane title goes into the failure message so a wrongly loaded pane is named rather
        // than given by index.
        EXPECT_EQ(controller->pane(index)->isViewLoaded(), index == 0) << controller->paneTitle(index).toStdString();
    }
    controller->showWindow(nullptr);
    Window* window = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Controls asked for before their pane is shown join the window with it.
    auto* integrations = qobject_cast<IntegrationsPreferencesViewController*>(controller->pane(3));
    ASSERT_NE(integrations, nullptr);
    // The field is fetched before pane 3 has been shown, so the accessor has to work on a pane
    // that is not on screen; it is not visible yet.
    QLineEdit* webhook = integrations->webhookField();
    EXPECT_FALSE(webhook->isVisible());
    controller->selectPane(3);
    // The same field object now belongs to the preferences window, so asking for it early did not
    // produce a separate widget.
    EXPECT_EQ(webhook->window(), window);
    EXPECT_TRUE(webhook->isVisible());

    // The preset table's rows are as tall as its key editor from the start; showing the pane
    // again keeps the same view and resizes no row.
    auto* presets = qobject_cast<PresetsPreferencesViewController*>(controller->pane(2));
    ASSERT_NE(presets, nullptr);
    controller->selectPane(2);
    QWidget* presetsView = presets->view();
    EXPECT_EQ(presetsView->window(), window);
    EXPECT_TRUE(presets->tableView()->isVisible());
    // The expected height comes from row 0's key editor size hint; every row must match it, e.g. a
    // hint of 30 requires a header length of 30000.
    const int rowHeight = presets->hotKeyCell(0)->sizeHint().height();
    QHeaderView* rows = presets->tableView()->verticalHeader();
    EXPECT_EQ(rows->count(), 1000);
    EXPECT_EQ(rows->sectionSize(0), rowHeight);
    EXPECT_EQ(rows->sectionSize(999), rowHeight);
    EXPECT_EQ(rows->length(), 1000 * rowHeight);
    // The spy starts after the first showing, so any section resize caused by switching away and
    // back is counted; zero are allowed.
    const QSignalSpy resized(rows, &QHeaderView::sectionResized);
    controller->selectPane(0);
    controller->selectPane(2);
    // An unchanged view pointer shows the pane was kept rather than rebuilt.
    EXPECT_EQ(presets->view(), presetsView);
    EXPECT_TRUE(presetsView->isVisible());
    EXPECT_EQ(resized.count(), 0);
}

TEST(PreferencesWindow, TheKeyboardMovesBetweenPanesWithTheArrowsAndThroughTheShownOneWithTab) {
    UiTestEnvironment environment;
    std::unique_ptr<PreferencesWindowController> controller(PreferencesWindowController::instantiateController());
    controller->showWindow(nullptr);
    Window* window = controller->window();
    // An active window is needed because QApplication::focusWidget only reports focus inside the
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const QList<QToolButton*> buttons = window->findChildren<QToolButton*>("paneButton");
    ASSERT_EQ(buttons.size(), controller->paneCount());
    ASSERT_EQ(QApplication::focusWidget(), buttons.first());

    // One round of Tab (or Shift+Tab) from the focused button back to it, each stop named: the
    // button row is one stop, the shown pane's controls follow it.
    const auto round = [&](Qt::Key key, Qt::KeyboardModifiers held) {
        // Presses the key from the focused widget until focus comes back, stopping after 50
        // presses in case it never does. Each stop is named "pane" if it lies inside the shown
        // pane's view, otherwise by object name, and duplicates are removed. For example, button,
        // then three pane controls, then back to the button gives {"pane"}: no other pane button
        // is a Tab stop.
        QWidget* start = QApplication::focusWidget();
        const QWidget* pane = controller->pane(controller->selectedPaneIndex())->view();
        QStringList stops;
        for (int step = 0; step < 50; ++step) {
            QTest::keyClick(QApplication::focusWidget(), key, held);
            QWidget* focus = QApplication::focusWidget();
            if (focus == start) {
                break;
            }
            stops.append(pane->isAncestorOf(focus) ? QStringLiteral("pane") : focus->objectName());
        }
        stops.removeDuplicates();
        return stops;
    };
    // Right and Left walk the row, panes not shown before among them, and back.
    for (const auto& [key, shown] : std::vector<std::pair<Qt::Key, qsizetype>>{{Qt::Key_Right, 1},
                                                                               {Qt::Key_Right, 2},
                                                                               {Qt::Key_Right, 3},
                                                                               {Qt::Key_Right, 4},
                                                                               {Qt::Key_Right, 5},
                                                                               {Qt::Key_Left, 4},
                                                                               {Qt::Key_Left, 3},
                                                                               {Qt::Key_Left, 2},
                                                                               {Qt::Key_Left, 1},
                                                                               {Qt::Key_Left, 0}}) {
        // Each pair is a key and the pane expected to be selected after it: five Right presses go
        // from 0 to 5, then five Left presses return to 0, reaching unloaded panes along the way.
        QTest::keyClick(QApplication::focusWidget(), key);
        SCOPED_TRACE(controller->paneTitle(shown).toStdString());
        ASSERT_EQ(controller->selectedPaneIndex(), shown);
        EXPECT_EQ(window->windowTitle(), controller->paneTitle(shown));
        // Focus moves with the selection onto that pane's button, which is where each Tab round
        // starts and must end.
        ASSERT_EQ(QApplication::focusWidget(), buttons.at(shown));
        EXPECT_EQ(round(Qt::Key_Tab, Qt::NoModifier), QStringList{"pane"});
        EXPECT_EQ(round(Qt::Key_Backtab, Qt::ShiftModifier), QStringList{"pane"});
    }
}

// Ownership passes to the shared helper; closing the window leaves the controller and window
// alive, and only reset destroys them.
TEST(PreferencesWindow, TheHelperKeepsOneControllerUntilReset) {
    UiTestEnvironment environment;
    ActivePreferencesWindowHelper& helper = ActivePreferencesWindowHelper::shared();
    EXPECT_EQ(helper.activePreferencesWindow(), nullptr);
    // QPointer turns null when its object is deleted, which is how the test observes destruction
    // without owning either object.
    QPointer<PreferencesWindowController> controller = PreferencesWindowController::instantiateController();
    QPointer<Window> window = controller->window();
    helper.setActivePreferencesWindow(std::unique_ptr<PreferencesWindowController>(controller.data()));
    controller->showWindow(nullptr);
    window->close();
    // Processing events lets any deferred deletion triggered by closing happen before the survival
    // checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(helper.activePreferencesWindow(), controller.data()) << "closing keeps it";
    EXPECT_FALSE(window.isNull());
    helper.reset();
    EXPECT_TRUE(controller.isNull());
    // The window vanishes together with the controller on reset.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(helper.activePreferencesWindow(), nullptr);
}

// Escape and Ctrl+W close the window. While the off hot-key field is recording, the same keys go
// to the field instead.
TEST(PreferencesWindow, EscapeAndCtrlWCloseItButAKeyFieldThatRecordsTakesThemFirst) {
    UiTestEnvironment environment;
    std::unique_ptr<PreferencesWindowController> controller(PreferencesWindowController::instantiateController());
    Window* window = controller->window();
    auto* general = qobject_cast<GeneralPreferencesViewController*>(controller->pane(0));
    ASSERT_NE(general, nullptr);
    // An ASSERT inside this lambda returns only from the lambda, which is why each call is wrapped
    // in ASSERT_NO_FATAL_FAILURE.
    const auto open = [&] {
        controller->showWindow(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    };
    struct CloseCase {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers held;
    };
    // Both keys run against the same controller, so each pass reopens the window the previous pass
    // closed.
    for (const CloseCase& c :
         {CloseCase{"Escape", Qt::Key_Escape, Qt::NoModifier}, CloseCase{"Ctrl+W", Qt::Key_W, Qt::ControlModifier}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(open());
        // While a key field records, the key is the field's: Escape cancels, Ctrl+W is recorded.
        general->offEditSaveButton()->click();
        ASSERT_TRUE(general->offHotKeyField()->isRecording());
        // Sent straight to the field, so the window must stay open.
        QTest::keyClick(general->offHotKeyField(), c.key, c.held);
        EXPECT_TRUE(window->isVisible());
        // Ctrl+W is taken as the recorded shortcut. Focus is moved to the button so the second
        // press is not sent to the field again.
        if (c.key == Qt::Key_W) {
            EXPECT_EQ(general->offHotKeyField()->text(), "Ctrl+W");
            general->offEditSaveButton()->setFocus();
        }
        EXPECT_FALSE(general->offEditing());

        QTest::keyClick(QApplication::focusWidget(), c.key, c.held);
        // Waits up to 5000 ms, allowing for the window to be hidden asynchronously after the key
        // press.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
    }
}
