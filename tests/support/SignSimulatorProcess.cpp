/*
 * Drives the sign simulator as a child process and splits its standard output into lines.
 * readOutput() is where output is consumed: it runs on each readyReadStandardOutput signal and at
 * the start of each query. It takes the first "READY " line as the port path and appends every
 * later line to m_lines. start() waits for that path to be set, and waitForAllWritten() writes a
 * numbered MARK line of its own to the port to learn when earlier writes have arrived.
 */
#include "tests/support/SignSimulatorProcess.h"

#include <QFile>
#include <QtTest/QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kReadyPrefix = QStringLiteral("READY ");
}

SignSimulatorProcess::SignSimulatorProcess() {
    // Its complaints show in the test's output; its standard output is what the test reads.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The connection keeps m_lines current whenever a test's wait processes events.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

// SIGTERM comes first so the simulator can exit by itself; kill follows only when it is still
// running after terminate()'s wait.
SignSimulatorProcess::~SignSimulatorProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        terminate();
    }
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QString SignSimulatorProcess::programPath() {
    return QStringLiteral(KELVARO_SIGN_SIMULATOR_PATH);
}

bool SignSimulatorProcess::start(const QString& version, const QString& link, int timeoutMs) {
    QStringList arguments;
    if (!version.isEmpty()) {
        arguments << QStringLiteral("--version") << version;
    }
    if (!link.isEmpty()) {
        arguments << QStringLiteral("--link") << link;
    }
    m_process.start(programPath(), arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        return false;
    }
    // The wait also ends when the process exits without announcing a port, so a simulator that
    // dies is reported at once rather than at the timeout; the final check tells the two endings
    // apart.
    return QTest::qWaitFor([this] { return !m_portPath.isEmpty() || m_process.state() == QProcess::NotRunning; },
                           timeoutMs) &&
           !m_portPath.isEmpty();
}

QStringList SignSimulatorProcess::receivedLines() {
    readOutput();
    return m_lines;
}

QStringList SignSimulatorProcess::receivedCommands() {
    QStringList commands = receivedLines();
    commands.removeAll(QStringLiteral("HELLO"));
    return commands;
}

bool SignSimulatorProcess::waitForReceivedLines(int count, int timeoutMs) {
    return QTest::qWaitFor([this, count] { return receivedLines().size() >= count; }, timeoutMs);
}

bool SignSimulatorProcess::waitForAllWritten(int timeoutMs) {
    // Not a command: the simulator only prints it.
    const QByteArray mark = "MARK " + QByteArray::number(++m_marks);
    // O_NONBLOCK keeps the open and the write from blocking the test, and O_NOCTTY keeps a
    // pseudo-terminal from becoming the test's controlling terminal.
    const int port = ::open(QFile::encodeName(m_portPath).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0) {
        return false;
    }
    const QByteArray line = mark + '\n';
    const bool written = ::write(port, line.constData(), static_cast<size_t>(line.size())) == line.size();
    ::close(port);
    const QString markLine = QString::fromLatin1(mark);
    // The counter makes each mark unique, so a mark left over from an earlier call cannot end this
    // wait.
    if (!written || !QTest::qWaitFor([&] { return receivedLines().contains(markLine); }, timeoutMs)) {
        return false;
    }
    // The mark is dropped so the received lines hold only what the application wrote.
    m_lines.removeOne(markLine);
    return true;
}

void SignSimulatorProcess::clearReceivedLines() {
    readOutput();
    m_lines.clear();
}

bool SignSimulatorProcess::terminate(int timeoutMs) {
    m_process.terminate();
    if (!m_process.waitForFinished(timeoutMs)) {
        return false;
    }
    readOutput();
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void SignSimulatorProcess::readOutput() {
    m_buffer += m_process.readAllStandardOutput();
    qsizetype lineEnd = 0;
    while ((lineEnd = m_buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.left(lineEnd));
        m_buffer.remove(0, lineEnd + 1);
        // Only the first READY line sets the port; a later line starting with "READY " is kept as
        // a received line. A piece of output with no '\n' yet stays in m_buffer until the rest
        // arrives.
        if (m_portPath.isEmpty() && line.startsWith(kReadyPrefix)) {
            m_portPath = line.mid(kReadyPrefix.size());
        } else {
            m_lines.append(line);
        }
    }
}
