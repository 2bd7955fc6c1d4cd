#pragma once

#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <chrono>

/// An HTTP server on 127.0.0.1 that answers every request at once with a status line and a body
/// of announced length, then sends that body one byte per interval, never finishing it in any
/// test's time: a server that keeps a client waiting without ever being silent for long. Runs on
/// the test's event loop.
class TricklingHttpServer final : public QObject {
public:
    explicit TricklingHttpServer(std::chrono::milliseconds interval);

    QUrl baseUrl() const;
    /// The requests received so far.
    int requests() const { return m_requests; }
    /// The bytes of bodies sent so far.
    qint64 bytesSent() const { return m_bytesSent; }
    /// The connections that the client still holds open.
    int openConnections() const { return m_openConnections; }

private:
    QTcpServer m_server;
    std::chrono::milliseconds m_interval;
    int m_requests = 0;
    qint64 m_bytesSent = 0;
    int m_openConnections = 0;
};
