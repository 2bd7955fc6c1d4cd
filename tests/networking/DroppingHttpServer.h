#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QUrl>
#include <functional>

class QTcpSocket;

/// An HTTP server on 127.0.0.1 that drops connections on purpose, for tests of what a client
/// does when a connection dies: it counts every complete request it received and, per request,
/// answers it (keeping the connection alive), answers it and then closes the connection, or closes
/// the connection without answering although it has read the whole request. Runs on the test's
/// event loop.
class DroppingHttpServer final : public QObject {
public:
    enum class Action { Answer, AnswerThenClose, DropWithoutAnswer };

    DroppingHttpServer();

    /// What to do with the n-th request (from 1, counted over all connections); Answer when unset.
    void setPlan(std::function<Action(int)> plan) { m_plan = std::move(plan); }

    QUrl baseUrl() const;
    /// The complete requests received so far, each as its request line ("POST /hook HTTP/1.1").
    const QList<QByteArray>& requests() const { return m_requests; }
    /// Connections accepted so far.
    int connections() const { return m_connections; }

private:
    void readFrom(QTcpSocket* socket);

    QTcpServer m_server;
    std::function<Action(int)> m_plan;
    QList<QByteArray> m_requests;
    int m_connections = 0;
};
