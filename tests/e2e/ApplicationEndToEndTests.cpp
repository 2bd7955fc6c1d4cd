// The kelvaro program itself, started as a user starts it, in temporary XDG folders and against
// a simulated sign.
#include "PresetController.h"
#include "QtPrinters.h"
#include "SignSimulatorProcess.h"
#include "StateDocumentController.h"
#include "UiTestEnvironment.h"

#include <QProcess>
#include <QtTest/QTest>
#include <csignal>
#include <gtest/gtest.h>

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

} // namespace
