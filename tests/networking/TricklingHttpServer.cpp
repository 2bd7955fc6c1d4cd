/*
 * Reads each connection's request head, answers once with a 200 head announcing kAnnouncedLength
 * bytes, then writes one blank per interval from a timer owned by the socket. A partial head is
 * kept on the socket as a dynamic property until the blank line ending it arrives; later reads on
 * an answered socket are discarded. Counters for requests, body bytes and open connections change
 * on the event loop and are read by tests.
 */
#include "tests/networking/TricklingHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

// Far more than any test waits for at one byte per interval, and within every size limit.
constexpr qint64 kAnnouncedLength = 100'000;
// Per-socket dynamic properties: the bytes of the head read so far, and whether the request has
// been answered.
const char* const kHeadProperty = "kelvaroHead";
const char* const kAnsweredProperty = "kelvaroAnswered";

} // namespace

TricklingHttpServer::TricklingHttpServer(std::chrono::milliseconds interval) : m_interval(interval) {
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_openConnections;
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                --m_openConnections;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (socket->property(kAnsweredProperty).toBool()) {
                    socket->readAll();
                    return;
                }
                const QByteArray head = socket->property(kHeadProperty).toByteArray() + socket->readAll();
                if (!head.contains("\r\n\r\n")) {
                    socket->setProperty(kHeadProperty, head);
                    return;
                }
                socket->setProperty(kAnsweredProperty, true);
                ++m_requests;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
                              QByteArray::number(kAnnouncedLength) + "\r\n\r\n");
                // Parented to the socket, so the timer is deleted with the socket after a
                // disconnect and the trickle stops there.
                auto* trickle = new QTimer(socket);
                connect(trickle, &QTimer::timeout, socket, [this, socket] {
                    if (socket->write(" ") == 1) {
                        ++m_bytesSent;
                    }
                });
                trickle->start(m_interval);
            });
        }
    });
}

QUrl TricklingHttpServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}
