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
        /// Further header fields, such as "Location" for a redirect.
        std::vector<std::pair<std::string, std::string>> headers = {};
        /// Sends `body` again and again, in chunks and with no length, until the client goes away.
        bool endless = false;
    };

    /// Listens on `address`, a loopback address (127.0.0.2 stands for another host).
    explicit LoopbackHttpServer(const QString& address = QStringLiteral("127.0.0.1"));
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const;
    /// "http://<address>:<port>"
    QUrl baseUrl() const;
    QString host() const { return m_address; }

    void setReply(Reply reply);
    /// The reply for requests to `path` (percent-decoded), instead of the one set with setReply().
    void setReplyForPath(const std::string& path, Reply reply);
    std::vector<Request> requests() const;
    /// How many bytes of endless bodies have been sent so far.
    std::size_t endlessBytesSent() const;
    /// Runs the Qt event loop until `count` requests have arrived or the time is up.
    bool waitForRequests(std::size_t count, int timeoutMilliseconds = 10'000) const;

    /// A port on 127.0.0.1 on which nothing listens, so a connection to it is refused.
    static int refusingPort();

private:
    struct Private;
    QString m_address;
    std::unique_ptr<Private> m_d;
};
