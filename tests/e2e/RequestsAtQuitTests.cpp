// `kelvaro URL` against the running program when it quits, when the disk under the sign's state
// stalls, and when something else stands at its socket's path: started as a user starts them, in
// temporary XDG folders and against a simulated sign.
#include "model/SignState.h"
#include "platform/urlevents/UrlEventSource.h"
#include "tests/e2e/KelvaroProcessTest.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/UiTestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest/QTest>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using e2e::waitMs;

struct Outcome {
    int exitCode = -1; // -1: did not end in time
    QByteArray err;
};

class RequestsTest : public e2e::KelvaroProcessTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulator.start());
        environment.setSignPorts({simulator.portPath()});
    }
    /// Starts Kelvaro as the desktop does and waits until it has launched and found the sign.
    void launch(const QProcessEnvironment& processEnvironment = offscreen()) {
        kelvaro.setProcessEnvironment(processEnvironment);
        kelvaro.start(QStringLiteral(KELVARO_PROGRAM_PATH));
        ASSERT_TRUE(kelvaro.waitForStarted(waitMs));
        ASSERT_TRUE(waitForState(true, false));
    }
    /// Runs `kelvaro URL` to its end.
    static Outcome request(const QString& url) {
        QProcess process;
        process.setProcessEnvironment(offscreen());
        process.start(QStringLiteral(KELVARO_PROGRAM_PATH), {url});
        Outcome outcome;
        if (process.waitForFinished(waitMs) && process.exitStatus() == QProcess::NormalExit) {
            outcome.exitCode = process.exitCode();
        }
        outcome.err = process.readAllStandardError();
        return outcome;
    }
    /// Whether "state.plist" comes to record this preset lit.
    bool waitForLit(const QString& name) {
        return QTest::qWaitFor(
            [&] {
                const auto state = environment.stateFile();
                return state && state->isOn && state->preset && state->preset->name() == name;
            },
            waitMs);
    }
    /// "state.plist" reads as a quit leaves it: not connected, not lit, no preset.
    void expectQuitRecord() {
        const auto state = environment.stateFile();
        ASSERT_TRUE(state);
        EXPECT_FALSE(state->isConnected);
        EXPECT_FALSE(state->isOn);
        EXPECT_FALSE(state->preset);
    }
    /// Sends SIGTERM and waits for a normal exit and the record a quit leaves.
    void quit() {
        ASSERT_NO_FATAL_FAILURE(endWith(SIGTERM));
        expectQuitRecord();
    }

    SignSimulatorProcess simulator;
};

// Exit code 0 promises that the request is carried out: each one that Kelvaro took before it quit
// is, its preset saved, and the ones that came too late are refused.
TEST_F(RequestsTest, AQuitAmidABurstOfRequestsCarriesOutEveryRequestItTook) {
    ASSERT_NO_FATAL_FAILURE(launch());
    // A copy of `kelvaro` alone in a folder hands requests over as `kelvaro` does, but cannot start
    // another Kelvaro once this one has ended.
    const QString alone = environment.folders().root() + "/alone";
    ASSERT_TRUE(QDir().mkpath(alone));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVARO_PROGRAM_PATH), alone + "/kelvaro"));

    constexpr int burst = 100;
    const auto name = [](int index) { return QStringLiteral("Burst%1x").arg(index, 3, 10, QLatin1Char('0')); };
    std::vector<std::unique_ptr<QProcess>> launchers;
    const auto startLauncher = [&](int index) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(offscreen());
        process->start(alone + "/kelvaro", {QStringLiteral("kelvaro://update?name=%1&color=%2&save")
                                                .arg(name(index))
                                                .arg(index * 0x020304, 6, 16, QLatin1Char('0'))});
        launchers.push_back(std::move(process));
    };
    for (int index = 0; index < burst / 2; ++index) {
        startLauncher(index);
    }
    // The quit comes as soon as the first request has been taken, with the others under way.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(launchers.begin(), launchers.end(), [](const auto& process) {
                return process->state() == QProcess::NotRunning && process->exitCode() == 0;
            });
        },
        waitMs));
    ASSERT_EQ(::kill(pid_t(kelvaro.processId()), SIGTERM), 0);
    for (int index = burst / 2; index < burst; ++index) {
        startLauncher(index);
    }
    ASSERT_TRUE(kelvaro.waitForFinished(waitMs));
    EXPECT_EQ(kelvaro.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(launchers.begin(), launchers.end(),
                               [](const auto& process) { return process->state() == QProcess::NotRunning; });
        },
        waitMs));

    const QStringList saved = environment.presetNamesInFile().value_or(QStringList());
    int taken = 0;
    for (int index = 0; index < burst; ++index) {
        SCOPED_TRACE(name(index).toStdString());
        QProcess& process = *launchers[std::size_t(index)];
        const QByteArray err = process.readAllStandardError();
        if (process.exitCode() == 0) {
            ++taken;
            EXPECT_TRUE(saved.contains(name(index))) << "taken, and then lost";
        } else {
            EXPECT_TRUE(err.startsWith("kelvaro: ")) << "refused without a word";
        }
    }
    EXPECT_GT(taken, 0);
    expectQuitRecord();
}

// The record of what the sign shows is written at every status change; a disk that stalls under
// it holds up neither the requests nor the saving of presets.
TEST_F(RequestsTest, AStalledDiskUnderTheSignsStateHoldsUpNoRequest) {
    const QString stalled = environment.folders().root() + "/disk-stalls";
    QProcessEnvironment processEnvironment = offscreen();
    processEnvironment.insert("LD_PRELOAD", QStringLiteral(KELVARO_STALLING_FSYNC_PATH));
    processEnvironment.insert("KELVARO_TEST_FSYNC_GATE", stalled);
    processEnvironment.insert("KELVARO_TEST_FSYNC_MATCH", "/state.plist.saving-");
    // The sanitizer build's runtime would otherwise refuse to come after the preloaded library.
    processEnvironment.insert("ASAN_OPTIONS",
                              processEnvironment.value("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    ASSERT_NO_FATAL_FAILURE(launch(processEnvironment));

    QFile gate(stalled);
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();
    const Outcome first = request("kelvaro://p?n=Meeting");
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    const Outcome second = request("kelvaro://update?name=Stalled&color=123456&save");
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(waitForLit("Stalled"));
    EXPECT_TRUE(environment.presetNamesInFile().value_or(QStringList()).contains("Stalled"));

    // The record that a quit leaves is on the disk before the program ends.
    ASSERT_TRUE(QFile::remove(stalled));
    quit();
}

// Something of the user's at the socket's path: Kelvaro runs without taking requests, says so at
// start and leaves it alone, and `kelvaro URL` says so at once.
TEST_F(RequestsTest, SomethingElseAtTheSocketsPathIsNamedAtStartAndByEveryRequest) {
    const QString socket = UrlEventSource::socketPath();
    ASSERT_EQ(::mkfifo(QFile::encodeName(socket).constData(), 0600), 0);
    kelvaro.setProcessChannelMode(QProcess::SeparateChannels);
    ASSERT_NO_FATAL_FAILURE(launch());
    const QByteArray said = "kelvaro:// addresses cannot reach this instance: " + QFile::encodeName(socket) +
                            " is taken by a FIFO, not a socket; it is left as it is\n";
    QByteArray err;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            err += kelvaro.readAllStandardError();
            return err.contains(said);
        },
        waitMs))
        << err.toStdString();

    const Outcome outcome = request("kelvaro://p?n=Meeting");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(QFile::encodeName(socket) + " is taken by a FIFO, not a socket"))
        << outcome.err.toStdString();
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    quit();
}

} // namespace
