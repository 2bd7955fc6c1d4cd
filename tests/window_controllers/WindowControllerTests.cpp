/*
 * Checks that WindowController::showWindow brings back a window that was closed or minimized. Each
 * test wraps a new Window in a controller, shows it, changes its state and calls showWindow again.
 * The minimize case runs from a normal and from a maximized state and expects that state back.
 */
#include "window_controllers/Window.h"
#include "window_controllers/WindowController.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

/// Reopening (a plain `kelvaro`, the show-window key) goes through showWindow; a minimized window
/// has to come back, in the state it had before it was minimized.
TEST(WindowControllerTest, ShowWindowRestoresAMinimizedWindow) {
    struct Case {
        const char* name;
        Qt::WindowStates before;
        Qt::WindowStates after;
    };
    const Case cases[] = {
        {"normal", Qt::WindowNoState, Qt::WindowNoState},
        {"maximized", Qt::WindowMaximized, Qt::WindowMaximized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowController controller;
        controller.setWindow(new Window);
        Window* window = controller.window();
        window->setWindowState(c.before);
        controller.showWindow(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        // The minimized flag is added to the existing state, so a maximized window stays marked
        // maximized and must come back that way.
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        ASSERT_TRUE(window->isMinimized());
        controller.showWindow(nullptr);
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        // WindowActive is masked out because whether the window gets activated is left to the
        // window manager.
        EXPECT_EQ(window->windowState() & ~Qt::WindowActive, c.after);
    }
}

TEST(WindowControllerTest, ShowWindowShowsAHiddenWindow) {
    WindowController controller;
    controller.setWindow(new Window);
    controller.showWindow(nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    controller.window()->close();
    ASSERT_FALSE(controller.window()->isVisible());
    controller.showWindow(nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_FALSE(controller.window()->isMinimized());
}

} // namespace
