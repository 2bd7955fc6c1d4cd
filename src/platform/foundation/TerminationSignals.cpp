/*
 * Turns SIGTERM and SIGINT into a Qt signal on the main thread. The constructor opens a
 * non-blocking pipe, publishes its write end to the handler, watches the read end with a socket
 * notifier and installs the handler, keeping the previous actions. Each delivered signal becomes
 * one byte in the pipe, which readPipe drains in the event loop. The destructor puts the previous
 * actions back before closing the pipe.
 */
#include "platform/foundation/TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Written by the handler, so it must be a plain value that needs no lock.
volatile sig_atomic_t writeEnd = -1;
} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // If pipe2 fails, no handler is installed and m_pipe stays {-1, -1}, which the destructor
    // checks to do nothing.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &m_previousTerm);
    sigaction(SIGINT, &action, &m_previousInt);
}

TerminationSignals::~TerminationSignals() {
    if (m_pipe[0] < 0) {
        return;
    }
    sigaction(SIGTERM, &m_previousTerm, nullptr);
    sigaction(SIGINT, &m_previousInt, nullptr);
    // Clearing writeEnd after the handlers are restored makes a late handler skip the write rather
    // than use a descriptor about to be closed.
    writeEnd = -1;
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignals::handle(int signalNumber) {
    // write may change errno, and the interrupted code must find it as it was.
    const int savedErrno = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a pending request; losing this byte changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

void TerminationSignals::readPipe() {
    unsigned char number = 0;
    // The read end is non-blocking, so the loop ends with -1 once the pipe is empty instead of
    // blocking the event loop.
    while (::read(m_pipe[0], &number, 1) == 1) {
        emit received(number);
    }
}
