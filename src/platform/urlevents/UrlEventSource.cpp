// The accept loop is by hand beside QLocalServer: after one failed accept (out of descriptors, say)
// QLocalServer closes itself and removes its socket file, and its close removes whatever file has the
// name by then. Here accepting rests a moment and goes on, only our own socket file (same device and
// inode) is removed, and the peer's user is checked on the bare descriptor before anything is read.
#include "platform/urlevents/UrlEventSource.h"

#include "platform/foundation/UniqueFd.h"
#include "platform/urlevents/InstanceLock.h"
#include "platform/urlevents/UrlHandOff.h"

#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// A client that has not sent its request by then is dropped.
constexpr std::chrono::milliseconds defaultClientDeadline{2000};
// At quit, how long a connection that has not sent its whole request yet may take to do so, to be
// told that the application is quitting rather than be dropped without a word.
constexpr std::chrono::milliseconds quitGrace{250};
// How long accepting rests after a failure such as running out of descriptors: long enough not
// to spin on a connection that stays queued, short enough that the sender does not give up.
constexpr std::chrono::milliseconds acceptPause{100};

/// Reads exactly what the client side writes.
constexpr char endOfUrl = UrlHandOff::endOfUrl;
const QByteArray acknowledgement(UrlHandOff::acknowledgement);
const QByteArray quittingAnswer(UrlHandOff::quittingAnswer);
const QByteArray reopenRequest(UrlHandOff::reopenRequest);

/// A socket address for `path`, or none when the path does not fit.
std::optional<sockaddr_un> addressFor(const QByteArray& path) {
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

/// Whether a process listens on the socket at `address`. A local connect does not wait: it is
/// taken into the listener's queue at once, refused, or (queue full) would block.
bool someoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        return false;
    }
    const bool listening = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
                           errno == EAGAIN || errno == EWOULDBLOCK;
    ::close(probe);
    return listening;
}

/// Writes an answer straight to the connection. It fails when the sender has closed its end or
/// shut it for reading (UrlHandOff::send does that when it gives up).
bool sendAnswer(int descriptor, const QByteArray& answer) {
    const ssize_t count = Posix::retryOnInterrupt([descriptor, &answer] {
        return ::send(descriptor, answer.constData(), static_cast<std::size_t>(answer.size()), MSG_NOSIGNAL);
    });
    // A few bytes on a fresh connection go whole or not at all.
    return count == answer.size();
}

QString systemError(const QString& prefix) {
    return prefix + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

/// One accepted connection: the descriptor, read as data arrives, and closed when it goes.
class UrlEventSource::Client final : public QObject {
public:
    Client(int descriptor, QObject* parent)
        : QObject(parent), m_descriptor(descriptor), m_notifier(descriptor, QSocketNotifier::Read, this) {}

    int descriptor() const { return m_descriptor.get(); }
    QSocketNotifier& notifier() { return m_notifier; }
    /// What the sender has sent so far.
    QByteArray& buffer() { return m_buffer; }
    /// False once the connection is done with (answered or dropped).
    bool isOpen() const { return m_open; }
    /// Reads what has arrived onto `buffer`, at most to `limit` bytes in all; false once the sender
    /// has closed its end or the connection failed.
    bool readAvailable(QByteArray& buffer, qsizetype limit) {
        char chunk[4096];
        while (buffer.size() <= limit) {
            const ssize_t count =
                Posix::retryOnInterrupt([&] { return ::recv(m_descriptor.get(), chunk, sizeof chunk, 0); });
            if (count <= 0) {
                return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            }
            buffer.append(chunk, count);
        }
        return true;
    }
    /// Stops reading and lets the connection go once control is back in the event loop.
    void close() {
        m_open = false;
        m_notifier.setEnabled(false);
        deleteLater();
    }

private:
    // Declared first, so that the notifier goes before the descriptor is closed.
    UniqueFd m_descriptor;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
    bool m_open = true;
};

QString UrlEventSource::socketPath() {
    const std::optional<std::string> folder = InstanceLock::runtimeFolder();
    if (!folder) {
        return {};
    }
    return QFile::decodeName(QByteArray::fromStdString(*folder + "/" + UrlHandOff::socketName));
}

std::optional<QString> UrlEventSource::urlFromArguments(const QStringList& arguments) {
    std::vector<std::string> plain;
    plain.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& argument : arguments) {
        plain.push_back(argument.toStdString());
    }
    if (const std::optional<std::string> url = UrlHandOff::urlFromArguments(plain)) {
        return QString::fromStdString(*url);
    }
    return std::nullopt;
}

UrlEventSource::HandOff UrlEventSource::tryHandOff(const QString& url, QString* error) {
    const QString path = socketPath();
    if (path.isEmpty()) {
        if (error) {
            *error = QStringLiteral("there is no usable runtime folder");
        }
        return HandOff::Failed;
    }
    std::string reason;
    const UrlHandOff::Result result =
        UrlHandOff::handOff(QFile::encodeName(path).toStdString(), url.toUtf8().toStdString(), &reason);
    if (error) {
        *error = QString::fromStdString(reason);
    }
    switch (result) {
    case UrlHandOff::Result::Delivered:
        return HandOff::Delivered;
    case UrlHandOff::Result::NoRunningInstance:
        return HandOff::NoRunningInstance;
    case UrlHandOff::Result::Failed:
        break;
    }
    return HandOff::Failed;
}

UrlEventSource::UrlEventSource(QObject* parent) : QObject(parent), m_clientDeadline(defaultClientDeadline) {}

UrlEventSource::~UrlEventSource() {
    stopListening();
}

bool UrlEventSource::listen(QString* error) {
    const auto fail = [error](const QString& message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    if (m_listener >= 0) {
        return fail(QStringLiteral("already listening"));
    }
    const QString path = socketPath();
    const QByteArray encodedPath = QFile::encodeName(path);
    const std::optional<sockaddr_un> address = addressFor(encodedPath);
    if (!address) {
        return fail(path.isEmpty() ? QStringLiteral("there is no usable runtime folder")
                                   : QStringLiteral("the socket path is too long: ") + path);
    }

    // A socket that answers belongs to a running instance and stays; one that does not was left
    // behind by an instance that ended. Anything else in its place is not ours to remove.
    if (someoneListens(*address)) {
        return fail(QStringLiteral("another instance is listening on ") + path);
    }
    struct stat status {};
    if (::lstat(encodedPath.constData(), &status) == 0) {
        if (!S_ISSOCK(status.st_mode)) {
            return fail(path + QStringLiteral(" is taken by ") +
                        QString::fromStdString(UrlHandOff::fileKind(status.st_mode)) +
                        QStringLiteral(", not a socket; it is left as it is"));
        }
        ::unlink(encodedPath.constData());
    }

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        return fail(systemError(QStringLiteral("cannot make a socket")));
    }
    // The runtime folder is the user's alone; the socket file is too.
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0 ||
        ::chmod(encodedPath.constData(), 0600) != 0 || ::listen(listener, SOMAXCONN) != 0 ||
        ::stat(encodedPath.constData(), &status) != 0) {
        const QString message = systemError(QStringLiteral("cannot listen on ") + path);
        ::close(listener);
        return fail(message);
    }
    m_listener = listener;
    m_path = path;
    m_socketDevice = status.st_dev;
    m_socketInode = status.st_ino;

    m_notifier = new QSocketNotifier(listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UrlEventSource::acceptConnections);
    m_acceptPause = new QTimer(this);
    m_acceptPause->setSingleShot(true);
    m_acceptPause->setInterval(acceptPause);
    connect(m_acceptPause, &QTimer::timeout, m_notifier, [this] { m_notifier->setEnabled(true); });
    return true;
}

void UrlEventSource::stopListening() {
    if (m_listener < 0) {
        return;
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_listener);
    m_listener = -1;
    // Only our own socket file goes: another may have taken the name since.
    const QByteArray encodedPath = QFile::encodeName(m_path);
    struct stat status {};
    if (::lstat(encodedPath.constData(), &status) == 0 && status.st_dev == m_socketDevice &&
        status.st_ino == m_socketInode) {
        ::unlink(encodedPath.constData());
    }
}

void UrlEventSource::acceptConnections() {
    for (;;) {
        const int descriptor = Posix::retryOnInterrupt(
            [this] { return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); });
        if (descriptor < 0) {
            if (errno == ECONNABORTED) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return;
            }
            // Out of descriptors or memory, or another passing failure: the connection stays
            // queued and the socket keeps serving. The notifier would report the same connection
            // again at once, so it rests for a moment.
            m_notifier->setEnabled(false);
            m_acceptPause->start();
            return;
        }
        if (!UrlHandOff::peerIsSameUser(descriptor)) {
            ::close(descriptor);
            continue;
        }
        serve(new Client(descriptor, this));
    }
}

void UrlEventSource::serve(Client* client) {
    auto* deadline = new QTimer(client);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, client, &Client::close);
    deadline->start(m_clientDeadline);

    const auto readRequest = [this, client] {
        QByteArray& buffer = client->buffer();
        const bool open = client->readAvailable(buffer, maximumUrlLength);
        const qsizetype end = buffer.indexOf(endOfUrl);
        if (end < 0) {
            if (!open || buffer.size() > maximumUrlLength) {
                client->close();
            }
            return;
        }
        // One request per connection; whatever follows it is dropped with the connection.
        client->close();
        if (m_quitting) {
            sendAnswer(client->descriptor(), quittingAnswer);
            return;
        }
        const QByteArray line = buffer.left(end);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString url = decoder.decode(line);
        if (line.isEmpty() || line.size() > maximumUrlLength || decoder.hasError()) {
            return;
        }
        // Accepted: say so now, before the request is carried out, however long that takes. Only a
        // request whose acknowledgement reached its sender is carried out: a sender that has gone,
        // or gave up waiting while the connection was queued, has reported it as failed, and the
        // write then fails.
        if (sendAnswer(client->descriptor(), acknowledgement)) {
            deliver(line == reopenRequest ? std::nullopt : std::optional<QString>(url));
        }
    };
    connect(&client->notifier(), &QSocketNotifier::activated, client, readRequest);
}

void UrlEventSource::post(const QString& url) {
    deliver(url);
}

void UrlEventSource::deliver(const std::optional<QString>& url) {
    m_pending.append(url);
    if (m_launchFinished) {
        QMetaObject::invokeMethod(this, &UrlEventSource::emitPending, Qt::QueuedConnection);
    }
}

void UrlEventSource::setLaunchFinished() {
    m_launchFinished = true;
    QMetaObject::invokeMethod(this, &UrlEventSource::emitPending, Qt::QueuedConnection);
}

void UrlEventSource::finish() {
    m_quitting = true;
    refuseWaitingRequests();
    emitPending();
    // Those that came while the accepted ones were carried out.
    refuseWaitingRequests();
    stopListening();
}

void UrlEventSource::refuseWaitingRequests() {
    // The connections queued on the socket join those already accepted and still sending.
    while (m_listener >= 0) {
        const int descriptor = Posix::retryOnInterrupt(
            [this] { return ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); });
        if (descriptor < 0) {
            if (errno == ECONNABORTED) {
                continue;
            }
            break;
        }
        if (!UrlHandOff::peerIsSameUser(descriptor)) {
            ::close(descriptor);
            continue;
        }
        new Client(descriptor, this);
    }
    std::vector<Client*> waiting;
    for (QObject* child : children()) {
        if (auto* client = dynamic_cast<Client*>(child); client != nullptr && client->isOpen()) {
            waiting.push_back(client);
        }
    }

    // Each whole request is told that the application is quitting; a sender that is still
    // writing gets a moment to finish.
    const auto deadline = std::chrono::steady_clock::now() + quitGrace;
    for (;;) {
        for (auto client = waiting.begin(); client != waiting.end();) {
            const bool open = (*client)->readAvailable((*client)->buffer(), maximumUrlLength);
            if ((*client)->buffer().contains(endOfUrl)) {
                sendAnswer((*client)->descriptor(), quittingAnswer);
            } else if (open && (*client)->buffer().size() <= maximumUrlLength) {
                ++client;
                continue;
            }
            delete *client;
            client = waiting.erase(client);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (waiting.empty() || left.count() <= 0) {
            break;
        }
        std::vector<pollfd> entries;
        for (Client* client : waiting) {
            entries.push_back(pollfd{client->descriptor(), POLLIN, 0});
        }
        if (::poll(entries.data(), entries.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
    }
    qDeleteAll(waiting);
}

void UrlEventSource::emitPending() {
    // Each request is one event, handled to its end before the next.
    while (!m_pending.isEmpty()) {
        const std::optional<QString> url = m_pending.takeFirst();
        if (url) {
            emit urlReceived(*url);
        } else {
            emit reopenRequested();
        }
    }
}
