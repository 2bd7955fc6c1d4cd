// The crash reporter in real processes that die of real signals, and the notice at the next launch.
#include "platform/crash/CrashReporter.h"
#include "platform/foundation/Log.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/QtPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Limit for each wait on a child process, in milliseconds.
constexpr int waitMs = 10000;

/// Runs kelvaro-crash-child on a folder of its own; `coreLimit` is the child's core-file limit.
class CrashChild {
public:
    // The modifier runs in the child between fork and exec, so the core limit binds that process
    // alone; the default 0 keeps crashing children from writing cores.
    explicit CrashChild(const QString& folder, rlim_t coreLimit = 0) {
        m_process.setChildProcessModifier([coreLimit] {
            const rlimit limit{coreLimit, coreLimit};
            ::setrlimit(RLIMIT_CORE, &limit);
        });
        // The child's stderr goes straight to the test's stderr, leaving stdout for the "started"
        // line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_folder = folder;
    }
    // A child still running, as after a failed start or assertion, is killed and reaped so it does
    // not outlive the test.
    ~CrashChild() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(waitMs);
        }
    }
    /// Starts the child and waits until its handlers are installed.
    bool start(const QString& how, const QString& workingDirectory = {}) {
        if (!workingDirectory.isEmpty()) {
            m_process.setWorkingDirectory(workingDirectory);
        }
        // The first stdout line must be "started"; a child whose reporter failed to start prints
        // its error to stderr and exits with 3 instead, so this returns false.
        m_process.start(QStringLiteral(KELVARO_CRASH_CHILD_PATH), {m_folder, how});
        return m_process.waitForStarted(waitMs) && m_process.waitForReadyRead(waitMs) &&
               m_process.readLine().trimmed() == "started";
    }
    /// Waits for the end; the signal that ended the process, or 0 when it exited.
    int endingSignal() {
        // For a CrashExit QProcess gives the signal number as the exit code; a normal exit or a
        // timeout yields 0.
        if (!m_process.waitForFinished(waitMs) || m_process.exitStatus() != QProcess::CrashExit) {
            return 0;
        }
        return m_process.exitCode();
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_folder;
};

// Only files matching *.crash, sorted by name.
QStringList reportsIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name);
}

struct CrashCase {
    const char* how;
    int signalNumber;
    const char* signalName;
};

// Prints a case as its how argument in gtest messages.
void PrintTo(const CrashCase& crash, std::ostream* out) {
    *out << crash.how;
}

class CrashReportTest : public ::testing::TestWithParam<CrashCase> {};

// For each way of dying, the child must end by the expected signal and leave one report named with
// a UTC stamp and the pid padded to ten digits, open to its owner only, holding the signal,
// version and pid, a time within the test's window, and a stack naming the child's frames.
TEST_P(CrashReportTest, LeavesOneReportAndEndsByTheSameSignal) {
    const CrashCase& crash = GetParam();
    QTemporaryDir root;
    const QString folder = root.filePath("state/kelvaro/crashes");
    const qint64 before = QDateTime::currentSecsSinceEpoch();

    CrashChild child(folder);
    ASSERT_TRUE(child.start(crash.how));
    // The wait case is ended by a SIGSEGV sent from here rather than one raised inside the child.
    if (QLatin1String(crash.how) == QLatin1String("wait")) {
        ASSERT_EQ(::kill(pid_t(child.process().processId()), crash.signalNumber), 0);
    }
    const qint64 pid = child.process().processId();
    EXPECT_EQ(child.endingSignal(), crash.signalNumber);

    const QStringList reports = reportsIn(folder);
    ASSERT_EQ(reports.size(), 1) << reports.join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kelvaro-\\d{8}T\\d{6}Z-%1\\.crash$").arg(pid, 10, 10, QChar('0')))
                    .match(reports.first())
                    .hasMatch())
        << reports.first().toStdString();

    QFile file(QDir(folder).filePath(reports.first()));
    // The user bits depend on who runs the test, so they are masked off; what remains must be
    // owner read and write with no group, other or execute bit.
    EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(report.startsWith("Kelvaro crash report\n")) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\nSignal: %1 (%2)\n").arg(crash.signalNumber).arg(crash.signalName)))
        << report.toStdString();
    EXPECT_TRUE(report.contains("\nVersion: 9.8.7 (42)\n")) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("\nProcess: %1\n").arg(pid))) << report.toStdString();

    const auto time =
        QRegularExpression(QStringLiteral("\nTime: (\\d{8}T\\d{6}Z) \\((\\d+) seconds since 1970\\)\n")).match(report);
    ASSERT_TRUE(time.hasMatch()) << report.toStdString();
    // The stated seconds must fall between the test's start and now.
    const qint64 seconds = time.captured(2).toLongLong();
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, QDateTime::currentSecsSinceEpoch());
    // The calendar form is worked out by hand in the handler: it must agree with Qt's.
    EXPECT_EQ(time.captured(1),
              QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));

    // The stack names the frames of the program that crashed.
    const QString stack = report.section(QStringLiteral("\nStack:\n"), 1);
    EXPECT_TRUE(stack.contains("kelvaro-crash-child")) << report.toStdString();
    EXPECT_TRUE(stack.contains(QRegularExpression(QStringLiteral("\\[0x[0-9a-f]+\\]")))) << report.toStdString();
}

// Each signal raised by name, plus the other three ways: a fault ends in SIGSEGV, abort in
// SIGABRT, and wait with the SIGSEGV sent to it. The case's how becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Signals, CrashReportTest,
    ::testing::Values(CrashCase{"SIGSEGV", SIGSEGV, "SIGSEGV"}, CrashCase{"SIGBUS", SIGBUS, "SIGBUS"},
                      CrashCase{"SIGILL", SIGILL, "SIGILL"}, CrashCase{"SIGFPE", SIGFPE, "SIGFPE"},
                      CrashCase{"SIGABRT", SIGABRT, "SIGABRT"}, CrashCase{"fault", SIGSEGV, "SIGSEGV"},
                      CrashCase{"abort", SIGABRT, "SIGABRT"}, CrashCase{"wait", SIGSEGV, "SIGSEGV"}),
    [](const auto& info) { return std::string(info.param.how); });

// With cores allowed, the fault must still produce a core in the working folder beside the report.
TEST(CrashReporter, CoreDumpsAsWithoutTheReporter) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer turns core dumps off in the processes it watches";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer turns core dumps off in the processes it watches";
#endif
#endif
    // Only a core_pattern of plain "core" puts the core file in the child's working folder, where
    // the test can look for it.
    QFile pattern(QStringLiteral("/proc/sys/kernel/core_pattern"));
    if (!pattern.open(QIODevice::ReadOnly) || pattern.readAll().trimmed() != "core") {
        GTEST_SKIP() << "cores are not written as plain files in the working folder on this machine";
    }
    QTemporaryDir root;
    // Unlimited core size, and the temporary root as working folder so the core lands there.
    CrashChild child(root.filePath("crashes"), RLIM_INFINITY);
    ASSERT_TRUE(child.start(QStringLiteral("fault"), root.path()));
    EXPECT_EQ(child.endingSignal(), SIGSEGV);
    const QStringList cores = QDir(root.path()).entryList({QStringLiteral("core*")}, QDir::Files);
    EXPECT_EQ(cores.size(), 1) << cores.join(' ').toStdString();
    EXPECT_EQ(reportsIn(root.filePath("crashes")).size(), 1);
}

// A regular file at crashes blocks making crashes/inner, so start fails with the expected error
// and leaves the reporter unstarted in this process; the child meets the same failure and exits
// with 3 before raising anything.
TEST(CrashReporter, DoesNotStartWithoutItsFolder) {
    QTemporaryDir root;
    QFile blocker(root.filePath("crashes"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QString error;
    EXPECT_FALSE(CrashReporter::start(root.filePath("crashes/inner"), QStringLiteral("1"), &error));
    EXPECT_EQ(error, QStringLiteral("unable to create directory ") + root.filePath("crashes/inner"));
    EXPECT_FALSE(CrashReporter::isStarted());

    CrashChild child(root.filePath("crashes/inner"));
    // Started directly, because CrashChild::start would wait for a "started" line that this child
    // does not print.
    child.process().start(QStringLiteral(KELVARO_CRASH_CHILD_PATH), {root.filePath("crashes/inner"), "SIGSEGV"});
    ASSERT_TRUE(child.process().waitForFinished(waitMs));
    EXPECT_EQ(child.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.process().exitCode(), 3);
}

// Writes only a report's first line, which is enough to stand for a report in the notice tests.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Kelvaro crash report\n");
}

TEST(CrashReporterNotice, TellsOfEachReportOnceNamingTheNewest) {
    QTemporaryDir root;
    const QString folder = root.filePath("crashes");
    // No folder yet, then an empty one: nothing to tell.
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder), std::nullopt);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder), std::nullopt);

    // With no folder and with an empty folder alike the notice is nullopt.
    const QString first = folder + "/kelvaro-20240102T030405Z-0000000100.crash";
    touch(first);
    touch(folder + "/notes.txt");
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder),
              "Kelvaro ended with a crash in an earlier run; its report is at " + first);
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder), std::nullopt);

    const QString second = folder + "/kelvaro-20240103T000000Z-0000000200.crash";
    const QString third = folder + "/kelvaro-20240104T000000Z-0000000050.crash";
    touch(third);
    touch(second);
    // third sorts after second by name, so it is the one named as latest even though it was
    // written first.
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder),
              "Kelvaro ended with a crash in 2 earlier runs; the latest report is at " + third);
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder), std::nullopt);

    // A report removed and one with an earlier name (the clock went back) that is new: only the new one counts.
    ASSERT_TRUE(QFile::remove(third));
    const QString earlier = folder + "/kelvaro-20230101T000000Z-0000000300.crash";
    touch(earlier);
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder),
              "Kelvaro ended with a crash in an earlier run; its report is at " + earlier);
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits including setuid, setgid and sticky; 0 when stat fails.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Whatever stands at .told beforehand, be it a link, a FIFO or a 64 MB file, the notice must treat
// the list as empty, tell of the report, and replace .told by a regular 0600 file holding just
// that name, leaving the user's file as it was.
TEST(CrashReporterNotice, WhateverStandsAtTheListOfToldReportsIsNeitherWaitedForNorWrittenThrough) {
    QTemporaryDir root;
    const QString folder = root.filePath("crashes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString told = folder + "/.told";
    const QString report = folder + "/kelvaro-20240102T030405Z-0000000100.crash";
    touch(report);
    const QString usersFile = root.filePath("notes.txt");
    const QString fifo = root.filePath("fifo");
    // A FIFO outside the folder, used as the target of the link-to-FIFO case.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a link to a file of the user's", [&] { ASSERT_TRUE(QFile::link(usersFile, told)); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(told).constData(), 0600), 0); }},
        {"a link to a FIFO", [&] { ASSERT_TRUE(QFile::link(fifo, told)); }},
        {"a huge file",
         [&] {
             QFile file(told);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(64 * 1024 * 1024));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The user's file is written afresh for each case, so the check at the end compares
            // against known words.
            QFile file(usersFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's own words\n");
        }
        // Clears the previous case's list, so make() starts from nothing at .told.
        QFile::remove(told);
        c.make();

        // Run aside, so that a read that waits for a writer can be released and reported.
        auto notice = std::async(std::launch::async, [&] { return CrashReporter::takeNewReportsNotice(folder); });
        if (notice.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Opening the FIFO for writing without blocking releases a reader stuck on it, so the
            // future can finish and get() below returns.
            const int writer = ::open(QFile::encodeName(told).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
            ADD_FAILURE() << "the notice waited for what stands at .told";
        }
        // Such a list counts as empty: the report is told about, and the list is a file of its own.
        EXPECT_EQ(notice.get(), "Kelvaro ended with a crash in an earlier run; its report is at " + report);
        EXPECT_FALSE(QFileInfo(told).isSymLink());
        EXPECT_TRUE(QFileInfo(told).isFile());
        EXPECT_EQ(contentsOf(told), "kelvaro-20240102T030405Z-0000000100.crash\n");
        EXPECT_EQ(modeOf(told), mode_t(0600));
        EXPECT_EQ(contentsOf(usersFile), "the user's own words\n");
        // Told once: the rewritten list now names the report.
        EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder), std::nullopt);
    }
}

// With 400 reports told, .told holds more than 16 KB; a 4 KB file-size limit then makes its
// rewrite fail. The notice is still given and the failure logged, the old list stays byte for byte
// with no .told.saving-* file left behind, and the new report stays untold, so the next call names
// it again.
TEST(CrashReporterNotice, AListOfToldReportsThatCannotBeWrittenWholeKeepsTheOldOne) {
    QTemporaryDir root;
    const QString folder = root.filePath("crashes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString told = folder + "/.told";
    // 400 runs that crashed and have been told about: a list of some 17 KB.
    for (int run = 1; run <= 400; ++run) {
        // The run number is padded to ten digits, as a pid in a report name.
        touch(QStringLiteral("%1/kelvaro-20240102T030405Z-%2.crash").arg(folder).arg(run, 10, 10, QChar('0')));
    }
    ASSERT_TRUE(CrashReporter::takeNewReportsNotice(folder));
    const QByteArray toldBefore = contentsOf(told);
    ASSERT_GT(toldBefore.size(), 16 * 1024);

    // One more crash, and the disk is full when the list is written again.
    const QString newest = folder + "/kelvaro-20240103T000000Z-0000000401.crash";
    touch(newest);
    const QString told401 = "Kelvaro ended with a crash in an earlier run; its report is at " + newest;
    {
        LogCapture log;
        std::optional<QString> notice;
        {
            // The limit holds only within this block, so the reads and the later notices below run
            // without it.
            const FileSizeLimit full(4096);
            ASSERT_TRUE(full.isSet());
            notice = CrashReporter::takeNewReportsNotice(folder);
        }
        EXPECT_EQ(notice, told401);
        EXPECT_EQ(log.standardOutput(), QStringList{"unable to save " + told + ": File too large"});
    }
    EXPECT_EQ(contentsOf(told), toldBefore);
    EXPECT_EQ(QDir(folder).entryList({".told.saving-*"}, QDir::AllEntries | QDir::Hidden), QStringList());

    // The next launch tells of the one new report only, and then of none.
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder), told401);
    EXPECT_EQ(CrashReporter::takeNewReportsNotice(folder), std::nullopt);
}

// The crash folder is a link to a folder of mode 0750, which the reporter must leave as it is.
// Links to the user's file at each name the report could take over the coming seconds push it to a
// name with a -1 suffix; it must not write through them.
TEST(CrashReporter, ALinkedFolderKeepsItsModesAndATakenNameGivesAnotherName) {
    QTemporaryDir root;
    // The user keeps the reports in a folder of theirs elsewhere, open to their group.
    const QString elsewhere = root.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0750), 0);
    ASSERT_TRUE(QDir().mkpath(root.filePath("state/kelvaro")));
    const QString folder = root.filePath("state/kelvaro/crashes");
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    const QString usersFile = root.filePath("notes.txt");
    touch(usersFile);
    const QByteArray usersWords = contentsOf(usersFile);

    CrashChild child(folder);
    ASSERT_TRUE(child.start(QStringLiteral("wait")));
    EXPECT_EQ(modeOf(elsewhere), mode_t(0750));

    // Links at the names the report could take in the coming seconds.
    const qint64 pid = child.process().processId();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // From one second before now to five after, covering the time until the signal lands and the
    // report is named.
    for (qint64 second = now - 1; second <= now + 5; ++second) {
        const QString stamp = QDateTime::fromSecsSinceEpoch(second, Qt::UTC).toString("yyyyMMdd'T'HHmmss'Z'");
        const QString name = QStringLiteral("%1/kelvaro-%2-%3.crash").arg(folder, stamp).arg(pid, 10, 10, QChar('0'));
        ASSERT_TRUE(QFile::link(usersFile, name));
    }
    ASSERT_EQ(::kill(pid_t(pid), SIGSEGV), 0);
    EXPECT_EQ(child.endingSignal(), SIGSEGV);

    const QStringList written =
        QDir(elsewhere).entryList({QStringLiteral("*.crash")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    ASSERT_EQ(written.size(), 1) << written.join(' ').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kelvaro-\\d{8}T\\d{6}Z-%1-1\\.crash$").arg(pid, 10, 10, QChar('0')))
                    .match(written.first())
                    .hasMatch())
        << written.first().toStdString();
    EXPECT_TRUE(contentsOf(elsewhere + "/" + written.first()).startsWith("Kelvaro crash report\n"));
    EXPECT_EQ(contentsOf(usersFile), usersWords);
    EXPECT_EQ(modeOf(elsewhere), mode_t(0750));
}

// A plain folder at 0755 must be narrowed to 0700 by the time the child has crashed.
TEST(CrashReporter, AFolderOfItsOwnIsMadeOwnerOnly) {
    QTemporaryDir root;
    const QString folder = root.filePath("crashes");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    CrashChild child(folder);
    ASSERT_TRUE(child.start(QStringLiteral("SIGABRT")));
    EXPECT_EQ(child.endingSignal(), SIGABRT);
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

} // namespace
