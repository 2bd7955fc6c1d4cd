#pragma once

#include "UrlHandOff.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;

/// Brings kelvaro:// URLs to the one running instance of the application. The first instance
/// listens on a local socket in the user's runtime folder; a later `kelvaro URL` hands its URL to
/// it and exits. Only connections of the same user are served, one URL per connection.
class UrlEventSource final : public QObject {
    Q_OBJECT

public:
    enum class HandOff {
        /// A running instance took the URL.
        Delivered,
        /// No instance is running: this process should start and handle the URL itself.
        NoRunningInstance,
        /// An instance is there but did not take the URL (too long, refused, no answer).
        Failed,
    };

    /// The longest URL accepted, in UTF-8 bytes.
    static constexpr qsizetype maximumUrlLength = static_cast<qsizetype>(UrlHandOff::maximumUrlLength);

    /// $XDG_RUNTIME_DIR/kelvaro.socket
    static QString socketPath();

    /// Hands `url` to a running instance. Needs no application object, so that it costs little.
    static HandOff tryHandOff(const QString& url, QString* error = nullptr);

    /// The URL among the program's arguments (the first one that starts with a scheme), if any.
    static std::optional<QString> urlFromArguments(const QStringList& arguments);

    explicit UrlEventSource(QObject* parent = nullptr);
    ~UrlEventSource() override;

    /// Starts serving the socket. Fails when another instance already serves it or the socket
    /// cannot be made; a socket left behind by an instance that ended is replaced.
    bool listen(QString* error = nullptr);

    /// Queues a URL as if it had arrived (the one this process was started with).
    void post(const QString& url);

    /// From now on URLs are emitted from the event loop as they come; those that came earlier go
    /// first, in order.
    void setLaunchFinished();

signals:
    /// One get-URL event: emitted once launching has finished, on the main thread.
    void urlReceived(const QString& url);

private:
    void acceptConnections();
    void serve(QLocalSocket* socket);
    void deliver(const QString& url);
    void emitPending();

    QLocalServer* m_server = nullptr;
    QList<QString> m_pending;
    bool m_launchFinished = false;
};
