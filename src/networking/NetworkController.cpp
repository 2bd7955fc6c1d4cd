/*
 * Sends HTTP requests through the network module once it has loaded, and turns each reply into a
 * status-and-body pair; mapTaskResult then maps that pair to the body or to an error. composeURL
 * builds and checks the address before anything is sent. start and postOnce wrap the caller's
 * completion: when the module is absent they call it with an empty result, otherwise they pass it
 * the converted reply. taskResult also logs each reply that was given up because of too many
 * redirects.
 */
#include "networking/NetworkController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/URLText.h"
#include "platform/network/NetworkModule.h"

#include <utility>

namespace {

// These are the statuses that mapTaskResult names; any other code maps to NetworkError::unknown.
constexpr int kStatusOK = 200;
constexpr int kStatusUnauthorized = 401;
constexpr int kStatusIncorrectParameters = 442;
constexpr int kStatusInternalServerError = 500;

NetworkController::TaskResult taskResult(const NetworkServices::Reply& reply) {
    // The address is left out, as from every line: it may carry a key.
    if (reply.tooManyRedirects) {
        Log::systemLog(QStringLiteral("An HTTP request was given up: the server redirected it more than %1 times.")
                           .arg(NetworkServices::maximumRedirects));
    }
    // The status and the body pass through unchanged, and either may be absent.
    return {reply.statusCode, reply.data};
}

} // namespace

NetworkController& NetworkController::shared() {
    static NetworkController controller;
    return controller;
}

QUrl NetworkController::composeURL(const QString& scheme, const QString& host, int port, const QString& path,
                                   const std::optional<QList<URLText::QueryItem>>& queryItems) {
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    // The path is taken as plain text, so a "%" in it is encoded rather than read as an escape.
    url.setPath(path, QUrl::DecodedMode);
    if (queryItems) {
        QByteArray query;
        for (const URLText::QueryItem& item : *queryItems) {
            if (!query.isEmpty()) {
                query += '&';
            }
            // Each name and value is percent-encoded, so the name "a b" with the value "x&y"
            // becomes a%20b=x%26y; an item without a value is just its name.
            query += URLText::queryComponent(item.name);
            if (item.value) {
                query += '=' + URLText::queryComponent(*item.value);
            }
        }
        // StrictMode rejects malformed input rather than repairing it, and the validity check
        // below then catches it.
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    if (!url.isValid() || url.isRelative()) {
        qFatal("Make this work");
    }
    return url;
}

void NetworkController::start(const QUrl& url, std::optional<HTTPMethod> method,
                              const std::optional<HTTPHeaders>& headers, const std::optional<QByteArray>& body,
                              std::function<void(const TaskResult&)> finished) {
    // A missing method sends GET, the same as HTTPMethod::get.
    const QByteArray verb = method == HTTPMethod::post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
    NetworkModule::whenLoaded([url, verb, headers = headers.value_or(HTTPHeaders()), body,
                               finished = std::move(finished)](NetworkServices* services) mutable {
        // Without a loaded network module the request is never sent, and the empty result later
        // maps to noDataReturned.
        if (services == nullptr) {
            finished(TaskResult());
            return;
        }
        services->send(
            url, verb, headers, body, requestTimeoutMilliseconds,
            [finished = std::move(finished)](const NetworkServices::Reply& reply) { finished(taskResult(reply)); });
    });
}

void NetworkController::postOnce(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                                 std::function<void(const TaskResult&)> completion) {
    NetworkModule::whenLoaded(
        [url, contentType, body, completion = std::move(completion)](NetworkServices* services) mutable {
            if (services == nullptr) {
                completion(TaskResult());
                return;
            }
            services->postOnce(url, contentType, body, requestTimeoutMilliseconds,
                               [completion = std::move(completion)](const NetworkServices::Reply& reply) {
                                   completion(taskResult(reply));
                               });
        });
}

std::variant<QByteArray, NetworkError> NetworkController::mapTaskResult(const TaskResult& result) {
    // A transport failure has no status code, so it skips straight to the body check.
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
    // For example, a 200 reply with no body ends here as noDataReturned.
    if (!result.data) {
        return NetworkError::noDataReturned;
    }
    return *result.data;
}
