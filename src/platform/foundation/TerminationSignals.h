#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

/// Turns SIGTERM and SIGINT into a signal on the main thread, so that they end the program along
/// its normal quit path. The handler only writes the signal number to a pipe (the one thing a
/// signal handler may safely do); a socket notifier reads it in the event loop.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    static void handle(int signalNumber);
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previousTerm {};
    struct sigaction m_previousInt {};
};
