#pragma once

#include "platform/keychain/SecretStore.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

/// What the program does over the network and with the desktop's keyring. It is implemented on Qt
/// Network and libsecret in the network module, which the application loads when it first needs it
/// (see NetworkModule), so that start-up loads neither them nor the many libraries they bring in.
/// Every call is made on the main thread and returns at once; its completion is called exactly
/// once, later, on the main thread.
class NetworkServices {
public:
    /// The most redirects any request follows; one more ends it. (Qt's own limit of 50 would let a
    /// server that redirects to itself have the same request, credentials and all, sent again and
    /// again.)
    static constexpr int maximumRedirects = 5;

    /// What a request delivered: the HTTP status when there was an HTTP reply, and its body when a
    /// reply arrived. A request that failed on the way (no connection, a broken one, a time-out, one
    /// redirect too many) has neither.
    struct Reply {
        std::optional<int> statusCode;
        std::optional<QByteArray> data;
        /// The request ended because the server redirected it more than maximumRedirects times.
        bool tooManyRedirects = false;
    };

    /// A document to fetch with GET (see fetch()).
    struct Fetch {
        QUrl url;
        /// Time after which a transfer that receives nothing is given up.
        int timeoutMilliseconds = 30'000;
        /// The largest body taken; a larger one ends the transfer as soon as it is announced or
        /// has arrived.
        qint64 maximumSize = 0;
        /// How much of the body may wait, received but not yet taken.
        qint64 readAheadSize = 64 * 1024;
        /// Whether a redirect to this address is followed; one that is not ends the transfer.
        std::function<bool(const QUrl&)> allowRedirect;
    };

    /// How a fetch ended.
    struct Fetched {
        enum class Outcome {
            /// The whole body arrived (whatever the HTTP status says).
            Completed,
            /// The server redirected to an address that `allowRedirect` refused.
            RedirectRefused,
            /// The server redirected more than maximumRedirects times.
            TooManyRedirects,
            /// The body was larger than `maximumSize`.
            TooLarge,
            /// No answer in time.
            TimedOut,
            /// The server's identity could not be verified (TLS).
            UnverifiedServer,
            HostNotFound,
            /// Refused, dropped, or no network.
            Unreachable,
            /// Any other failure, told in `errorText` (an HTTP error status among them).
            Failed,
        };
        Outcome outcome = Outcome::Failed;
        /// The HTTP status; 0 when no reply arrived.
        int statusCode = 0;
        QByteArray data;
        QString errorText;
    };

    virtual ~NetworkServices() = default;

    /// Sends one request to `url` with the given method, header fields (set in this order, lines
    /// with a line break or NUL left out, no others added) and body. A request that carries
    /// "Authorization" follows redirects only within its own origin (scheme, host and port): the
    /// credentials never reach another host. Like every request, it follows at most
    /// maximumRedirects redirects.
    virtual void send(const QUrl& url, const QByteArray& method, const QList<QPair<QString, QString>>& headers,
                      const std::optional<QByteArray>& body, int timeoutMilliseconds,
                      std::function<void(const Reply&)> done) = 0;

    /// POSTs `body` so that it reaches the server at most once. (Qt sends a request again on its
    /// own when the server drops the connection before answering; for a webhook that would post
    /// the message twice.) The request goes on a connection of its own, closed after the reply,
    /// and when that connection is dropped the request fails rather than being sent again. The
    /// reply has its body only when it arrived whole and with a success status.
    virtual void postOnce(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                          int timeoutMilliseconds, std::function<void(const Reply&)> done) = 0;

    /// Fetches a document. While `context` exists; once it is destroyed the transfer is abandoned
    /// and `done` is not called.
    virtual void fetch(const Fetch& request, QObject* context, std::function<void(const Fetched&)> done) = 0;

    /// The desktop's Secret Service (GNOME Keyring, KWallet).
    virtual SecretStore& secretStore() = 0;
};
