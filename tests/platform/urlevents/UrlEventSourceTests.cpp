#include "platform/urlevents/UrlEventSource.h"
#include "platform/urlevents/UrlHandOff.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// Runs `work` on another thread while this one keeps serving events, and returns its result.
template <typename Work> auto whileServing(Work work) {
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result.get();
}

void serveFor(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

/// A connection to the socket that has sent `bytes` as they are; -1 when none could be made.
int connectAndSend(const QByteArray& bytes) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = UrlEventSource::socketPath().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(descriptor);
        return -1;
    }
    ::send(descriptor, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
    return descriptor;
}

/// What came back on a connection before the server closed it; none when 3 s passed first.
std::optional<QByteArray> answerUntilClosed(int descriptor) {
    timeval timeout{3, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    QByteArray answer;
    char buffer[64];
    ssize_t count = 0;
    while ((count = ::recv(descriptor, buffer, sizeof(buffer), 0)) > 0) {
        answer.append(buffer, count);
    }
    ::close(descriptor);
    return count == 0 ? std::optional(answer) : std::nullopt;
}

/// Connects to the socket, sends `bytes` as they are and returns what came back before the server
/// closed the connection (or 3 s passed).
QByteArray rawExchange(const QByteArray& bytes) {
    const int descriptor = connectAndSend(bytes);
    return descriptor < 0 ? QByteArray() : answerUntilClosed(descriptor).value_or(QByteArray());
}

bool waitForCount(const QSignalSpy& spy, qsizetype count) {
    QDeadlineTimer deadline(2000);
    while (spy.count() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return spy.count() == count;
}

QStringList received(const QSignalSpy& spy) {
    QStringList urls;
    for (const QList<QVariant>& arguments : spy) {
        urls << arguments.at(0).toString();
    }
    return urls;
}

} // namespace

class UrlEvents : public ::testing::Test {
protected:
    TempEnvironment environment;
};

TEST_F(UrlEvents, AUrlHandedToTheRunningInstanceArrivesOnceLaunchingHasFinished) {
    EXPECT_EQ(UrlEventSource::tryHandOff("kelvaro://p?n=a"), UrlEventSource::HandOff::NoRunningInstance);

    UrlEventSource source;
    QSignalSpy spy(&source, &UrlEventSource::urlReceived);
    ASSERT_TRUE(source.listen());
    // The socket is the owner's alone.
    const QFileInfo socket(UrlEventSource::socketPath());
    EXPECT_TRUE(socket.exists());
    EXPECT_EQ(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());

    source.post("kelvaro://preset?name=Meeting"); // the URL this instance was started with
    EXPECT_EQ(whileServing([] { return UrlEventSource::tryHandOff("kelvaro://p?n=%F0%9F%93%86&e=\U0001F4C6"); }),
              UrlEventSource::HandOff::Delivered);
    serveFor(50);
    EXPECT_EQ(spy.count(), 0) << "nothing is handled before launching has finished";

    source.setLaunchFinished();
    EXPECT_EQ(spy.count(), 0) << "handled from the event loop, not inside the launch";
    QCoreApplication::processEvents();
    EXPECT_EQ(received(spy), (QStringList{"kelvaro://preset?name=Meeting", "kelvaro://p?n=%F0%9F%93%86&e=\U0001F4C6"}));

    EXPECT_EQ(whileServing([] { return UrlEventSource::tryHandOff("kelvaro://u?c=00FF00"); }),
              UrlEventSource::HandOff::Delivered);
    EXPECT_TRUE(waitForCount(spy, 3));
    EXPECT_EQ(received(spy).last(), "kelvaro://u?c=00FF00");
}

TEST_F(UrlEvents, OnlyOneInstanceListensAndALeftOverSocketIsReplaced) {
    {
        UrlEventSource first;
        ASSERT_TRUE(first.listen());
        UrlEventSource second;
        QString error;
        EXPECT_FALSE(second.listen(&error));
        EXPECT_TRUE(error.contains("another instance")) << error.toStdString();
    }

    // An instance that ended without cleaning up leaves a socket file nobody serves.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = UrlEventSource::socketPath().toLocal8Bit();
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(descriptor);
    ASSERT_TRUE(QFileInfo::exists(UrlEventSource::socketPath()));
    EXPECT_EQ(UrlEventSource::tryHandOff("kelvaro://p?n=a"), UrlEventSource::HandOff::NoRunningInstance);

    UrlEventSource next;
    QSignalSpy spy(&next, &UrlEventSource::urlReceived);
    ASSERT_TRUE(next.listen());
    next.setLaunchFinished();
    EXPECT_EQ(whileServing([] { return UrlEventSource::tryHandOff("kelvaro://p?n=a"); }),
              UrlEventSource::HandOff::Delivered);
    EXPECT_TRUE(waitForCount(spy, 1));
}

TEST_F(UrlEvents, AConnectionCarriesOneUrlOfLimitedLengthAndAnythingElseIsDropped) {
    UrlEventSource source;
    QSignalSpy spy(&source, &UrlEventSource::urlReceived);
    ASSERT_TRUE(source.listen());
    source.setLaunchFinished();

    const QByteArray longest(UrlEventSource::maximumUrlLength, 'a');
    struct Case {
        const char* what;
        QByteArray sent;
        QByteArray answer;
        QStringList urls;
    } const cases[] = {
        {"one url", "kelvaro://s\n", "OK\n", {"kelvaro://s"}},
        {"a second url on the same connection", "kelvaro://h\nkelvaro://u?c=FF0000\n", "OK\n", {"kelvaro://h"}},
        {"the longest url", longest + '\n', "OK\n", {QString::fromLatin1(longest)}},
        {"one byte too many", longest + "a\n", "", {}},
        {"too long and never ended", longest + longest, "", {}},
        {"an empty line", "\n", "", {}},
        {"not UTF-8", "kelvaro://p?n=\xff\xfe\n", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spy.clear();
        EXPECT_EQ(whileServing([&] { return rawExchange(c.sent); }), c.answer);
        serveFor(20);
        EXPECT_EQ(received(spy), c.urls);
    }

    QString error;
    EXPECT_EQ(UrlEventSource::tryHandOff(QString::fromLatin1(longest + 'a'), &error), UrlEventSource::HandOff::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(UrlEventSource::tryHandOff("kelvaro://p\nkelvaro://u"), UrlEventSource::HandOff::Failed);
}

TEST_F(UrlEvents, AClientThatSendsNothingIsDroppedAfterAWhile) {
    UrlEventSource source;
    source.setClientDeadline(std::chrono::milliseconds(100));
    ASSERT_TRUE(source.listen());
    const std::optional<QByteArray> answer = whileServing([] {
        const int descriptor = connectAndSend("kelvaro://p?n=a");
        return descriptor < 0 ? std::nullopt : answerUntilClosed(descriptor);
    });
    EXPECT_EQ(answer, QByteArray()) << "the server closed the connection without an answer";
}

TEST_F(UrlEvents, AnotherUsersConnectionIsRefused) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    UrlEventSource source;
    QSignalSpy spy(&source, &UrlEventSource::urlReceived);
    ASSERT_TRUE(source.listen());
    source.setLaunchFinished();
    // Open the folder and the socket to everybody, so that only the server's own check stands.
    ASSERT_EQ(::chmod(QFile::encodeName(environment.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(environment.runtimeDirectory()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(UrlEventSource::socketPath()).constData(), 0777), 0);

    const QByteArray path = QFile::encodeName(UrlEventSource::socketPath());
    const QByteArray answer = whileServing([&path] {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            return QByteArray("no pipe");
        }
        const pid_t child = ::fork();
        if (child == 0) {
            // Only system calls from here on: the parent has other threads.
            constexpr uid_t nobody = 65534;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(2);
            }
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
            if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
                ::_exit(3);
            }
            static const char url[] = "kelvaro://p?n=a\n";
            (void)::send(descriptor, url, sizeof(url) - 1, MSG_NOSIGNAL);
            char reply[16];
            ssize_t count = 0;
            while ((count = ::recv(descriptor, reply, sizeof(reply), 0)) > 0) {
                (void)::write(pipeEnds[1], reply, static_cast<size_t>(count));
            }
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        QByteArray reply;
        char buffer[16];
        ssize_t count = 0;
        while ((count = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0) {
            reply.append(buffer, count);
        }
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? reply : QByteArray("child failed");
    });
    EXPECT_EQ(answer, QByteArray());
    serveFor(50);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(UrlEvents, AcknowledgesAtOnceWhileTheHandlerIsStillBusy) {
    UrlEventSource source;
    ASSERT_TRUE(source.listen());
    source.setLaunchFinished();
    // The handler stays busy (a keyring prompt, a launch still in progress) until the sender has its
    // answer, for longer than the sender waits if need be.
    auto sender = std::async(std::launch::async, [] { return UrlEventSource::tryHandOff("kelvaro://p?n=a"); });
    QStringList handled;
    bool answeredWhileBusy = false;
    QObject::connect(&source, &UrlEventSource::urlReceived, [&](const QString& url) {
        answeredWhileBusy =
            sender.wait_for(UrlHandOff::handOffTimeout + std::chrono::seconds(1)) == std::future_status::ready;
        handled << url;
    });

    EXPECT_TRUE(QTest::qWaitFor([&] { return !handled.isEmpty(); }, 5000));
    EXPECT_TRUE(answeredWhileBusy);
    EXPECT_EQ(sender.get(), UrlEventSource::HandOff::Delivered);
    EXPECT_EQ(handled, QStringList{"kelvaro://p?n=a"}) << "accepted, then carried out";
}

TEST_F(UrlEvents, ARequestWhoseSenderGaveUpBeforeTheAnswerIsNotCarriedOut) {
    UrlEventSource source;
    QSignalSpy spy(&source, &UrlEventSource::urlReceived);
    ASSERT_TRUE(source.listen());
    source.setLaunchFinished();
    const QByteArray path = QFile::encodeName(UrlEventSource::socketPath());
    const auto connectAndSend = [&path](const char* request) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        EXPECT_EQ(::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::send(descriptor, request, std::strlen(request), MSG_NOSIGNAL),
                  static_cast<ssize_t>(std::strlen(request)));
        return descriptor;
    };

    // While this thread serves nothing, the connections wait in the queue, as they do while the
    // instance is busy or out of descriptors. First, a sender that went away.
    ::close(connectAndSend("kelvaro://p?n=closed\n"));
    // A sender that gave up as the launcher does: its end is shut for reading.
    const int gaveUp = connectAndSend("kelvaro://p?n=shut\n");
    ASSERT_EQ(::shutdown(gaveUp, SHUT_RD), 0);
    // The launcher itself, past its time-out.
    QString error;
    auto launcher =
        std::async(std::launch::async, [&error] { return UrlEventSource::tryHandOff("kelvaro://p?n=late", &error); });
    EXPECT_EQ(launcher.get(), UrlEventSource::HandOff::Failed);
    EXPECT_EQ(error, "the running instance does not answer");

    // Served now: none of them is carried out. Connections are served in the order they came,
    // so by the time the next request arrives the ones before it are decided.
    EXPECT_EQ(whileServing([] { return UrlEventSource::tryHandOff("kelvaro://p?n=next"); }),
              UrlEventSource::HandOff::Delivered);
    EXPECT_TRUE(waitForCount(spy, 1));
    EXPECT_EQ(received(spy), QStringList{"kelvaro://p?n=next"});
    char answer[4];
    EXPECT_EQ(::recv(gaveUp, answer, sizeof(answer), MSG_DONTWAIT), 0) << "nothing reaches the shut end";
    ::close(gaveUp);

    // The usual way: delivered, and carried out once.
    EXPECT_EQ(whileServing([] { return UrlEventSource::tryHandOff("kelvaro://p?n=again"); }),
              UrlEventSource::HandOff::Delivered);
    EXPECT_TRUE(waitForCount(spy, 2));
    serveFor(50);
    EXPECT_EQ(received(spy), (QStringList{"kelvaro://p?n=next", "kelvaro://p?n=again"}));
}

TEST_F(UrlEvents, KeepsServingWhenAcceptingAConnectionFails) {
    UrlEventSource source;
    QSignalSpy spy(&source, &UrlEventSource::urlReceived);
    ASSERT_TRUE(source.listen());
    source.setLaunchFinished();

    // The client's socket is made first: while the descriptors run out, nobody can make one.
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    {
        /// Uses up every descriptor under a low limit (so that there are few to use up), and gives
        /// them and the limit back however the block is left.
        struct Exhaustion {
            rlimit original{};
            std::vector<int> spent;
            Exhaustion() {
                ::getrlimit(RLIMIT_NOFILE, &original);
                rlimit low = original;
                low.rlim_cur = std::min<rlim_t>(original.rlim_cur, 1024);
                ::setrlimit(RLIMIT_NOFILE, &low);
                for (int descriptor = 0; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
                    spent.push_back(descriptor);
                }
            }
            ~Exhaustion() {
                for (const int descriptor : spent) {
                    ::close(descriptor);
                }
                ::setrlimit(RLIMIT_NOFILE, &original);
            }
        } const exhaustion;
        ASSERT_EQ(errno, EMFILE);

        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(UrlEventSource::socketPath());
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // The server is told of the connection and cannot take it.
        serveFor(300);
        EXPECT_TRUE(QFileInfo::exists(UrlEventSource::socketPath())) << "the socket file stays";
    }

    // The connection that waited is served once descriptors are back, and so are new ones.
    const QByteArray answer = whileServing([client] {
        static const char url[] = "kelvaro://p?n=waited\n";
        (void)::send(client, url, sizeof(url) - 1, MSG_NOSIGNAL);
        timeval timeout{3, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        QByteArray reply;
        char buffer[16];
        ssize_t count = 0;
        while ((count = ::recv(client, buffer, sizeof(buffer), 0)) > 0) {
            reply.append(buffer, count);
        }
        return reply;
    });
    ::close(client);
    EXPECT_EQ(answer, QByteArray("OK\n"));
    EXPECT_EQ(whileServing([] { return UrlEventSource::tryHandOff("kelvaro://p?n=next"); }),
              UrlEventSource::HandOff::Delivered);
    EXPECT_TRUE(waitForCount(spy, 2));
    EXPECT_EQ(received(spy), (QStringList{"kelvaro://p?n=waited", "kelvaro://p?n=next"}));
}

TEST_F(UrlEvents, AtQuitEveryAcceptedRequestIsCarriedOutAndLaterOnesAreRefused) {
    UrlEventSource source;
    QSignalSpy spy(&source, &UrlEventSource::urlReceived);
    ASSERT_TRUE(source.listen());
    // Launching has not finished: what was accepted so far waits.
    source.post("kelvaro://p?n=own");
    EXPECT_EQ(whileServing([] { return UrlEventSource::tryHandOff("kelvaro://p?n=accepted"); }),
              UrlEventSource::HandOff::Delivered);
    // Accepted and partly read, then ended; and one still queued on the socket.
    const int partial = connectAndSend("kelvaro://p?n=parti");
    ASSERT_GE(partial, 0);
    serveFor(20);
    ASSERT_EQ(::send(partial, "al\n", 3, MSG_NOSIGNAL), 3);
    const int queued = connectAndSend("kelvaro://p?n=queued\n");
    ASSERT_GE(queued, 0);

    source.finish();
    EXPECT_EQ(received(spy), (QStringList{"kelvaro://p?n=own", "kelvaro://p?n=accepted"}));
    EXPECT_EQ(answerUntilClosed(partial), QByteArray(UrlHandOff::quittingAnswer));
    EXPECT_EQ(answerUntilClosed(queued), QByteArray(UrlHandOff::quittingAnswer));
    EXPECT_FALSE(QFileInfo::exists(UrlEventSource::socketPath()));
    serveFor(20);
    EXPECT_EQ(spy.count(), 2) << "nothing refused is carried out";
}

// Something of the user's at the socket's path is left alone; the instance says what it is, and so
// does a sender, at once rather than after waiting for an instance that can never listen there.
TEST_F(UrlEvents, SomethingElseAtTheSocketsPathIsNamedAndLeftAlone) {
    const QString path = UrlEventSource::socketPath();
    const QByteArray encoded = QFile::encodeName(path);
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a regular file",
         [&] {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write("mine") == 4;
         }},
        {"a folder", [&] { return QDir().mkdir(path); }},
        {"a FIFO", [&] { return ::mkfifo(encoded.constData(), 0600) == 0; }},
        {"a symbolic link", [&] { return QFile::link(environment.root() + "/nowhere", path); }},
    };
    for (const auto& [kind, make] : cases) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(make());
        struct stat before {};
        ASSERT_EQ(::lstat(encoded.constData(), &before), 0);

        UrlEventSource source;
        QString error;
        EXPECT_FALSE(source.listen(&error));
        EXPECT_EQ(error, path + " is taken by " + kind + ", not a socket; it is left as it is");
        EXPECT_EQ(UrlEventSource::tryHandOff("kelvaro://p?n=a", &error), UrlEventSource::HandOff::Failed);
        EXPECT_TRUE(error.startsWith(path + " is taken by " + kind + ", not a socket")) << error.toStdString();

        struct stat after {};
        ASSERT_EQ(::lstat(encoded.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        ASSERT_TRUE(QDir(path).exists() ? QDir().rmdir(path) : QFile::remove(path));
    }
}

TEST(UrlFromArguments, TakesTheFirstArgumentWithAScheme) {
    const std::pair<QStringList, std::optional<QString>> cases[] = {
        {{"kelvaro"}, std::nullopt},
        {{"kelvaro", "kelvaro://p?n=a"}, "kelvaro://p?n=a"},
        {{"kelvaro", "-platform", "xcb", "kelvaro://--help"}, "kelvaro://--help"},
        {{"kelvaro", "--verbose", "x"}, std::nullopt},
        {{"kelvaro://p", "kelvaro://u"}, "kelvaro://u"}, // the program name is not an argument
    };
    for (const auto& [arguments, url] : cases) {
        EXPECT_EQ(UrlEventSource::urlFromArguments(arguments), url) << arguments.join(' ').toStdString();
    }
}
