// The Devices and Console preferences on a display of their own, with real simulated signs and
// the real program behind the shell utility's link.
#include "platform/sign/KLSignManager.h"
#include "tests/support/FakeHomebrew.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/preferences/ConsolePreferencesViewController.h"
#include "view_controllers/preferences/DevicesPreferencesViewController.h"
#include "view_controllers/preferences/SignsArrayController.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest/QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Longer than a UI wait, because the simulator and the installed program run as processes of their
// own.
constexpr int waitMs = 10000;

/// Shows a pane's view in a window of its own, sized to the pane.
void showInWindow(QWidget* view) {
    // adjustSize comes before show so the window opens at the pane's own size, since the pane has
    // no window around it.
    view->adjustSize();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
}

TEST(DevicesPaneOnDisplay, ListsASignStartedWhileItIsOpenAndDropsItWhenItEnds) {
    UiTestEnvironment environment;
    DevicesPreferencesViewController pane;
    showInWindow(pane.view());
    SignsArrayController* signs = pane.signsArrayController();
    // The pane starts empty because the environment names no sign port yet.
    ASSERT_EQ(signs->rowCount(), 0);

    SignSimulatorProcess simulator;
    // The simulator reports the version passed here, which the Version column check below expects.
    ASSERT_TRUE(simulator.start("0.2"));
    environment.setSignPorts({simulator.portPath()});
    KLSignManager::sharedManager()->scanForSigns(); // as the title bar's refresh button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return signs->rowCount() == 1; }, waitMs));
    EXPECT_EQ(signs->index(0, SignsArrayController::PortColumn).data().toString(), simulator.portPath());
    EXPECT_EQ(signs->index(0, SignsArrayController::VersionColumn).data().toString(), "0.2");

    const QRect row = pane.signsTableView()->visualRect(signs->index(0, 0));
    QTest::mouseClick(pane.signsTableView()->viewport(), Qt::LeftButton, {}, row.center());
    // Selecting the row is what enables Update; both the controller's answer and the button are
    // checked.
    EXPECT_TRUE(pane.canUpdateSelectedSign());
    EXPECT_TRUE(pane.updateButton()->isEnabled());
    // Tab leaves the table for Update, Shift+Tab comes back; neither moves within the table.
    pane.view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view()));
    pane.signsTableView()->setFocus();
    // Tab goes from the table to Update instead of moving between cells; Shift+Tab returns the
    // same way.
    QTest::keyClick(pane.signsTableView(), Qt::Key_Tab);
    EXPECT_TRUE(pane.updateButton()->hasFocus());
    QTest::keyClick(pane.updateButton(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(pane.signsTableView()->hasFocus());

    // Ending the process removes the port; the manager drops the sign with no new scan called
    // here.
    ASSERT_TRUE(simulator.terminate());
    EXPECT_TRUE(QTest::qWaitFor([&] { return signs->rowCount() == 0; }, waitMs));
    // With no row left, Update turns off again.
    EXPECT_FALSE(pane.canUpdateSelectedSign());
    EXPECT_FALSE(pane.updateButton()->isEnabled());
}

TEST(ConsolePaneOnDisplay, InstallsALinkThatLightsTheSignAndUninstallsIt) {
    UiTestEnvironment environment;
    const QString systemPath = qEnvironmentVariable("PATH");
    FakeHomebrew noHomebrew(environment.folders()); // PATH without brew: the installation path is used
    // The link lives in the temporary folders; the variable set below points the pane at this
    // path.
    const QString link = environment.folders().root() + "/bin/kelvaro";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
    environment.folders().set("KELVARO_COMMAND_INSTALLATION_PATH", link.toUtf8());
    // The utility's real path, which the installed link must name exactly.
    const QString utility = QStringLiteral(KELVARO_SUPPORT_DIRECTORY "/kelv");
    ASSERT_TRUE(QFileInfo(utility).isExecutable()) << "the build makes lib/kelvaro/kelv";

    ConsolePreferencesViewController pane;
    pane.setSharedSupportDirectory(QStringLiteral(KELVARO_SUPPORT_DIRECTORY));
    showInWindow(pane.view());
    ASSERT_EQ(pane.installButton()->text(), "Install");

    QTest::mouseClick(pane.installButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.installButton()->text() == "Uninstall"; }, waitMs))
        << pane.locationLabel()->text().toStdString();
    EXPECT_EQ(pane.insalledLabel()->text(), "Shell utility installed");
    EXPECT_EQ(pane.locationLabel()->text(), link);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), utility);

    // The program started through the link, connected to a sign; then a request through the link.
    SignSimulatorProcess sign;
    ASSERT_TRUE(sign.start());
    // systemPath was read before FakeHomebrew was set up, so the child gets the PATH the test
    // started with; it finds the sign through KELVARO_SIGN_PORTS and runs offscreen.
    auto processEnvironment = QProcessEnvironment::systemEnvironment();
    processEnvironment.insert("PATH", systemPath);
    processEnvironment.insert("KELVARO_SIGN_PORTS", sign.portPath());
    processEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess application;
    application.setProcessEnvironment(processEnvironment);
    application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    application.start(link, {});
    ASSERT_TRUE(application.waitForStarted(waitMs));
    // Waits until the state file reports a connection, so the request below reaches a running
    // program that has a sign.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto state = environment.stateFile();
            return state && state->isConnected;
        },
        waitMs));
    // Drops what the sign received while connecting, so only the request's commands are compared.
    sign.clearReceivedLines();

    QProcess request;
    request.setProcessEnvironment(processEnvironment);
    // A second start through the link with a URL; exit code 0 means the running program took the
    // request.
    request.start(link, {"kelvaro://preset?name=Meeting"});
    ASSERT_TRUE(request.waitForFinished(waitMs));
    EXPECT_EQ(request.exitCode(), 0);
    const QStringList meeting{"ON", "COLOR 1 0.8 0", "BRIGHTNESS 1"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return sign.receivedCommands().size() >= meeting.size(); }, waitMs));
    EXPECT_EQ(sign.receivedCommands(), meeting);
    ::kill(pid_t(application.processId()), SIGTERM);
    EXPECT_TRUE(application.waitForFinished(waitMs));

    // Uninstall removes only the link; the checks below show the utility file stays executable.
    QTest::mouseClick(pane.installButton(), Qt::LeftButton);
    EXPECT_EQ(pane.installButton()->text(), "Install");
    EXPECT_EQ(pane.locationLabel()->text(), "<Not installed>");
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(utility).isExecutable()) << "the utility stays";
}

} // namespace
