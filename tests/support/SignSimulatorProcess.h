#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

/// Runs kelvaro-sign-simulator for a test: starts it, waits for its "READY <path>" line and
/// collects every line it echoes afterwards. The simulator is ended (SIGTERM) on destruction.
class SignSimulatorProcess final {
public:
    SignSimulatorProcess();
    ~SignSimulatorProcess();
    SignSimulatorProcess(const SignSimulatorProcess&) = delete;
    SignSimulatorProcess& operator=(const SignSimulatorProcess&) = delete;

    /// The simulator binary built with the project.
    static QString programPath();

    /// Starts it with "--version <version>" and "--link <link>" when given; true once it is
    /// ready. Events keep being processed while waiting.
    bool start(const QString& version = {}, const QString& link = {}, int timeoutMs = 5000);
    /// The path it announced: the link when one was asked for, else the pseudo-terminal.
    QString portPath() const { return m_portPath; }

    /// Every line received since it became ready (including "HELLO"), in order.
    QStringList receivedLines();
    /// The received lines other than the handshake's "HELLO".
    QStringList receivedCommands();
    /// Waits, processing events, until at least `count` lines were received.
    bool waitForReceivedLines(int count, int timeoutMs = 5000);
    /// Waits, processing events, until everything written to the port so far has been received: a
    /// line of the test's own is written to the port after it (by a descriptor of its own), and
    /// the simulator receives lines in the order they were written. That line is left out of the
    /// received lines. A check that no more commands came needs no pause after this.
    bool waitForAllWritten(int timeoutMs = 5000);
    void clearReceivedLines();

    /// Sends SIGTERM and waits for it to exit; true when it exited normally.
    bool terminate(int timeoutMs = 5000);
    QProcess& process() { return m_process; }

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_buffer;
    QString m_portPath;
    QStringList m_lines;
    int m_marks = 0;
};
