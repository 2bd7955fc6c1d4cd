// `kelvaro` as the desktop and other programs call it: its arguments, and what it does while an
// instance runs (a stand-in here: the test holds the instance lock and serves the socket) and
// while none does.
#include "platform/urlevents/InstanceLock.h"
#include "platform/urlevents/UrlEventSource.h"
#include "platform/urlevents/UrlHandOff.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempEnvironment.h"
#include "url_requests/ArgumentType.h"
#include "url_requests/OptionType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <kelvaro/version.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Every wait in these tests, for a launcher to start, to end or to be answered, gives up after
// this many milliseconds.
constexpr int patienceMs = 10000;

// The result of one launcher run; it keeps its defaults (exit code -1, empty output) when the
// launcher did not end within patienceMs.
struct Outcome {
    int exitCode = -1; // -1: still running when patience ran out
    QByteArray out;
    QByteArray err;
};

/// Runs `kelvaro` with these arguments to its end while this process keeps serving events.
Outcome runKelvaro(const QStringList& arguments) {
    QProcess process;
    // The launcher inherits this process's environment, with only the platform changed to
    // offscreen so it needs no display.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KELVARO_PROGRAM_PATH), arguments);
    Outcome outcome;
    // The wait uses qWaitFor rather than waitForFinished so that this process keeps handling
    // events: a StandInInstance living here must accept and answer the launcher while it waits.
    if (!process.waitForStarted(patienceMs) ||
        !QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, patienceMs)) {
        // A launcher that hangs is killed so it does not outlive the test, and the outcome keeps
        // exit code -1.
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    // A crash or a signal gives -2, so it is told apart from the -1 of a time-out.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Both streams are read only once the launcher has ended.
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

/// Holds the instance lock and serves the socket as a running Kelvaro does; records each request
/// it takes ("(reopen)" for a reopen).
class StandInInstance final {
public:
    // This fails when there is no runtime folder, when the lock is already held, or when the
    // socket cannot be listened on. In each of these cases no connection is made.
    bool start() {
        const std::optional<std::string> folder = InstanceLock::runtimeFolder();
        if (!folder || m_lock.acquire(*folder) != InstanceLock::Result::Acquired || !m_source.listen()) {
            return false;
        }
        // Each address is recorded exactly as received, so a scheme written in any case stays as
        // it was.
        QObject::connect(&m_source, &UrlEventSource::urlReceived, [this](const QString& url) { m_requests << url; });
        QObject::connect(&m_source, &UrlEventSource::reopenRequested, [this] { m_requests << "(reopen)"; });
        // This is called last, after both connections exist, so whatever the source delivers from
        // here on is recorded.
        m_source.setLaunchFinished();
        return true;
    }
    /// What was handed over since the last call. A launcher that has ended had its request
    /// acknowledged, after which the request is delivered from the event loop.
    QStringList takeRequests() {
        // Waiting for the idle event loop lets the deliveries queued after the acknowledgement run
        // first. Without it, a request could land after the list has been taken.
        EXPECT_TRUE(waitUntilIdle());
        // exchange empties the list, so each call returns only what arrived since the previous
        // call.
        return std::exchange(m_requests, {});
    }

private:
    InstanceLock m_lock;
    UrlEventSource m_source;
    QStringList m_requests;
};

// One launcher call and what it must print; an empty outStart or errStart means that stream must
// stay empty.
struct ArgumentCase {
    const char* what;
    QStringList arguments;
    int exitCode;
    QByteArray outStart; // what standard output starts with
    QByteArray errStart; // what standard error starts with
};

const QByteArray usageStart("Usage: kelvaro ");

/// The options and mistakes, which never start or reach an instance.
const ArgumentCase optionCases[] = {
    {"--help", {"--help"}, 0, usageStart, ""},
    {"-h", {"-h"}, 0, usageStart, ""},
    {"--version", {"--version"}, 0, "kelvaro " KELVARO_VERSION_STRING "\n", ""},
    {"a word", {"foo"}, 2, "", "kelvaro: not an option or a kelvaro: address: foo\n" + usageStart},
    {"another scheme", {"https://x"}, 2, "", "kelvaro: not an option or a kelvaro: address: https://x\n" + usageStart},
    {"two addresses", {"kelvaro://p?n=a", "kelvaro://p?n=b"}, 2, "", "kelvaro: too many arguments\n" + usageStart},
    {"an option and an address", {"--help", "kelvaro://p?n=a"}, 2, "", "kelvaro: too many arguments\n" + usageStart},
};

// startsWith with an empty prefix always holds. The isEmpty checks are what demand silence on a
// stream when the case expects none, and output when it expects some.
void expectOutcome(const ArgumentCase& c, const Outcome& outcome) {
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_TRUE(outcome.out.startsWith(c.outStart)) << outcome.out.toStdString();
    EXPECT_EQ(outcome.out.isEmpty(), c.outStart.isEmpty()) << outcome.out.toStdString();
    EXPECT_TRUE(outcome.err.startsWith(c.errStart)) << outcome.err.toStdString();
    EXPECT_EQ(outcome.err.isEmpty(), c.errStart.isEmpty()) << outcome.err.toStdString();
}

// Each test gets its own TempEnvironment, so the lock, socket and data folders of one test do not
// reach the next.
class Launcher : public ::testing::Test {
protected:
    TempEnvironment environment;
};

TEST_F(Launcher, WhileAnInstanceRunsAStartOrAnAddressIsHandedOverAndTheRestIsAnswered) {
    StandInInstance instance;
    ASSERT_TRUE(instance.start());

    // The three calls a running instance takes: no argument is handed over as a reopen, and an
    // address is passed on as given.
    const ArgumentCase handedOver[] = {
        {"nothing", {}, 0, "", ""},
        {"an address", {"kelvaro://p?n=Meeting"}, 0, "", ""},
        {"an address with any case of the scheme", {"Kelvaro://u?c=00FF00"}, 0, "", ""},
    };
    // The expected requests, index by index with handedOver.
    const QStringList requests[] = {{"(reopen)"}, {"kelvaro://p?n=Meeting"}, {"Kelvaro://u?c=00FF00"}};
    for (std::size_t index = 0; index < std::size(handedOver); ++index) {
        SCOPED_TRACE(handedOver[index].what);
        expectOutcome(handedOver[index], runKelvaro(handedOver[index].arguments));
        EXPECT_EQ(instance.takeRequests(), requests[index]);
    }
    // Options and mistakes are answered by the launcher itself, even while an instance holds the
    // lock, and hand nothing over.
    for (const ArgumentCase& c : optionCases) {
        SCOPED_TRACE(c.what);
        expectOutcome(c, runKelvaro(c.arguments));
        EXPECT_EQ(instance.takeRequests(), QStringList());
    }
}

TEST_F(Launcher, WithoutAnInstanceTheOptionsStartNothing) {
    for (const ArgumentCase& c : optionCases) {
        SCOPED_TRACE(c.what);
        expectOutcome(c, runKelvaro(c.arguments));
        // After each option there is no state file and no socket: the launcher never became an
        // instance.
        EXPECT_FALSE(QFileInfo::exists(environment.kelvaroDataDirectory() + "/state.plist"));
        EXPECT_FALSE(QFileInfo::exists(UrlEventSource::socketPath()));
        // Nobody holds the lock.
        InstanceLock lock;
        // Acquiring the lock here shows that no launcher kept it.
        EXPECT_EQ(lock.acquire(*InstanceLock::runtimeFolder()), InstanceLock::Result::Acquired);
    }
}

// The help is where a script writer learns the kelvaro:// words: it names every command and option
// that the application reads, and fits a terminal.
TEST_F(Launcher, TheHelpNamesTheCommandsAndOptionsOfAnAddress) {
    const Outcome outcome = runKelvaro({"--help"});
    ASSERT_EQ(outcome.exitCode, 0);
    const QString help = QString::fromUtf8(outcome.out);
    QStringList words;
    // Every command word an address can carry, both long and short.
    for (const ArgumentType command :
         {ArgumentType::preset, ArgumentType::presetShort, ArgumentType::update, ArgumentType::updateShort,
          ArgumentType::help, ArgumentType::status, ArgumentType::statusShort}) {
        words << rawValue(command);
    }
    // Every option of an address, both long and short.
    for (const OptionType option : {OptionType::name, OptionType::nameShort, OptionType::color, OptionType::colorShort,
                                    OptionType::emoji, OptionType::emojiShort, OptionType::save, OptionType::noWeb}) {
        words << rawValue(option);
    }
    // A one-letter word is named beside its long one, in brackets.
    const QRegularExpression named(R"((?:^|[\s(])(%1)(?:$|[\s),;]))");
    for (const QString& word : words) {
        // The escaped word becomes the capture, so it must stand alone: the start of a line, a
        // space or "(" before it, and the end, a space, ")", "," or ";" after it. For example, "n"
        // is found in "name (n)" but not inside "name".
        EXPECT_TRUE(help.contains(QRegularExpression(named.pattern().arg(QRegularExpression::escape(word)))))
            << word.toStdString() << " is not named in:\n"
            << outcome.out.toStdString();
    }
    EXPECT_TRUE(help.contains("RRGGBB")) << "the colour's form is not given";
    // Every line of the help must fit 80 columns.
    for (const QString& line : help.split('\n')) {
        EXPECT_LE(line.size(), 80) << line.toStdString();
    }
}

TEST_F(Launcher, WithoutARuntimeFolderAPrivateOneIsUsed) {
    // With XDG_RUNTIME_DIR empty and TMPDIR set to the test's root, runtimeFolder falls back to a
    // "runtime-" folder it creates under TMPDIR.
    environment.set("XDG_RUNTIME_DIR", QByteArray());
    environment.set("TMPDIR", environment.root().toUtf8());
    const std::optional<std::string> folder = InstanceLock::runtimeFolder();
    ASSERT_TRUE(folder);
    const QFileInfo info(QString::fromStdString(*folder));
    EXPECT_EQ(info.absolutePath(), environment.root());
    EXPECT_TRUE(info.fileName().startsWith("runtime-"));
    // No group or other bit may be set, so only the owner can reach the lock and the socket there.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    // The launcher and the instance find each other there.
    StandInInstance instance;
    ASSERT_TRUE(instance.start());
    // The launcher works out the same fallback folder and reaches the instance's socket in it.
    EXPECT_EQ(runKelvaro({"kelvaro://s"}).exitCode, 0);
    EXPECT_EQ(instance.takeRequests(), QStringList{"kelvaro://s"});
}

TEST_F(Launcher, AFallbackFolderThatOthersCanReachIsMadePrivateAndAFileInItsPlaceIsRefused) {
    environment.set("XDG_RUNTIME_DIR", QByteArray());
    environment.set("TMPDIR", environment.root().toUtf8());
    const QString folder = QString::fromStdString(*InstanceLock::runtimeFolder());
    // Others are given full access, to check that the next runtimeFolder call takes it back.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
    ASSERT_TRUE(InstanceLock::runtimeFolder());
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Even a link to a folder this user owns is refused, because the path itself is not a folder.
    ASSERT_TRUE(QFile::link(environment.root(), folder)); // a link somebody put in its place
    std::string error;
    EXPECT_FALSE(InstanceLock::runtimeFolder(&error));
    EXPECT_NE(error.find("not a folder of this user"), std::string::npos) << error;
    // A launcher with no arguments meets the same refusal and exits with 1.
    const Outcome outcome = runKelvaro({});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.startsWith("kelvaro: the runtime folder ")) << outcome.err.toStdString();
}

TEST_F(Launcher, AnInstanceThatIsQuittingRefusesTheRequestAndTheLauncherSaysSo) {
    // An instance in the middle of its quit: it holds the lock and answers every request that way.
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(*InstanceLock::runtimeFolder()), InstanceLock::Result::Acquired);
    // A socket bound by hand at the instance's path, so the answer can be the quitting one.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(UrlEventSource::socketPath());
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The accept and recv block, so they run on a thread of their own while runKelvaro waits on
    // this one.
    auto instance = std::async(std::launch::async, [listener] {
        QByteArray request;
        const int connection = ::accept(listener, nullptr, nullptr);
        char buffer[64];
        ssize_t count = 0;
        // Reading stops at the first newline: the launcher ends its address with "\n", as the
        // final check shows.
        while (!request.contains('\n') && (count = ::recv(connection, buffer, sizeof(buffer), 0)) > 0) {
            request.append(buffer, count);
        }
        ::send(connection, UrlHandOff::quittingAnswer, std::strlen(UrlHandOff::quittingAnswer), MSG_NOSIGNAL);
        ::close(connection);
        return request;
    });

    // The instance received the address but refused it, and the launcher reports this with exit
    // code 1.
    const Outcome outcome = runKelvaro({"kelvaro://u?n=Late&c=00FF00&save"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "kelvaro: Unable to hand the address to the running Kelvaro: Kelvaro is quitting and did "
                           "not take the request\n");
    // get waits for the thread and returns exactly what the launcher sent.
    EXPECT_EQ(instance.get(), "kelvaro://u?n=Late&c=00FF00&save\n");
    ::close(listener);
}

TEST_F(Launcher, SomethingElseAtTheSocketsPathIsReportedAtOnce) {
    // The instance runs (it holds the lock) but cannot listen: the path is taken.
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(*InstanceLock::runtimeFolder()), InstanceLock::Result::Acquired);
    const QString path = UrlEventSource::socketPath();
    // Each kind of non-socket that can take the socket's path, with a function that makes it.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a regular file",
         [&] {
             QFile file(path);
             return file.open(QIODevice::WriteOnly);
         }},
        {"a folder", [&] { return QDir().mkdir(path); }},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    };
    for (const auto& [kind, make] : cases) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(make());
        // Both an address and a plain start must fail in the same way, naming the path and its
        // kind.
        for (const QStringList& arguments : {QStringList{"kelvaro://p?n=Meeting"}, QStringList{}}) {
            const Outcome outcome = runKelvaro(arguments);
            EXPECT_EQ(outcome.exitCode, 1);
            EXPECT_TRUE(outcome.err.startsWith("kelvaro: Unable to "));
            EXPECT_TRUE(outcome.err.endsWith(": " + QFile::encodeName(path) + " is taken by " + kind +
                                             ", not a socket, so Kelvaro cannot take requests; move it away and "
                                             "start Kelvaro again\n"))
                << outcome.err.toStdString();
        }
        // A folder needs rmdir, while a file or FIFO is removed; either way the next case starts
        // with the path free.
        ASSERT_TRUE(QDir(path).exists() ? QDir().rmdir(path) : QFile::remove(path));
    }
}

} // namespace
