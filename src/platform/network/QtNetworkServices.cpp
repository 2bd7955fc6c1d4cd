#include "platform/network/QtNetworkServices.h"

#include "platform/foundation/ApplicationShared.h"
#include "platform/keychain/SecretServiceStore.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QtGlobal>
#include <cstring>
#include <memory>

namespace {

// QNetworkReply reports HTTP error statuses as errors too (201-299 for 4xx, 401-499 for 5xx);
// only the network, proxy and protocol ranges mean that no complete reply arrived.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    const bool network = code >= QNetworkReply::ConnectionRefusedError && code < QNetworkReply::ContentAccessDenied;
    const bool protocol = code >= QNetworkReply::ProtocolUnknownError && code < QNetworkReply::InternalServerError;
    return network || protocol;
}

NetworkServices::Fetched::Outcome outcomeOf(QNetworkReply::NetworkError error) {
    using Outcome = NetworkServices::Fetched::Outcome;
    switch (error) {
    case QNetworkReply::NoError:
        return Outcome::Completed;
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return Outcome::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return Outcome::UnverifiedServer;
    case QNetworkReply::HostNotFoundError:
        return Outcome::HostNotFound;
    case QNetworkReply::TooManyRedirectsError:
        return Outcome::TooManyRedirects;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return Outcome::Unreachable;
    default:
        return Outcome::Failed;
    }
}

// A line break or NUL inside a header field would end the field early and let the rest of the
// text be read as further fields (or as the body).
bool isSafeHeaderText(const QByteArray& text) {
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

// A request body that can be read only once. Qt rewinds the body to send a request again; this
// one cannot be rewound, so Qt ends the reply with ContentReSendError instead.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }
    qint64 bytesAvailable() const override { return (m_data.size() - m_position) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 count = qMin(maxSize, m_data.size() - m_position);
        std::memcpy(data, m_data.constData() + m_position, static_cast<std::size_t>(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

} // namespace

/// The module's entry point, which the application looks up when it has loaded the module.
extern "C" __attribute__((visibility("default"))) NetworkServices* kelvaro_network_services() {
    return &QtNetworkServices::shared();
}

/// Called on the thread that loaded the module, before the services are used: loads Qt's TLS
/// plugin and OpenSSL, which the first https request would otherwise load on the main thread.
extern "C" __attribute__((visibility("default"))) void kelvaro_network_services_prepare() {
    QSslSocket::supportsSsl();
}

QtNetworkServices& QtNetworkServices::shared() {
    static QtNetworkServices services;
    return services;
}

QNetworkAccessManager& QtNetworkServices::session() {
    // Deleted by the application object as it goes, before Qt does.
    return ApplicationShared<QNetworkAccessManager>::instance([] { return new QNetworkAccessManager; });
}

void QtNetworkServices::send(const QUrl& url, const QByteArray& method, const QList<QPair<QString, QString>>& headers,
                             const std::optional<QByteArray>& body, int timeoutMilliseconds,
                             std::function<void(const Reply&)> done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    for (const auto& [name, value] : headers) {
        const QByteArray nameBytes = name.toUtf8();
        const QByteArray valueBytes = value.toUtf8();
        if (!nameBytes.isEmpty() && isSafeHeaderText(nameBytes) && isSafeHeaderText(valueBytes)) {
            request.setRawHeader(nameBytes, valueBytes);
        }
    }
    // Qt copies the header fields into a redirected request: credentials must not follow a
    // redirect to another host.
    if (request.hasRawHeader("Authorization")) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    QNetworkReply* reply =
        body ? session().sendCustomRequest(request, method, *body) : session().sendCustomRequest(request, method);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        Reply result;
        if (!isTransportFailure(reply->error())) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                result.statusCode = status.toInt();
            }
            result.data = reply->readAll();
        }
        result.tooManyRedirects = reply->error() == QNetworkReply::TooManyRedirectsError;
        done(result);
    });
}

void QtNetworkServices::postOnce(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                                 int timeoutMilliseconds, std::function<void(const Reply&)> done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMilliseconds);
    request.setMaximumRedirectsAllowed(maximumRedirects);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // A connection of its own: a kept-alive connection that the server has meanwhile closed is
    // never reused (that drop would otherwise end the request in an error too).
    request.setRawHeader("Connection", "close");
    // Streamed from the one-shot body rather than buffered by Qt, which could send it again.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto* data = new OneShotBody(body);
    QNetworkReply* reply = session().post(request, data);
    data->setParent(reply);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        Reply result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            result.statusCode = status.toInt();
        }
        if (reply->error() == QNetworkReply::NoError) {
            result.data = reply->readAll();
        }
        result.tooManyRedirects = reply->error() == QNetworkReply::TooManyRedirectsError;
        done(result);
    });
}

void QtNetworkServices::fetch(const Fetch& fetch, QObject* context, std::function<void(const Fetched&)> done) {
    fetchFrom(fetch, fetch.url, 0, context, std::move(done));
}

void QtNetworkServices::fetchFrom(const Fetch& fetch, const QUrl& url, int redirects, QObject* context,
                                  std::function<void(const Fetched&)> done) {
    QNetworkRequest request(url);
    request.setTransferTimeout(fetch.timeoutMilliseconds);
    // Redirects are followed here, one request each, after the caller's rule has allowed them and
    // while there are not too many. (Qt's own following of redirects that a caller verifies sends
    // some requests twice and stops one redirect early with the redirect as the reply.)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = session().get(request);
    // What the network side reads ahead stays small too, however the server cuts the body into pieces.
    reply->setReadBufferSize(fetch.readAheadSize);

    struct Transfer {
        QByteArray data;
        bool tooLarge = false;
    };
    auto transfer = std::make_shared<Transfer>();
    const qint64 maximumSize = fetch.maximumSize;
    // The body is taken as it arrives, and the transfer ends as soon as it is too large.
    const auto take = [reply, transfer, maximumSize] {
        if (transfer->tooLarge) {
            return;
        }
        if (transfer->data.size() + reply->bytesAvailable() > maximumSize) {
            transfer->tooLarge = true;
            transfer->data.clear();
            reply->abort();
            return;
        }
        transfer->data += reply->readAll();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, maximumSize] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumSize) {
            transfer->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [reply, transfer, take, fetch, redirects, context, done = std::move(done)]() mutable {
                         reply->deleteLater();
                         Fetched result;
                         result.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
                         if (!transfer->tooLarge && reply->error() == QNetworkReply::NoError && location.isValid()) {
                             const QUrl target = reply->url().resolved(location.toUrl());
                             if (redirects == maximumRedirects) {
                                 result.outcome = Fetched::Outcome::TooManyRedirects;
                             } else if (fetch.allowRedirect && fetch.allowRedirect(target)) {
                                 fetchFrom(fetch, target, redirects + 1, context, std::move(done));
                                 return;
                             } else {
                                 result.outcome = Fetched::Outcome::RedirectRefused;
                             }
                             done(result);
                             return;
                         }
                         if (!transfer->tooLarge && reply->error() == QNetworkReply::NoError) {
                             take();
                         }
                         if (transfer->tooLarge) {
                             result.outcome = Fetched::Outcome::TooLarge;
                         } else {
                             result.outcome = outcomeOf(reply->error());
                             result.errorText = reply->errorString();
                             result.data = std::exchange(transfer->data, {});
                         }
                         done(result);
                     });
    // Whoever asked for the document is gone: nobody is told, and the transfer stops. Only the
    // connections to the context go: the reply's own ones carry the abort to the connection,
    // which is closed then (a server still sending would otherwise keep it).
    QObject::connect(context, &QObject::destroyed, reply, [reply, context] {
        QObject::disconnect(reply, nullptr, context, nullptr);
        reply->abort();
        reply->deleteLater();
    });
}

SecretStore& QtNetworkServices::secretStore() {
    static SecretServiceStore store;
    return store;
}
