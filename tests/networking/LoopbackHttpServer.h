#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// A real HTTP server on 127.0.0.1 for tests: it records every request exactly as it arrived and
/// answers each with the reply set last.
class LoopbackHttpServer final {
public:
    struct Request {
        std::string method;
        /// The request target as sent: path and query, still percent-encoded.
        std::string target;
        /// The path, percent-decoded.
        std::string path;
        std::multimap<std::string, std::string> headers;
        /// Query parameters as a server decodes them ("+" reads as a blank).
        std::multimap<std::string, std::string> params;
        std::string body;

        bool hasHeader(const std::string& name) const;
        std::string header(const std::string& name) const;
        std::string param(const std::string& name) const;
        /// The raw query (after "?"), empty when there is none.
        std::string rawQuery() const;
    };

    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const;
    /// "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }

    void setReply(Reply reply);
    /// Further headers sent with every reply from now on, such as a redirect's Location.
    void setReplyHeaders(std::multimap<std::string, std::string> headers);
    std::vector<Request> requests() const;
    /// Runs the Qt event loop until `count` requests have arrived or the time is up.
    bool waitForRequests(std::size_t count, int timeoutMilliseconds = 10'000) const;

    /// A port on 127.0.0.1 on which nothing listens, so a connection to it is refused.
    static int refusingPort();

private:
    struct Private;
    std::unique_ptr<Private> m_d;
};
