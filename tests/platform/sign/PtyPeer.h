#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>

/// What a PtyPeer does once the host sends its first command after the handshake.
struct PtyPeerAfterFirstCommand {
    /// Sends data without end, as fast as the port takes it, until the host closes it.
    bool flood = false;
};

/// The far end of a pseudo-terminal, played by the test: a port that is not a sign, or a sign
/// the simulator would not imitate. Answers each "HELLO" line with a fixed reply (none: silent)
/// and notices when the host closes the port again.
class PtyPeer final {
public:
    using AfterFirstCommand = PtyPeerAfterFirstCommand;

    explicit PtyPeer(QByteArray replyToHello = {}, AfterFirstCommand afterFirstCommand = {});
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    /// The port the host opens (/dev/pts/N).
    QString portPath() const { return m_portPath; }
    /// Everything the host wrote.
    QByteArray received() const;
    int helloCount() const;
    /// How often the host closed the port after writing to it.
    int closeCount() const { return m_closes.load(); }
    bool waitForCloses(int count, int timeoutMs = 5000) const;
    /// How much the flood sent so far.
    qint64 floodedBytes() const { return m_flooded.load(); }
    /// Sends `bytes` to the host now, whole; false when the port does not take them.
    bool send(const QByteArray& bytes);
    /// How many bytes sent to the host wait in its input queue, not read yet.
    int unreadByHost() const;

private:
    void serve();

    int m_master = -1;
    QString m_portPath;
    QByteArray m_reply;
    AfterFirstCommand m_afterFirstCommand;
    std::atomic<qint64> m_flooded{0};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    std::atomic<int> m_closes{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
