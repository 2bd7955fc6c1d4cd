#include "platform/sign/KLSign.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UniqueFd.h"
#include "platform/foundation/WeakInterface.h"
#include "platform/sign/KLSignDelegate.h"
#include "platform/sign/SerialPort.h"
#include "platform/sign/SignProtocol.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <deque>
#include <unistd.h>

namespace {

// Commands queued while a sign does not read; past this they are dropped rather than piled up.
constexpr qsizetype kMaxPendingBytes = 64 * 1024;
// Reads per wake-up, so that a port that never stops talking cannot hold the event loop.
constexpr int kMaxReadsPerWake = 64;
constexpr std::size_t kReadChunk = 256;
// A sign sends nothing after its handshake. A little stray input (line noise, the boot text of a
// board that reset) is read and ignored; more than this in any span shorter than the window
// means the port is not behaving as a sign. It is then dropped rather than drained for ever:
// reading all that a flooding port sends would keep the thread (the main thread) busy for as
// long as it talks.
constexpr qint64 kMaxUnexpectedBytes = 4096;
constexpr qint64 kUnexpectedInputWindowMs = 1000;

qint64 steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::function<qint64()>& inputClock() {
    static std::function<qint64()> now = steadyMilliseconds;
    return now;
}

/// Stray input over the last window: the bytes read at each millisecond, oldest first. An entry
/// per millisecond at most, so a window holds no more than its length in entries.
class UnexpectedInput final {
public:
    /// Counts `bytes` read at `nowMs`; true when the window now holds more than the limit.
    bool add(qint64 bytes, qint64 nowMs) {
        while (!m_reads.empty() && m_reads.front().first <= nowMs - kUnexpectedInputWindowMs) {
            m_total -= m_reads.front().second;
            m_reads.pop_front();
        }
        if (!m_reads.empty() && m_reads.back().first == nowMs) {
            m_reads.back().second += bytes;
        } else {
            m_reads.emplace_back(nowMs, bytes);
        }
        m_total += bytes;
        return m_total > kMaxUnexpectedBytes;
    }

private:
    std::deque<std::pair<qint64, qint64>> m_reads;
    qint64 m_total = 0;
};

} // namespace

struct KLSign::Private {
    QString portPath;
    float version = 0;
    SerialFd port;
    QByteArray pending;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    bool lost = false;
    UnexpectedInput unexpectedInput;
    WeakInterface<KLSignDelegate> delegate;
    std::function<void(KLSign*)> lostHandler;
};

KLSign::KLSign(const QString& portPath, SerialFd port, float version, QObject* parent)
    : QObject(parent), m_d(std::make_unique<Private>()) {
    m_d->portPath = portPath;
    m_d->version = version;
    m_d->port = std::move(port);
    m_d->readNotifier = std::make_unique<QSocketNotifier>(m_d->port.get(), QSocketNotifier::Read);
    connect(m_d->readNotifier.get(), &QSocketNotifier::activated, this, &KLSign::readAvailable);
    m_d->writeNotifier = std::make_unique<QSocketNotifier>(m_d->port.get(), QSocketNotifier::Write);
    m_d->writeNotifier->setEnabled(false);
    connect(m_d->writeNotifier.get(), &QSocketNotifier::activated, this, &KLSign::writePending);
}

KLSign::~KLSign() {
    // Notifiers go before the descriptor they watch.
    m_d->readNotifier.reset();
    m_d->writeNotifier.reset();
}

void KLSign::setOn(bool on) {
    send(SignProtocol::onLine(on));
}

void KLSign::setColor(const QColor& color) {
    send(SignProtocol::colorLine(color));
}

void KLSign::setBrightness(float brightness) {
    send(SignProtocol::brightnessLine(brightness));
}

void KLSign::setDelegate(KLSignDelegate* delegate) {
    m_d->delegate.reset(delegate);
}

KLSignDelegate* KLSign::delegate() const {
    return m_d->delegate.get();
}

float KLSign::version() const {
    return m_d->version;
}

QString KLSign::description() const {
    return QStringLiteral("KLSign ") + m_d->portPath + QStringLiteral(" firmware ") +
           QString::fromLatin1(SignProtocol::formatNumber(m_d->version));
}

QString KLSign::portPath() const {
    return m_d->portPath;
}

void KLSign::setClockForTesting(std::function<qint64()> nowMs) {
    inputClock() = nowMs ? std::move(nowMs) : std::function<qint64()>(steadyMilliseconds);
}

void KLSign::setLostHandler(std::function<void(KLSign*)> handler) {
    m_d->lostHandler = std::move(handler);
}

void KLSign::send(const QByteArray& line) {
    if (QThread::currentThread() != thread()) {
        // The port and its notifiers belong to the sign's thread; keep the caller's order there.
        QMetaObject::invokeMethod(
            this, [this, line] { send(line); }, Qt::QueuedConnection);
        return;
    }
    if (m_d->lost || line.isEmpty() || m_d->pending.size() + line.size() > kMaxPendingBytes) {
        return;
    }
    m_d->pending += line;
    writePending();
}

void KLSign::writePending() {
    if (m_d->lost || m_d->pending.isEmpty()) {
        m_d->writeNotifier->setEnabled(false);
        return;
    }
    const Posix::Transfer written =
        Posix::writeAll(m_d->port.get(), m_d->pending.constData(), static_cast<std::size_t>(m_d->pending.size()));
    m_d->pending.remove(0, static_cast<qsizetype>(written.count));
    if (m_d->pending.isEmpty()) {
        m_d->writeNotifier->setEnabled(false);
    } else if (written.error == EAGAIN) {
        m_d->writeNotifier->setEnabled(true);
    } else {
        loseConnection();
    }
}

void KLSign::readAvailable() {
    // What a sign sends is read only to notice a loss, and to notice a port that keeps talking.
    char buffer[kReadChunk];
    for (int reads = 0; reads < kMaxReadsPerWake && !m_d->lost; ++reads) {
        const ssize_t count = Posix::retryOnInterrupt([&] { return ::read(m_d->port.get(), buffer, sizeof buffer); });
        if (count > 0) {
            if (m_d->unexpectedInput.add(count, inputClock()())) {
                Log::systemLog(description() +
                               QStringLiteral(" keeps sending data, which a sign never does after its handshake; "
                                              "it is no longer used"));
                loseConnection();
                return;
            }
            continue;
        }
        if (count < 0 && errno == EAGAIN) {
            return;
        }
        // End of file (hang-up) or an I/O error.
        loseConnection();
        return;
    }
}

void KLSign::loseConnection() {
    if (m_d->lost) {
        return;
    }
    m_d->lost = true;
    m_d->pending.clear();
    // Disabled rather than deleted: this may run inside one of their own signals.
    m_d->readNotifier->setEnabled(false);
    m_d->writeNotifier->setEnabled(false);
    m_d->port.reset();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_d->lostHandler) {
                m_d->lostHandler(this);
            }
        },
        Qt::QueuedConnection);
}
