#include "NetworkController.h"

#include "URLText.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtGlobal>
#include <cstring>

namespace {

constexpr int kStatusOK = 200;
constexpr int kStatusUnauthorized = 401;
constexpr int kStatusIncorrectParameters = 442;
constexpr int kStatusInternalServerError = 500;

// QNetworkReply reports HTTP error statuses as errors too (201-299 for 4xx, 401-499 for 5xx);
// only the network, proxy and protocol ranges mean that no complete reply arrived.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    const bool network = code >= QNetworkReply::ConnectionRefusedError && code < QNetworkReply::ContentAccessDenied;
    const bool protocol = code >= QNetworkReply::ProtocolUnknownError && code < QNetworkReply::InternalServerError;
    return network || protocol;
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

NetworkController& NetworkController::shared() {
    static NetworkController controller;
    return controller;
}

QNetworkAccessManager& NetworkController::session() {
    // Owned by the application object so that it goes away before Qt does.
    static QPointer<QNetworkAccessManager> manager;
    if (manager.isNull()) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}

QUrl NetworkController::composeURL(const QString& scheme, const QString& host, int port, const QString& path,
                                   const std::optional<QList<URLText::QueryItem>>& queryItems) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path, QUrl::DecodedMode);
    if (queryItems) {
        QByteArray query;
        for (const URLText::QueryItem& item : *queryItems) {
            if (!query.isEmpty()) {
                query += '&';
            }
            query += URLText::queryComponent(item.name);
            if (item.value) {
                query += '=' + URLText::queryComponent(*item.value);
            }
        }
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    if (!url.isValid() || url.isRelative()) {
        qFatal("Make this work");
    }
    return url;
}

QNetworkRequest NetworkController::buildURLRequest(const QUrl& url, const std::optional<HTTPHeaders>& headers) {
    QNetworkRequest request(url);
    request.setTransferTimeout(requestTimeoutMilliseconds);
    if (headers) {
        for (const auto& [name, value] : *headers) {
            const QByteArray nameBytes = name.toUtf8();
            const QByteArray valueBytes = value.toUtf8();
            if (!nameBytes.isEmpty() && isSafeHeaderText(nameBytes) && isSafeHeaderText(valueBytes)) {
                request.setRawHeader(nameBytes, valueBytes);
            }
        }
    }
    // Qt copies the header fields into a redirected request: credentials must not follow a
    // redirect to another host.
    if (request.hasRawHeader("Authorization")) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }
    return request;
}

void NetworkController::start(const QUrl& url, std::optional<HTTPMethod> method,
                              const std::optional<HTTPHeaders>& headers, const std::optional<QByteArray>& body,
                              std::function<void(const TaskResult&)> finished) {
    const QNetworkRequest request = buildURLRequest(url, headers);
    const QByteArray verb = method == HTTPMethod::post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
    QNetworkReply* reply =
        body ? session().sendCustomRequest(request, verb, *body) : session().sendCustomRequest(request, verb);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, finished = std::move(finished)] {
        reply->deleteLater();
        TaskResult result;
        if (!isTransportFailure(reply->error())) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                result.statusCode = status.toInt();
            }
            result.data = reply->readAll();
        }
        finished(result);
    });
}

QNetworkReply* NetworkController::postOnce(QNetworkRequest request, const QByteArray& body) {
    // A connection of its own: a kept-alive connection that the server has meanwhile closed is
    // never reused (that drop would otherwise end the request in an error too).
    request.setRawHeader("Connection", "close");
    // Streamed from the one-shot body rather than buffered by Qt, which could send it again.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto* data = new OneShotBody(body);
    QNetworkReply* reply = session().post(request, data);
    data->setParent(reply);
    return reply;
}

std::variant<QByteArray, NetworkError> NetworkController::mapTaskResult(const TaskResult& result) {
    if (result.statusCode) {
        switch (*result.statusCode) {
        case kStatusOK:
            break;
        case kStatusUnauthorized:
            return NetworkError::unauthorized;
        case kStatusIncorrectParameters:
            return NetworkError::incorrectParameters;
        case kStatusInternalServerError:
            return NetworkError::internalServerError;
        default:
            return NetworkError::unknown;
        }
    }
    if (!result.data) {
        return NetworkError::noDataReturned;
    }
    return *result.data;
}
