#include "UrlEventSource.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr auto socketName = "kelvaro.socket";
constexpr char endOfUrl = '\n';
constexpr QByteArrayView acknowledgement = "OK\n";
// A client that has not sent its URL by then is dropped.
constexpr std::chrono::milliseconds clientDeadline{2000};
// How long `kelvaro URL` waits for the running instance to take the URL.
constexpr int handOffTimeoutMilliseconds = 2000;

/// The user id of the process at the other end of a connected local socket, if it can be told.
std::optional<uid_t> peerUserId(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof(credentials)) {
        return std::nullopt;
    }
    return credentials.uid;
}

bool isSameUser(int descriptor) {
    const std::optional<uid_t> peer = peerUserId(descriptor);
    return peer && *peer == getuid();
}

/// A file descriptor closed when it goes out of scope.
class Descriptor final {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

/// Waits until the descriptor is ready for `events` or the deadline passes.
bool waitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

QString systemError(const QString& prefix) {
    return prefix + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString UrlEventSource::socketPath() {
    return Paths::runtimeDirectory() + QLatin1Char('/') + QLatin1String(socketName);
}

std::optional<QString> UrlEventSource::urlFromArguments(const QStringList& arguments) {
    static const QRegularExpression urlWithScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        if (urlWithScheme.match(arguments.at(index)).hasMatch()) {
            return arguments.at(index);
        }
    }
    return std::nullopt;
}

UrlEventSource::HandOff UrlEventSource::tryHandOff(const QString& url, QString* error) {
    const auto fail = [error](HandOff result, const QString& message) {
        if (error) {
            *error = message;
        }
        return result;
    };
    QByteArray message = url.toUtf8();
    if (message.isEmpty() || message.size() > maximumUrlLength || message.contains(endOfUrl)) {
        return fail(HandOff::Failed, QStringLiteral("the address is empty, too long or spans several lines"));
    }
    message += endOfUrl;

    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    if (static_cast<size_t>(path.size()) >= sizeof(address.sun_path)) {
        return fail(HandOff::Failed, QStringLiteral("the socket path is too long: ") + socketPath());
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));

    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return fail(HandOff::Failed, systemError(QStringLiteral("cannot make a socket")));
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Nobody listens: no socket file, or one left behind by an instance that ended.
        if (errno == ENOENT || errno == ECONNREFUSED) {
            return fail(HandOff::NoRunningInstance, {});
        }
        return fail(HandOff::Failed, systemError(QStringLiteral("cannot reach the running instance")));
    }
    if (!isSameUser(socket.get())) {
        return fail(HandOff::Failed, QStringLiteral("the socket belongs to another user: ") + socketPath());
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(handOffTimeoutMilliseconds);
    qsizetype written = 0;
    while (written < message.size()) {
        if (!waitFor(socket.get(), POLLOUT, deadline)) {
            return fail(HandOff::Failed, QStringLiteral("the running instance does not answer"));
        }
        const ssize_t count = ::send(socket.get(), message.constData() + written,
                                     static_cast<size_t>(message.size() - written), MSG_NOSIGNAL);
        if (count < 0 && errno != EINTR) {
            return fail(HandOff::Failed, systemError(QStringLiteral("cannot send the address")));
        }
        written += count > 0 ? count : 0;
    }

    QByteArray answer;
    while (answer.size() < acknowledgement.size()) {
        if (!waitFor(socket.get(), POLLIN, deadline)) {
            return fail(HandOff::Failed, QStringLiteral("the running instance does not answer"));
        }
        char buffer[8];
        const ssize_t count = ::recv(socket.get(), buffer, sizeof(buffer), 0);
        if (count == 0 || (count < 0 && errno != EINTR)) {
            break;
        }
        answer.append(buffer, count > 0 ? count : 0);
    }
    if (answer != acknowledgement) {
        return fail(HandOff::Failed, QStringLiteral("the running instance refused the address"));
    }
    return HandOff::Delivered;
}

UrlEventSource::UrlEventSource(QObject* parent) : QObject(parent) {}

UrlEventSource::~UrlEventSource() = default;

bool UrlEventSource::listen(QString* error) {
    const QString path = socketPath();
    const auto fail = [error](const QString& message) {
        if (error) {
            *error = message;
        }
        return false;
    };
    if (m_server) {
        return fail(QStringLiteral("already listening"));
    }
    QDir().mkpath(Paths::runtimeDirectory());

    // A socket that answers belongs to a running instance and stays; one that does not was left
    // behind by an instance that ended.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(handOffTimeoutMilliseconds)) {
        probe.abort();
        return fail(QStringLiteral("another instance is listening on ") + path);
    }
    QLocalServer::removeServer(path);

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        const QString message = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return fail(message);
    }
    connect(m_server, &QLocalServer::newConnection, this, &UrlEventSource::acceptConnections);
    return true;
}

void UrlEventSource::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!isSameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void UrlEventSource::serve(QLocalSocket* socket) {
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    deadline->start(clientDeadline);

    struct Reading {
        QByteArray buffer;
        bool done = false;
    };
    auto reading = std::make_shared<Reading>();
    const auto readUrl = [this, socket, reading] {
        if (reading->done) {
            return;
        }
        reading->buffer.append(socket->readAll());
        const qsizetype end = reading->buffer.indexOf(endOfUrl);
        if (end < 0) {
            if (reading->buffer.size() > maximumUrlLength) {
                reading->done = true;
                socket->abort();
            }
            return;
        }
        // One URL per connection; whatever follows it is dropped with the connection.
        reading->done = true;
        const QByteArray line = reading->buffer.left(end);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString url = decoder.decode(line);
        if (line.isEmpty() || line.size() > maximumUrlLength || decoder.hasError()) {
            socket->abort();
            return;
        }
        socket->write(acknowledgement.data(), acknowledgement.size());
        socket->disconnectFromServer();
        deliver(url);
    };
    connect(socket, &QLocalSocket::readyRead, socket, readUrl);
    if (socket->bytesAvailable() > 0) {
        readUrl();
    }
}

void UrlEventSource::post(const QString& url) {
    deliver(url);
}

void UrlEventSource::deliver(const QString& url) {
    m_pending.append(url);
    if (m_launchFinished) {
        QMetaObject::invokeMethod(this, &UrlEventSource::emitPending, Qt::QueuedConnection);
    }
}

void UrlEventSource::setLaunchFinished() {
    m_launchFinished = true;
    QMetaObject::invokeMethod(this, &UrlEventSource::emitPending, Qt::QueuedConnection);
}

void UrlEventSource::emitPending() {
    // Each URL is one event, handled to its end before the next.
    while (!m_pending.isEmpty()) {
        emit urlReceived(m_pending.takeFirst());
    }
}
