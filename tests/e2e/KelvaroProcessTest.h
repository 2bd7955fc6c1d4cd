#pragma once
// The kelvaro program run as a user runs it, in temporary XDG folders, on the offscreen platform.
#include "tests/support/UiTestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtTest/QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace e2e {

inline constexpr int waitMs = 10000;

/// A test with one `kelvaro` process, killed when the test ends if it still runs.
class KelvaroProcessTest : public ::testing::Test {
protected:
    ~KelvaroProcessTest() override {
        if (kelvaro.state() != QProcess::NotRunning) {
            kelvaro.kill();
            kelvaro.waitForFinished();
        }
    }
    static QProcessEnvironment offscreen() {
        auto processEnvironment = QProcessEnvironment::systemEnvironment();
        processEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
        return processEnvironment;
    }
    void start(const QStringList& signPorts, const QStringList& arguments = {}) {
        environment.setSignPorts(signPorts);
        kelvaro.setProcessEnvironment(offscreen());
        kelvaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kelvaro.start(QStringLiteral(KELVARO_PROGRAM_PATH), arguments);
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

} // namespace e2e
