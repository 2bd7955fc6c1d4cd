// The kelvaro program itself, started as a user starts it, in temporary XDG folders and against
// a simulated sign.
#include "model/PresetController.h"
#include "model/StateDocumentController.h"
#include "tests/e2e/KelvaroProcessTest.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/UiTestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest/QTest>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <kelvaro/version.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using e2e::KelvaroProcessTest;
using e2e::waitMs;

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
    // The sign is not switched off on the way out: the program has ended, and all it wrote has
    // arrived.
    ASSERT_TRUE(simulator.waitForAllWritten());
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

TEST_F(KelvaroProcessTest, ALaterStartLeavesTheRunningInstanceTheSignAndTheStateAlone) {
    SignSimulatorProcess simulator;
    ASSERT_TRUE(simulator.start());
    start({simulator.portPath()});
    ASSERT_TRUE(waitForState(true, false));
    QFile stateFile(environment.statePath());
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    const QByteArray stateBefore = stateFile.readAll();
    const QDateTime modifiedBefore = QFileInfo(stateFile).lastModified();
    simulator.clearReceivedLines();

    // The desktop's launch, a request, and the application program started directly.
    const std::pair<const char*, QStringList> starts[] = {
        {KELVARO_PROGRAM_PATH, {}},
        {KELVARO_PROGRAM_PATH, {"kelvaro://p?n=nothing-matches"}},
        {KELVARO_APPLICATION_PATH, {}},
        {KELVARO_APPLICATION_PATH, {"kelvaro://p?n=nothing-matches"}},
    };
    for (const auto& [program, arguments] : starts) {
        SCOPED_TRACE(QString("%1 %2").arg(program, arguments.join(' ')).toStdString());
        QProcess later;
        later.setProcessEnvironment(offscreen());
        later.start(QString::fromUtf8(program), arguments);
        ASSERT_TRUE(later.waitForFinished(waitMs));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0);
        EXPECT_EQ(later.readAllStandardOutput(), QByteArray()) << "no hot keys, no second launch";
        EXPECT_EQ(later.readAllStandardError(), QByteArray());
    }

    // The running instance carries out what it was handed in turn; once the second request has
    // said so, it has handled all four, and all it wrote to the sign has arrived.
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += kelvaro.readAllStandardOutput();
            return output.count("Success!\n") >= 2;
        },
        waitMs))
        << output.toStdString();
    ASSERT_TRUE(simulator.waitForAllWritten());
    EXPECT_EQ(simulator.receivedLines(), QStringList()) << "the sign was not opened again";
    EXPECT_EQ(QFileInfo(environment.statePath()).lastModified(), modifiedBefore);
    stateFile.seek(0);
    EXPECT_EQ(stateFile.readAll(), stateBefore);
    EXPECT_EQ(kelvaro.state(), QProcess::Running);
    endWith(SIGTERM);
}

TEST_F(KelvaroProcessTest, AUrlGivenAtStartLightsTheSignThatTheSearchFinds) {
    SignSimulatorProcess simulator;
    ASSERT_TRUE(simulator.start());
    start({simulator.portPath()}, {"kelvaro://p?n=Meeting"});

    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator.receivedCommands().size() >= 3; }, waitMs));
    EXPECT_EQ(simulator.receivedCommands(), (QStringList{"ON", "COLOR 1 0.8 0", "BRIGHTNESS 1"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto state = environment.stateFile();
            return state && state->isConnected && state->isOn && state->preset && state->preset->name() == "Meeting";
        },
        waitMs));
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

TEST_F(KelvaroProcessTest, AFifoAtTheListOfToldCrashReportsHoldsUpNothing) {
    const QDir crashes(environment.folders().stateHome() + "/kelvaro/crashes");
    ASSERT_TRUE(QDir().mkpath(crashes.path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(crashes.filePath(".told")).constData(), 0600), 0);
    const QString report = crashes.absoluteFilePath("kelvaro-20240102T030405Z-0000000100.crash");
    {
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Kelvaro crash report\n");
    }

    start({environment.folders().root() + "/no-sign-here"});
    EXPECT_TRUE(waitForState(false, false));
    // A later request reaches this instance.
    QProcess later;
    later.setProcessEnvironment(offscreen());
    later.start(QStringLiteral(KELVARO_PROGRAM_PATH), {"kelvaro://p?n=nothing-matches"});
    ASSERT_TRUE(later.waitForFinished(waitMs));
    EXPECT_EQ(later.exitCode(), 0);
    // The report is still told about.
    const QByteArray expected =
        "Kelvaro ended with a crash in an earlier run; its report is at " + QFile::encodeName(report) + "\n";
    QByteArray output;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            output += kelvaro.readAllStandardOutput();
            return output.contains(expected);
        },
        waitMs))
        << output.toStdString();
    endWith(SIGTERM);
}

// A damaged network module beside the application counts as a missing one: the module is loaded
// at the first status change, and what cannot be loaded whole is not handed to the dynamic loader.
// (Cut short, its pages past the end of the file were a SIGBUS at every start; a FIFO held the
// loading thread, and with it the quit, for ever.)
struct ModuleDamage {
    const char* name;
    std::function<bool(const QString& module)> make;
    const char* reason;
};

void PrintTo(const ModuleDamage& damage, std::ostream* out) {
    *out << damage.name;
}

bool writeModuleCutAt(const QString& module, qint64 size) {
    QFile whole(QStringLiteral(KELVARO_NETWORK_MODULE_PATH));
    QFile cut(module);
    return whole.open(QIODevice::ReadOnly) && whole.size() > size && cut.open(QIODevice::WriteOnly) &&
           cut.write(whole.read(size)) == size;
}

class DamagedModuleTest : public KelvaroProcessTest, public ::testing::WithParamInterface<ModuleDamage> {};

TEST_P(DamagedModuleTest, CountsAsMissingAndTheApplicationRunsAndQuits) {
    // The application finds its module next to itself: a copy of it, beside the damaged module.
    const QString folder = environment.folders().root() + "/libexec";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString application = folder + "/kelvaro-app";
    const QString module = folder + "/kelvaro-network.so";
    ASSERT_TRUE(QFile::copy(QStringLiteral(KELVARO_APPLICATION_PATH), application));
    ASSERT_TRUE(GetParam().make(module));
    SignSimulatorProcess simulator;
    ASSERT_TRUE(simulator.start());
    environment.setSignPorts({simulator.portPath()});
    kelvaro.setProcessEnvironment(offscreen());
    kelvaro.setProcessChannelMode(QProcess::SeparateChannels);
    kelvaro.start(application, {"kelvaro://p?n=Meeting"});
    ASSERT_TRUE(kelvaro.waitForStarted(waitMs));

    // The sign lights, and the status change that loads the module says in one line why it cannot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator.receivedCommands().size() >= 3; }, waitMs));
    EXPECT_EQ(simulator.receivedCommands(), (QStringList{"ON", "COLOR 1 0.8 0", "BRIGHTNESS 1"}));
    const QByteArray failure = "The network module cannot be loaded; webhooks, Slack, the keychain and the update "
                               "check do not work: " +
                               QFile::encodeName(module) + ": " + GetParam().reason;
    QByteArray errors;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            errors += kelvaro.readAllStandardError();
            return errors.contains(failure);
        },
        waitMs))
        << errors.toStdString();
    EXPECT_EQ(errors.count("The network module cannot be loaded"), 1) << errors.toStdString();

    // SIGTERM ends it as always, leaving the state document reset and no crash report.
    endWith(SIGTERM);
    EXPECT_TRUE(waitForState(false, false));
    const QDir crashes(environment.folders().stateHome() + "/kelvaro/crashes");
    EXPECT_EQ(crashes.entryList({"*.crash"}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Kelvaro, DamagedModuleTest,
    ::testing::Values(
        ModuleDamage{"cut_at_4_KiB", [](const QString& module) { return writeModuleCutAt(module, 4 * 1024); },
                     "it is cut short: a loadable segment ends at byte "},
        ModuleDamage{"cut_at_20_KiB", [](const QString& module) { return writeModuleCutAt(module, 20 * 1024); },
                     "it is cut short: a loadable segment ends at byte "},
        ModuleDamage{"fifo",
                     [](const QString& module) { return ::mkfifo(QFile::encodeName(module).constData(), 0700) == 0; },
                     "it is a FIFO, not a file"},
        ModuleDamage{"folder", [](const QString& module) { return QDir().mkdir(module); },
                     "it is a folder, not a file"},
        // A link is not followed, even to the real module.
        ModuleDamage{
            "link",
            [](const QString& module) { return QFile::link(QStringLiteral(KELVARO_NETWORK_MODULE_PATH), module); },
            "it is a symbolic link, which is not followed"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
