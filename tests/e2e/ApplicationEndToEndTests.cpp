// The kelvaro program itself, started as a user starts it, in temporary XDG folders and against
// a simulated sign.
#include "PresetController.h"
#include "QtPrinters.h"
#include "SignSimulatorProcess.h"
#include "StateDocumentController.h"
#include "UiTestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QtTest/QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <kelvaro/version.h>
#include <sys/resource.h>

namespace {

constexpr int waitMs = 10000;

class KelvaroProcessTest : public ::testing::Test {
protected:
    ~KelvaroProcessTest() override {
        if (kelvaro.state() != QProcess::NotRunning) {
            kelvaro.kill();
            kelvaro.waitForFinished();
        }
    }
    void start(const QStringList& signPorts) {
        environment.setSignPorts(signPorts);
        auto processEnvironment = QProcessEnvironment::systemEnvironment();
        processEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
        kelvaro.setProcessEnvironment(processEnvironment);
        kelvaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kelvaro.start(QStringLiteral(KELVARO_PROGRAM_PATH), {});
        ASSERT_TRUE(kelvaro.waitForStarted(waitMs));
    }
    /// Waits until "state.plist" reads as given.
    bool waitForState(bool isConnected, bool isOn) {
        return QTest::qWaitFor(
            [&] {
                const auto state = environment.stateFile();
                return state && state->isConnected == isConnected && state->isOn == isOn && !state->preset;
            },
            waitMs);
    }
    /// Sends a signal and waits for a normal exit.
    void endWith(int signalNumber) {
        ASSERT_EQ(::kill(pid_t(kelvaro.processId()), signalNumber), 0);
        ASSERT_TRUE(kelvaro.waitForFinished(waitMs));
        EXPECT_EQ(kelvaro.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kelvaro.exitCode(), 0);
    }

    UiTestEnvironment environment;
    QProcess kelvaro;
};

TEST_F(KelvaroProcessTest, FirstLaunchWithoutSignResetsTheDocumentAndSavesTheBuiltIns) {
    SignState stale;
    stale.isConnected = true;
    stale.isOn = true;
    stale.preset = makePreset("Stale");
    StateDocumentController::shared().setState(stale);

    start({environment.folders().root() + "/no-sign-here"});

    EXPECT_TRUE(waitForState(false, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return environment.presetNamesInFile().has_value(); }, waitMs));
    EXPECT_EQ(environment.presetNamesInFile(), (QStringList{"Available", "Meeting", "Kelvaro"}));
    endWith(SIGTERM);
}

class SignalTest : public KelvaroProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, ConnectsAtLaunchAndResetsTheDocumentOnTheSignal) {
    SignSimulatorProcess simulator;
    ASSERT_TRUE(simulator.start());
    start({simulator.portPath()});

    ASSERT_TRUE(waitForState(true, false));
    simulator.clearReceivedLines();

    endWith(GetParam());
    EXPECT_TRUE(waitForState(false, false));
    // The sign is not switched off on the way out.
    QTest::qWait(100);
    EXPECT_TRUE(simulator.receivedCommands().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kelvaro, SignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "sigterm" : "sigint"; });

TEST_F(KelvaroProcessTest, EndingTheSimulatorRecordsNotConnected) {
    SignSimulatorProcess simulator;
    ASSERT_TRUE(simulator.start());
    start({simulator.portPath()});
    ASSERT_TRUE(waitForState(true, false));

    ASSERT_TRUE(simulator.terminate());
    EXPECT_TRUE(waitForState(false, false));
    EXPECT_EQ(kelvaro.state(), QProcess::Running);
    endWith(SIGTERM);
}

TEST_F(KelvaroProcessTest, ACrashLeavesOneReportThatTheNextLaunchNames) {
    // No core file from this crash in the test's folder.
    kelvaro.setChildProcessModifier([] {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    start({environment.folders().root() + "/no-sign-here"});
    ASSERT_TRUE(waitForState(false, false));

    ASSERT_EQ(::kill(pid_t(kelvaro.processId()), SIGSEGV), 0);
    ASSERT_TRUE(kelvaro.waitForFinished(waitMs));
    EXPECT_EQ(kelvaro.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(kelvaro.exitCode(), SIGSEGV);

    const QDir crashes(environment.folders().stateHome() + "/kelvaro/crashes");
    const QStringList reports = crashes.entryList({"*.crash"}, QDir::Files);
    ASSERT_EQ(reports.size(), 1) << reports.join(' ').toStdString();
    QFile report(crashes.filePath(reports.first()));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    EXPECT_TRUE(text.contains("\nSignal: 11 (SIGSEGV)\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nVersion: " KELVARO_VERSION_STRING " (" KELVARO_BUILD_NUMBER ")\n"))
        << text.toStdString();
    // The stack: frames of the program, each with its address.
    const QByteArray stack = text.mid(text.indexOf("\nStack:\n"));
    EXPECT_TRUE(stack.contains(QFile::encodeName(KELVARO_PROGRAM_PATH) + "(")) << text.toStdString();
    EXPECT_TRUE(stack.contains(")[0x")) << text.toStdString();

    // The next launch says where the report is, in one line on standard output.
    ASSERT_TRUE(QFile::remove(environment.statePath()));
    start({environment.folders().root() + "/no-sign-here"});
    const QByteArray expected = "Kelvaro ended with a crash in an earlier run; its report is at " +
                                QFile::encodeName(crashes.absoluteFilePath(reports.first())) + "\n";
    QByteArray output;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            output += kelvaro.readAllStandardOutput();
            return output.contains(expected);
        },
        waitMs))
        << output.toStdString();
    EXPECT_EQ(output.count("Kelvaro ended with a crash"), 1) << output.toStdString();
    ASSERT_TRUE(waitForState(false, false));
    endWith(SIGTERM);
}

} // namespace
