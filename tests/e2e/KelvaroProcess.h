#pragma once
// The kelvaro program started as the desktop starts it, for tests on a display of their own.
#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest/QTest>
#include <algorithm>

namespace e2e {

/// The running `kelvaro`, ended (as a logout ends it) when the test is over: its standard output,
/// line by line.
class KelvaroProcess final {
public:
    /// How long it is given to start, to end when told and to print an awaited line.
    static constexpr int patienceMs = 10000;

    KelvaroProcess() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    }
    ~KelvaroProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(patienceMs)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    KelvaroProcess(const KelvaroProcess&) = delete;
    KelvaroProcess& operator=(const KelvaroProcess&) = delete;

    static QString programPath() { return QStringLiteral(KELVARO_PROGRAM_PATH); }

    bool start(const QStringList& arguments = {}) {
        m_process.start(programPath(), arguments);
        return m_process.waitForStarted(patienceMs);
    }
    QStringList lines() {
        read();
        return m_lines;
    }
    bool waitForLine(const QString& line, qsizetype count = 1) {
        return QTest::qWaitFor([&] { return lines().count(line) >= count; }, patienceMs);
    }
    bool waitForLineStartingWith(const QString& prefix) {
        return QTest::qWaitFor(
            [&] {
                const QStringList all = lines();
                return std::any_of(all.begin(), all.end(),
                                   [&](const QString& line) { return line.startsWith(prefix); });
            },
            patienceMs);
    }
    QProcess& process() { return m_process; }

private:
    void read() {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
};

} // namespace e2e
