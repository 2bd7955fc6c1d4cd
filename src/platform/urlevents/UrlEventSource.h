#pragma once

#include "platform/urlevents/UrlHandOff.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;
class QTimer;

/// Brings kelvaro:// URLs and reopen requests to the one running instance of the application.
/// The instance listens on a local socket in the user's runtime folder; a later `kelvaro` hands
/// its request to it and exits. Only connections of the same user are served, one request per
/// connection, each acknowledged as soon as it is accepted and carried out afterwards, and only
/// when the acknowledgement could be handed to the sender. Once the application quits, no request
/// is acknowledged any more, and every one acknowledged before is carried out before it ends.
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

    /// kelvaro.socket in the user's runtime folder (the instance lock's folder); empty when there
    /// is no usable runtime folder.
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

    /// From now on requests are emitted from the event loop as they come; those that came earlier
    /// go first, in order.
    void setLaunchFinished();

    /// The application quits: every request that arrives from now on is refused as such, every
    /// one accepted before is emitted now, in order (launched or not), and the socket goes.
    /// For the end of the run, when the event loop no longer turns.
    void finish();

    /// How long an accepted connection may take to send its request before it is dropped.
    void setClientDeadline(std::chrono::milliseconds deadline) { m_clientDeadline = deadline; }

signals:
    /// One get-URL event: emitted once launching has finished, on the main thread.
    void urlReceived(const QString& url);
    /// The user started the application again: emitted once launching has finished.
    void reopenRequested();

private:
    class Client;

    void acceptConnections();
    void serve(Client* client);
    void deliver(const std::optional<QString>& url);
    void emitPending();
    void refuseWaitingRequests();
    void stopListening();

    int m_listener = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_acceptPause = nullptr;
    QString m_path;
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    /// Requests not yet emitted, in order of arrival; none stands for a reopen request.
    QList<std::optional<QString>> m_pending;
    bool m_launchFinished = false;
    bool m_quitting = false;
    std::chrono::milliseconds m_clientDeadline;
};
