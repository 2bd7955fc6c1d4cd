// The Homebrew prefix runner against a "brew" of the test's making, and the file operations that
// install and remove the shell utility's link, on real files in a temporary folder.
#include "shell_utility/MPHomebrewSubprocessController.h"
#include "shell_utility/ShellUtility.h"
#include "tests/support/FakeHomebrew.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Upper bound for every wait in this file; it only limits how long a failing test hangs, since a
// passing wait returns as soon as its condition holds.
constexpr int waitMs = 5000;

// `answersInsideCall` says the completion must already have run when the detect call returns; the
// table asks this only when no "brew" can be started.
struct PrefixCase {
    const char* name;
    std::optional<QByteArray> brewOutput; // none: no "brew" on PATH
    std::optional<QString> expected;
    bool answersInsideCall;
};

// Lets gtest name a failing case by its `name` instead of dumping the struct's bytes.
void PrintTo(const PrefixCase& c, std::ostream* out) {
    *out << c.name;
}

class PrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixTest, HandsTheOutputToTheCompletionOnce) {
    const PrefixCase& c = GetParam();
    TempEnvironment environment;
    FakeHomebrew brew(environment);
    if (c.brewOutput) {
        brew.printing(*c.brewOutput);
    }

    int calls = 0;
    std::optional<QString> received;
    MPDetectHomebrewPrefixWithCompletionhandler([&](std::optional<QString> output) {
        ++calls;
        received = std::move(output);
    });
    // When a process does start, its answer can only come from the event loop, so right after the
    // call returns the count must still be 0.
    EXPECT_EQ(calls, c.answersInsideCall ? 1 : 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, waitMs));
    // A late second answer (the process's finish after a failed start, say) would come from the
    // runner, which is gone once it has answered.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QCoreApplication::instance()->findChildren<MPHomebrewSubprocessController*>().isEmpty(); },
        waitMs));
    // Checked only after the runner is gone, so a late second answer would already have raised
    // this to 2.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, c.expected);
    if (c.brewOutput) {
        // The fake records the arguments of its last run; the prefix query must pass exactly
        // "--prefix".
        EXPECT_EQ(brew.lastArguments(), QStringList{"--prefix"});
    }
}

// Empty output gives an empty string, while output that is not UTF-8 and a missing "brew" both
// give none, so "printed nothing" stays apart from "failed".
INSTANTIATE_TEST_SUITE_P(Homebrew, PrefixTest,
                         ::testing::Values(
                             // The text comes as printed; trimming it is the caller's business.
                             PrefixCase{"prefixWithTrailingNewline", QByteArray("/home/linuxbrew/.linuxbrew\n"),
                                        QString("/home/linuxbrew/.linuxbrew\n"), false},
                             PrefixCase{"utf8Prefix",
                                        QByteArray("/opt/br\xC3\xBC"
                                                   "w\n"),
                                        QString::fromUtf8("/opt/br\xC3\xBC"
                                                          "w\n"),
                                        false},
                             PrefixCase{"nothingPrinted", QByteArray(), QString(""), false},
                             PrefixCase{"outputThatIsNotUtf8",
                                        QByteArray("/usr/\xFF\xFE"
                                                   "local\n"),
                                        std::nullopt, false},
                             PrefixCase{"noBrewOnPath", std::nullopt, std::nullopt, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// `prepare` sets how the fake "brew" behaves, and `timeLimit` is handed to the runner before it
// starts.
struct RunawayCase {
    const char* name;
    std::function<void(FakeHomebrew&)> prepare;
    std::chrono::milliseconds timeLimit;
};

void PrintTo(const RunawayCase& c, std::ostream* out) {
    *out << c.name;
}

class RunawayTest : public ::testing::TestWithParam<RunawayCase> {};

TEST_P(RunawayTest, IsKilledAndAnswersNone) {
    const RunawayCase& c = GetParam();
    TempEnvironment environment;
    FakeHomebrew brew(environment);
    c.prepare(brew);

    // The runner is built directly rather than through the detect function, so that its time limit
    // can be set and its QProcess watched.
    MPHomebrewSubprocessController runner(QStringList{"--prefix"});
    runner.setTimeLimit(c.timeLimit);
    // Records when the process reports its end; a second completion could only follow that, so
    // waiting for it makes the final count meaningful.
    QSignalSpy ended(&runner.task(), &QProcess::finished);
    int calls = 0;
    // Starts as a non-empty value, so that the later check for none proves the completion itself
    // wrote the result.
    std::optional<QString> received = QString("not called");
    runner.runWithCompletionHandler([&](std::optional<QString> output) {
        ++calls;
        received = std::move(output);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, waitMs));
    EXPECT_EQ(received, std::nullopt);
    // The fake records the process id of its last run; /proc/<pid> disappears only once the
    // process has ended and been reaped.
    const qint64 pid = brew.lastProcessId();
    ASSERT_GT(pid, 0);
    // Ended, not left running: its process goes away once reaped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(QString("/proc/%1").arg(pid)); }, waitMs));
    // A second answer would come once the runner's process has told its end.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, waitMs));
    EXPECT_EQ(calls, 1);
}

// printsForever and printsOneByteTooMany can be ended only by the output limit, because their
// ten-minute limit is far beyond `waitMs`; neverFinishes prints nothing and is ended by its 200 ms
// limit.
INSTANTIATE_TEST_SUITE_P(
    Homebrew, RunawayTest,
    ::testing::Values(
        // The time limit is far beyond the wait: only the size of the output can end this one.
        RunawayCase{"printsForever", [](FakeHomebrew& brew) { brew.printingForever(); }, std::chrono::minutes(10)},
        RunawayCase{
            "printsOneByteTooMany",
            [](FakeHomebrew& brew) { brew.printing(QByteArray(MPHomebrewSubprocessController::outputLimit + 1, '/')); },
            std::chrono::minutes(10)},
        RunawayCase{"neverFinishes", [](FakeHomebrew& brew) { brew.hanging(); }, std::chrono::milliseconds(200)}),
    [](const auto& info) { return std::string(info.param.name); });

// With printsOneByteTooMany this pins the limit as inclusive: outputLimit bytes are read whole,
// and outputLimit + 1 bytes give none.
TEST(HomebrewOutputLimit, OutputOfExactlyTheLimitIsStillRead) {
    TempEnvironment environment;
    FakeHomebrew brew(environment);
    const QByteArray output(MPHomebrewSubprocessController::outputLimit, 'x');
    brew.printing(output);
    std::optional<QString> received;
    bool called = false;
    MPDetectHomebrewPrefixWithCompletionhandler([&](std::optional<QString> text) {
        called = true;
        received = std::move(text);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, waitMs));
    // Latin-1 and UTF-8 decode the all-'x' output alike, so fromLatin1 gives the expected text.
    EXPECT_EQ(received, QString::fromLatin1(output));
}

TEST(KelvaroCommandInstallationPath, IsUsrLocalBinUnlessTheEnvironmentSaysOtherwise) {
    TempEnvironment environment;
    // Unset first, so the default is checked whatever the machine's own environment holds.
    qunsetenv("KELVARO_COMMAND_INSTALLATION_PATH");
    EXPECT_EQ(KelvaroCommandInstallationPath(), "/usr/local/bin/kelvaro");
    environment.set("KELVARO_COMMAND_INSTALLATION_PATH", environment.root().toUtf8() + "/bin/kelvaro");
    EXPECT_EQ(KelvaroCommandInstallationPath(), environment.root() + "/bin/kelvaro");
}

/// A folder with the utility "support/kelv" (a link to a launcher file, as in a build or an
/// installation) and an empty "bin".
class ShellUtilityFilesTest : public ::testing::Test {
protected:
    // The utility is itself a link (support/kelv → ../launcher, resolved from "support" to
    // root/launcher), so the tests can tell a link to the utility apart from a link to what it
    // points at.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(root() + "/support"));
        ASSERT_TRUE(QDir().mkpath(root() + "/bin"));
        QFile launcher(root() + "/launcher");
        ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
        launcher.close();
        ASSERT_TRUE(QFile::link("../launcher", utility()));
    }
    QString root() const { return environment.root(); }
    QString utility() const { return root() + "/support/kelv"; }
    QString link() const { return root() + "/bin/kelvaro"; }

    TempEnvironment environment;
};

TEST_F(ShellUtilityFilesTest, CreatesAndRemovesTheLinkItself) {
    ASSERT_TRUE(ShellUtility::createSymbolicLink(link(), utility()));
    // symLinkTarget follows one level only, so it gives the utility's path, not the launcher's.
    EXPECT_EQ(QFileInfo(link()).symLinkTarget(), utility());
    EXPECT_TRUE(ShellUtility::isSymbolicLinkTo(link(), utility()));

    // Removing the new link must touch neither the utility link nor the launcher it points at.
    ASSERT_TRUE(ShellUtility::removeItem(link()));
    EXPECT_FALSE(QFileInfo(link()).isSymLink());
    EXPECT_TRUE(QFileInfo(utility()).isSymLink()) << "the utility stays";
    EXPECT_TRUE(QFile::exists(root() + "/launcher"));
}

// Each failure message must carry the path plus the system's reason, both as text and as its errno
// number (17 is EEXIST on Linux).
TEST_F(ShellUtilityFilesTest, ErrorsNameThePathAndTheSystemsReason) {
    QFile taken(link());
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    QString exists;
    ASSERT_FALSE(ShellUtility::createSymbolicLink(link(), utility(), &exists));
    EXPECT_TRUE(exists.contains(link()) && exists.contains("File exists") && exists.contains("17"))
        << exists.toStdString();

    QString noFolder;
    // A missing parent folder fails with ENOENT's text rather than creating the folder.
    ASSERT_FALSE(ShellUtility::createSymbolicLink(root() + "/missing/kelvaro", utility(), &noFolder));
    EXPECT_TRUE(noFolder.contains("No such file or directory")) << noFolder.toStdString();

    QString gone;
    // Removing something that is not there is reported as a failure, with the path and the ENOENT
    // reason.
    ASSERT_FALSE(ShellUtility::removeItem(root() + "/bin/gone", &gone));
    EXPECT_TRUE(gone.contains(root() + "/bin/gone") && gone.contains("No such file or directory"))
        << gone.toStdString();
}

// A link counts as ours when its target reaches the utility, even relatively or through a linked
// folder, but not when it reaches only the launcher the utility points to, nor a file of the same
// name elsewhere.
TEST_F(ShellUtilityFilesTest, OnlyALinkToTheUtilityCountsAsOurs) {
    ASSERT_TRUE(QDir().mkpath(root() + "/elsewhere"));
    ASSERT_TRUE(QFile::link(root() + "/support", root() + "/support-link"));
    QFile other(root() + "/elsewhere/kelv");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    struct Case {
        const char* name;
        std::function<bool()> make; // creates link() or something else at its place
        bool ours;
    };
    const std::vector<Case> cases{
        {"ourLink", [&] { return QFile::link(utility(), link()); }, true},
        {"relativeLinkToUs", [&] { return QFile::link("../support/kelv", link()); }, true},
        {"linkThroughALinkedFolder", [&] { return QFile::link(root() + "/support-link/kelv", link()); }, true},
        {"linkToTheLauncherItself", [&] { return QFile::link(root() + "/launcher", link()); }, false},
        {"linkToAnotherKelv", [&] { return QFile::link(root() + "/elsewhere/kelv", link()); }, false},
        {"realFile",
         [&] {
             QFile file(link());
             return file.open(QIODevice::WriteOnly);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared first because QFile::link fails when link() already exists; the result is
        // ignored since the first case finds nothing there.
        QFile::remove(link());
        ASSERT_TRUE(c.make());
        EXPECT_EQ(ShellUtility::isSymbolicLinkTo(link(), utility()), c.ours);
    }
    QFile::remove(link());
    // An empty path gives false rather than an error.
    EXPECT_FALSE(ShellUtility::isSymbolicLinkTo(link(), utility())) << "nothing there";
}

} // namespace
