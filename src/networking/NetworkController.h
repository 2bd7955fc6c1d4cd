#pragma once

#include "networking/NetworkError.h"
#include "networking/NetworkResponse.h"
#include "platform/foundation/URLText.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

/// Header fields, set in this order.
using HTTPHeaders = QList<QPair<QString, QString>>;

/// The small HTTP and JSON client: builds one request from an address's parts, sends it through the
/// network module (see NetworkModule), maps the reply's status code to a `NetworkError` and decodes
/// the JSON reply into the record the caller names. Requests are started and completed on the main
/// thread; the completion only maps and decodes, it never blocks.
///
/// A record type is decodable when nlohmann::json can convert to it (`from_json`); a decoding that
/// throws a JSON error means the data does not decode.
class NetworkController final {
public:
    enum class HTTPMethod { get, post };

    /// What a finished request delivered: the HTTP status when there was an HTTP reply, and its
    /// body when a reply arrived. A transport failure has neither.
    struct TaskResult {
        std::optional<int> statusCode;
        std::optional<QByteArray> data;
    };

    /// Time after which a request that receives nothing is given up.
    static constexpr int requestTimeoutMilliseconds = 60'000;

    static NetworkController& shared();

    /// Sends one request and returns at once; `completion` is called exactly once, later, on the
    /// main thread. `port` -1 means the scheme's default. No method sends "GET"; headers are set in
    /// the given order and no others are added by the program. A header field whose name or value
    /// holds a line break or NUL is left out rather than sent broken. A request that carries
    /// credentials ("Authorization") follows redirects only within its own origin (scheme, host and
    /// port); a redirect elsewhere fails the request, so the credentials never reach another host.
    /// A request (this one or postOnce()'s) that is redirected more than
    /// NetworkServices::maximumRedirects times fails, and says so in one line of the system log.
    ///
    /// The parts must form an address (a path that is empty or starts with "/" when a host is
    /// given): anything else is a programming error and stops the program.
    template <typename Record>
    void performTask(const QString& scheme, const QString& host, int port, const QString& path,
                     const std::optional<QList<URLText::QueryItem>>& queryItems, std::optional<HTTPMethod> method,
                     const std::optional<QByteArray>& body, const std::optional<HTTPHeaders>& headers,
                     std::function<void(NetworkResponse<Record>)> completion) {
        const QUrl url = composeURL(scheme, host, port, path, queryItems);
        start(url, method, headers, body, [completion = std::move(completion)](const TaskResult& result) {
            dataTaskCompletionHandler<Record>(result, completion);
        });
    }

    /// Starts a POST of `body` (of the given content type) that reaches the server at most once, and
    /// returns at once. (Qt sends a request again on its own when the server drops the connection
    /// before answering; for a webhook that would post the message twice.) The request goes on a
    /// connection of its own, closed after the reply, and when the connection is dropped the
    /// request fails rather than being sent again. `completion` is called exactly once, later, on
    /// the main thread, with the HTTP status when a reply arrived and its body when it arrived
    /// whole with a success status.
    static void postOnce(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
                         std::function<void(const TaskResult&)> completion);

    /// Maps a finished request to either its body (to be decoded) or the error it stands for.
    static std::variant<QByteArray, NetworkError> mapTaskResult(const TaskResult& result);

private:
    NetworkController() = default;

    static QUrl composeURL(const QString& scheme, const QString& host, int port, const QString& path,
                           const std::optional<QList<URLText::QueryItem>>& queryItems);
    static void start(const QUrl& url, std::optional<HTTPMethod> method, const std::optional<HTTPHeaders>& headers,
                      const std::optional<QByteArray>& body, std::function<void(const TaskResult&)> finished);

    template <typename Record>
    static void dataTaskCompletionHandler(const TaskResult& result,
                                          const std::function<void(NetworkResponse<Record>)>& completion) {
        auto mapped = mapTaskResult(result);
        if (const auto* error = std::get_if<NetworkError>(&mapped)) {
            completion(NetworkResponse<Record>::failure(*error));
            return;
        }
        std::optional<Record> record;
        try {
            const QByteArray& data = std::get<QByteArray>(mapped);
            record = nlohmann::json::parse(data.cbegin(), data.cend()).template get<Record>();
        } catch (const nlohmann::json::exception&) {
            completion(NetworkResponse<Record>::failure(NetworkError::dataNotDecodable));
            return;
        }
        completion(NetworkResponse<Record>::success(std::move(*record)));
    }
};
