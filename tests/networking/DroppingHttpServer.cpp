/*
 * Gathers each accepted socket's bytes in a dynamic property on the socket and splits them into
 * complete requests by the end of the head and Content-Length. Each request is recorded by its
 * request line, then answered, answered and closed, or dropped, as the plan says for its number
 * across all connections.
 */
#include "tests/networking/DroppingHttpServer.h"

#include <QTcpSocket>

namespace {

// The dynamic property under which an incomplete request's bytes wait for the next readyRead.
const char* const kBufferProperty = "kelvaroBuffer";

// The length of the first complete request in `buffer` (head and body), or 0 when it is not yet
// all there.
qsizetype completeRequestLength(const QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return 0;
    }
    qsizetype bodyLength = 0;
    // Header names match without case, and a later Content-Length overrides an earlier one.
    // Without one the body is taken as empty, and a value that does not parse also gives 0.
    for (const QByteArray& line : buffer.left(headEnd).split('\n')) {
        const QByteArray field = line.trimmed();
        if (field.toLower().startsWith("content-length:")) {
            // sizeof counts the terminating NUL, hence the -1, which leaves the 15 characters of
            // the name and colon.
            bodyLength = field.mid(static_cast<qsizetype>(sizeof("content-length:")) - 1).trimmed().toLongLong();
        }
    }
    // For a head ending at index 40, the body starts at 44, after the four bytes of the blank
    // line.
    const qsizetype total = headEnd + 4 + bodyLength;
    return buffer.size() >= total ? total : 0;
}

} // namespace

DroppingHttpServer::DroppingHttpServer() {
    // No port is given, so the system picks a free one, which baseUrl reads back.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            // Parented to the server, so sockets still open are deleted with it.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl DroppingHttpServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void DroppingHttpServer::readFrom(QTcpSocket* socket) {
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    // Several requests can arrive in one read, so complete ones are taken off the front in turn.
    while (const qsizetype length = completeRequestLength(buffer)) {
        m_requests.append(buffer.left(buffer.indexOf("\r\n")));
        buffer.remove(0, length);
        const Action action = m_plan ? m_plan(static_cast<int>(m_requests.size())) : Action::Answer;
        if (action == Action::DropWithoutAnswer) {
            socket->disconnectFromHost();
            // Returning here discards any bytes after this request, since the connection is
            // closing.
            return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok");
        if (action == Action::AnswerThenClose) {
            socket->disconnectFromHost();
            return;
        }
    }
    socket->setProperty(kBufferProperty, buffer);
}
