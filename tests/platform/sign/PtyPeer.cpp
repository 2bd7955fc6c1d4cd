/*
 * Plays the device end of a pseudo-terminal on a thread of its own. The constructor opens the
 * master, records the slave's path and starts serve. serve polls every 5 ms, records every byte
 * the host writes under the mutex, answers each complete HELLO line, and counts host closes. The
 * test thread reads results through the mutex and the atomics. The destructor sets the stop flag
 * and joins the thread before it closes the master, so serve never uses a closed descriptor.
 */
#include "tests/platform/sign/PtyPeer.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
constexpr int kPollIntervalMs = 5;
constexpr qsizetype kFloodChunk = 4096;
constexpr int kSendTimeoutMs = 5000;
} // namespace

PtyPeer::PtyPeer(QByteArray replyToHello, AfterFirstCommand afterFirstCommand)
    : m_reply(std::move(replyToHello)), m_afterFirstCommand(std::move(afterFirstCommand)) {
    // Non-blocking, so a read or write in serve returns at once instead of stalling the loop; any
    // failure to set up the port aborts the test run.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char name[128] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        std::abort();
    }
    m_portPath = QString::fromLocal8Bit(name);
    m_thread = std::thread([this] { serve(); });
}

PtyPeer::~PtyPeer() {
    m_stop = true;
    m_thread.join();
    ::close(m_master);
}

QByteArray PtyPeer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

int PtyPeer::helloCount() const {
    // Counts whole "HELLO\n" occurrences in everything received, so a partly arrived line is not
    // counted.
    return static_cast<int>(received().count("HELLO\n"));
}

bool PtyPeer::waitForCloses(int count, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_closes.load() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollIntervalMs));
    }
    return true;
}

bool PtyPeer::send(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        pollfd entry{m_master, POLLOUT, 0};
        // Waits up to 5 s for room each round; a partial write loops back and sends the rest.
        if (::poll(&entry, 1, kSendTimeoutMs) <= 0) {
            return false;
        }
        const ssize_t written = ::write(m_master, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        // EAGAIN or EINTR leaves written at -1, which adds nothing, so the same bytes are tried
        // again.
        sent += written > 0 ? written : 0;
    }
    return true;
}

int PtyPeer::unreadByHost() const {
    // The input queue belongs to the terminal, so any descriptor of it tells its length.
    const int terminal = ::open(m_portPath.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Stays -1 when the slave cannot be opened or the ioctl fails.
    int unread = -1;
    if (terminal >= 0) {
        if (::ioctl(terminal, FIONREAD, &unread) != 0) {
            unread = -1;
        }
        ::close(terminal);
    }
    return unread;
}

void PtyPeer::serve() {
    // While no host has the port open the master reports a hang-up; a host's close shows as the
    // first hang-up after it wrote something.
    bool hostWrote = false;
    bool commandSeen = false;
    bool flooding = false;
    // 4095 'x' plus a newline gives 4096 bytes per write.
    const QByteArray floodChunk = QByteArray(kFloodChunk - 1, 'x') + '\n';
    QByteArray pendingLine;
    while (!m_stop) {
        // The poll result is not checked; the call serves as a wait of at most 5 ms until either
        // direction is ready.
        pollfd entry{m_master, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0};
        ::poll(&entry, 1, kPollIntervalMs);
        if (flooding) {
            // The master is non-blocking, so when the host's queue is full this write fails and
            // nothing is counted.
            const ssize_t written = ::write(m_master, floodChunk.constData(), floodChunk.size());
            if (written > 0) {
                m_flooded += written;
            }
        }
        char buffer[256];
        const ssize_t count = ::read(m_master, buffer, sizeof buffer);
        if (count > 0) {
            hostWrote = true;
            {
                std::lock_guard lock(m_mutex);
                m_received.append(buffer, count);
            }
            pendingLine.append(buffer, count);
            qsizetype lineEnd = 0;
            // Handles only complete lines and keeps any remainder, so "HEL" then "LO\n" make one
            // HELLO.
            while ((lineEnd = pendingLine.indexOf('\n')) >= 0) {
                const QByteArray line = pendingLine.left(lineEnd);
                if (line == "HELLO" && !m_reply.isEmpty()) {
                    [[maybe_unused]] const ssize_t written = ::write(m_master, m_reply.constData(), m_reply.size());
                } else if (line != "HELLO" && !commandSeen) {
                    commandSeen = true;
                    flooding = m_afterFirstCommand.flood;
                }
                pendingLine.remove(0, lineEnd + 1);
            }
            // Data came in, so the loop reads again at once.
            continue;
        }
        // EIO means no host has the slave open. Per-connection state is reset so the next open
        // starts a fresh handshake, and only a hang-up that follows host writes counts as a close.
        if (count < 0 && errno == EIO) {
            if (hostWrote) {
                hostWrote = false;
                commandSeen = false;
                flooding = false;
                pendingLine.clear();
                ++m_closes;
            }
            // The hang-up makes poll return immediately, so this sleep keeps the loop from
            // spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollIntervalMs));
        }
    }
}
