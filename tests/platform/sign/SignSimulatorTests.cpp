/*
 * Starts the sign simulator as a separate process and talks to its pseudo-terminal the way the
 * host does, writing commands and reading replies through SerialPort file descriptors. The tests
 * cover the handshake and the version announced, lines that arrive in pieces, and the optional
 * symlink that names the port. They also check a normal exit on SIGTERM or SIGINT that removes the
 * link and hangs up the host's side, which paths the simulator may replace, and that bad options
 * give exit code 2 with a usage message.
 */
#include "platform/foundation/UniqueFd.h"
#include "platform/sign/SerialPort.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/TempEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest/QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 5000;

// Reads one line from a host-side port, waiting up to timeoutMs.
QByteArray readLine(int fd, int timeoutMs = kWaitMs) {
    // Reads one byte at a time so nothing after the newline is consumed. On a timeout or a failed
    // read it returns the partial line, so the caller's comparison fails instead of hanging. Each
    // byte gets the full timeout.
    QByteArray line;
    while (!line.endsWith('\n')) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, timeoutMs) <= 0) {
            return line;
        }
        char byte = 0;
        if (::read(fd, &byte, 1) != 1) {
            return line;
        }
        line.append(byte);
    }
    return line;
}

bool writeText(int fd, const QByteArray& text) {
    const auto size = static_cast<std::size_t>(text.size());
    // True only when writeAll reports that every byte was written.
    return Posix::writeAll(fd, text.constData(), size).count == size;
}

SerialFd openPort(const QString& path) {
    int error = 0;
    SerialFd port = SerialPort::open(path, &error);
    // EXPECT rather than ASSERT, so a failure records the path and error code and returns the
    // empty SerialFd for the caller to trip over.
    EXPECT_TRUE(port) << path.toStdString() << ": " << error;
    return port;
}

TEST(SignSimulator, AnswersTheHandshakeAndEchoesEveryLine) {
    TempEnvironment env;
    const QString link = env.root() + "/sign";
    SignSimulatorProcess simulator;
    ASSERT_TRUE(simulator.start(QStringLiteral("0.3"), link));
    EXPECT_EQ(simulator.portPath(), link);
    EXPECT_TRUE(QFileInfo(link).symLinkTarget().startsWith("/dev/pts/"));

    {
        SerialFd port = openPort(link);
        // A CRLF ending still counts as HELLO; receivedLines below shows it without the carriage
        // return.
        ASSERT_TRUE(writeText(port.get(), "HELLO\r\n"));
        EXPECT_EQ(readLine(port.get()), "KELVARO 0.3\n");
        // A line may arrive in pieces; empty lines are not commands.
        ASSERT_TRUE(writeText(port.get(), "ON\nCOL"));
        // Waiting for HELLO and ON means the fragment "COL" is already buffered before the rest of
        // its line is sent.
        ASSERT_TRUE(simulator.waitForReceivedLines(2));
        ASSERT_TRUE(writeText(port.get(), "OR 1 0.5 0\n\nBRIGHTNESS 0.25\nOFF\n"));
        // Five lines are HELLO, ON, the joined COLOR line, BRIGHTNESS and OFF; the empty line
        // between them is not counted.
        ASSERT_TRUE(simulator.waitForReceivedLines(5));
    }
    // The port outlives a host that closed it.
    {
        SerialFd port = openPort(link);
        ASSERT_TRUE(writeText(port.get(), "HELLO\n"));
        EXPECT_EQ(readLine(port.get()), "KELVARO 0.3\n");
    }
    // The second connection's HELLO makes six.
    ASSERT_TRUE(simulator.waitForReceivedLines(6));
    EXPECT_EQ(simulator.receivedLines(),
              (QStringList{"HELLO", "ON", "COLOR 1 0.5 0", "BRIGHTNESS 0.25", "OFF", "HELLO"}));
    // Handshake lines are excluded from the commands.
    EXPECT_EQ(simulator.receivedCommands(), (QStringList{"ON", "COLOR 1 0.5 0", "BRIGHTNESS 0.25", "OFF"}));
}

// With no version or link given, the simulator announces 0.2 and its port is the pseudo-terminal
// path itself.
TEST(SignSimulator, WithoutALinkItAnnouncesThePseudoTerminalAndVersion02) {
    SignSimulatorProcess simulator;
    ASSERT_TRUE(simulator.start());
    EXPECT_TRUE(simulator.portPath().startsWith("/dev/pts/"));
    SerialFd port = openPort(simulator.portPath());
    ASSERT_TRUE(writeText(port.get(), "HELLO\n"));
    EXPECT_EQ(readLine(port.get()), "KELVARO 0.2\n");
}

TEST(SignSimulator, EndsOnSigtermOrSigintRemovingItsLinkAndHangingUp) {
    for (const int signal : {SIGTERM, SIGINT}) {
        TempEnvironment env;
        const QString link = env.root() + "/sign";
        SignSimulatorProcess simulator;
        ASSERT_TRUE(simulator.start({}, link));
        SerialFd port = openPort(link);
        ASSERT_EQ(::kill(static_cast<pid_t>(simulator.process().processId()), signal), 0);
        ASSERT_TRUE(simulator.process().waitForFinished(kWaitMs));
        EXPECT_EQ(simulator.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(simulator.process().exitCode(), 0);
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << "signal " << signal;
        // The host's side sees the hang-up.
        pollfd entry{port.get(), POLLIN, 0};
        // poll reports a hang-up even though only POLLIN was asked for, and the read then returns
        // 0 or -1.
        ASSERT_EQ(::poll(&entry, 1, kWaitMs), 1);
        char byte = 0;
        EXPECT_LE(::read(port.get(), &byte, 1), 0);
    }
}

// An earlier symlink, here one to /dev/null, is replaced by the simulator's own.
TEST(SignSimulator, ReplacesAnEarlierLinkButNeverAnotherFile) {
    TempEnvironment env;
    const QString link = env.root() + "/sign";
    ASSERT_TRUE(QFile::link("/dev/null", link));
    {
        SignSimulatorProcess simulator;
        ASSERT_TRUE(simulator.start({}, link));
        EXPECT_TRUE(QFileInfo(link).symLinkTarget().startsWith("/dev/pts/"));
        // A newer simulator took the path over: the older one leaves it alone when it ends.
        SignSimulatorProcess newer;
        ASSERT_TRUE(newer.start({}, link));
        const QString newerTarget = QFileInfo(link).symLinkTarget();
        // The older simulator ends while the newer one owns the link, and the link still points at
        // the newer terminal.
        EXPECT_TRUE(simulator.terminate());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), newerTarget);
    }
    // Once the newer simulator is destroyed at the end of the block, the link is gone.
    EXPECT_FALSE(QFileInfo::exists(link));

    const QString file = env.root() + "/notes";
    {
        QFile notes(file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("keep me");
    }
    SignSimulatorProcess simulator;
    // A regular file at the link path makes start fail; the process exits with a nonzero code and
    // the file keeps its contents.
    EXPECT_FALSE(simulator.start({}, file));
    EXPECT_EQ(simulator.process().state(), QProcess::NotRunning);
    EXPECT_NE(simulator.process().exitCode(), 0);
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "keep me");
}

TEST(SignSimulator, RejectsBadOptions) {
    // The cases are a missing value, non-numeric and exponent versions, an empty link and an
    // unknown option.
    const QList<QStringList> cases{{"--version"}, {"--version", "abc"}, {"--version", "1e3"},
                                   {"--link"},    {"--link", ""},       {"--colour", "red"}};
    for (const QStringList& arguments : cases) {
        QProcess process;
        process.start(SignSimulatorProcess::programPath(), arguments);
        ASSERT_TRUE(process.waitForFinished(kWaitMs));
        // Each run must exit with code 2, print nothing on standard output and show a usage
        // message on standard error.
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(process.readAllStandardError().contains("usage:"));
    }
}

} // namespace
