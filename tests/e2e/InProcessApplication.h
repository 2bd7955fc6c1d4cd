#pragma once
// What the tests that run the application inside their own process, on a display of their own,
// share: the launch as the program's entry point does it, and real pointer and key events from
// xdotool.
#include "app/AppDelegate.h"
#include "app/MainStoryboard.h"
#include "window_controllers/MainWindowController.h"

#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace e2e {

inline constexpr int patienceMs = 10000;

/// Runs xdotool with these arguments while this process keeps handling its events.
inline void xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForStarted(patienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, patienceMs));
    ASSERT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
}

/// The xdotool words that move the pointer to a point of a widget.
inline QStringList at(const QWidget* widget, QPoint point) {
    const QPoint global = widget->mapToGlobal(point);
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

/// A real click on a widget, in its middle unless a point is given. One request, so the server
/// takes the move before the click (--sync would wait forever when the pointer is already there).
inline void click(const QWidget* widget, std::optional<QPoint> point = std::nullopt) {
    xdotool(at(widget, point.value_or(widget->rect().center())) + QStringList{"click", "1"});
}

inline void pressKeys(const QString& keys) {
    xdotool({"key", keys});
}

/// Builds and shows the main window and finishes launching as the program's entry point does,
/// then waits until the window is on the screen and connected to a sign.
inline void launchMainWindow(AppDelegate& delegate, std::unique_ptr<MainWindowController>& windowController) {
    windowController = MainStoryboard::instantiateMainWindowController(&delegate);
    delegate.applicationWillFinishLaunching();
    windowController->showWindow(&delegate);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowController->sign() != nullptr; }, patienceMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowController->window()));
}

} // namespace e2e
