#include "UrlEventSource.h"

#include "Paths.h"
#include "UrlHandOff.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QStringDecoder>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

namespace {

// A client that has not sent its URL by then is dropped.
constexpr std::chrono::milliseconds clientDeadline{2000};
// How long a new instance waits to learn whether another one serves the socket.
constexpr int probeTimeoutMilliseconds = 2000;

/// Reads exactly what the client side writes.
constexpr char endOfUrl = UrlHandOff::endOfUrl;
const QByteArray acknowledgement(UrlHandOff::acknowledgement);

} // namespace

QString UrlEventSource::socketPath() {
    return Paths::runtimeDirectory() + QLatin1Char('/') + QLatin1String(UrlHandOff::socketName);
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
    std::string reason;
    const UrlHandOff::Result result =
        UrlHandOff::handOff(QFile::encodeName(socketPath()).toStdString(), url.toUtf8().toStdString(), &reason);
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
    if (probe.waitForConnected(probeTimeoutMilliseconds)) {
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
        if (!UrlHandOff::peerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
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
