/*
 * Runs a cpp-httplib server on its own thread for tests. Every GET, POST, PUT or DELETE on any
 * path is copied into a Request list and answered with the Reply set for its exact path, or else
 * the default Reply. The replies and the request list are shared by that thread and the test
 * thread and touched only under the mutex, and the endless-stream byte count is atomic. The
 * constructor binds and waits until the server runs; the destructor stops it and joins the thread.
 */
#include "tests/networking/LoopbackHttpServer.h"

#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace {

// Compares byte by byte, ignoring ASCII case; strings of different lengths never match.
bool equalIgnoringCase(const std::string& left, const std::string& right) {
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

struct LoopbackHttpServer::Private {
    httplib::Server server;
    std::thread thread;
    int port = -1;
    mutable std::mutex mutex;
    Reply reply;
    std::map<std::string, Reply> pathReplies;
    std::vector<Request> requests;
    std::atomic<std::size_t> endlessBytesSent{0};
};

// Header names match without case. hasHeader tells an absent header from one with an empty value,
// which header() cannot.
bool LoopbackHttpServer::Request::hasHeader(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalIgnoringCase(key, name)) {
            return true;
        }
    }
    return false;
}

// Returns the first matching header's value, or an empty string when none matches.
std::string LoopbackHttpServer::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalIgnoringCase(key, name)) {
            return value;
        }
    }
    return {};
}

std::string LoopbackHttpServer::Request::param(const std::string& name) const {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Everything after the first '?' of the target, undecoded, or empty when there is no query; for
// /a?x=1&y=2 it is x=1&y=2.
std::string LoopbackHttpServer::Request::rawQuery() const {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

LoopbackHttpServer::LoopbackHttpServer(const QString& address) : m_address(address), m_d(std::make_unique<Private>()) {
    // Handlers (unlike a pre-routing hook) see the body.
    const auto record = [this](const httplib::Request& request, httplib::Response& response) {
        Request seen;
        seen.method = request.method;
        seen.target = request.target;
        seen.path = request.path;
        seen.headers.insert(request.headers.begin(), request.headers.end());
        seen.params.insert(request.params.begin(), request.params.end());
        seen.body = request.body;
        // The lock is held until the handler ends, so the chosen reply cannot be replaced while it
        // is copied into the response.
        std::lock_guard lock(m_d->mutex);
        m_d->requests.push_back(std::move(seen));
        const auto forPath = m_d->pathReplies.find(request.path);
        const Reply& reply = forPath != m_d->pathReplies.end() ? forPath->second : m_d->reply;
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            response.set_header(name, value);
        }
        if (!reply.endless) {
            response.set_content(reply.body, reply.contentType.c_str());
            return;
        }
        response.set_chunked_content_provider(
            reply.contentType, [this, body = reply.body](std::size_t /*offset*/, httplib::DataSink& sink) {
                // Returning false ends the stream: an empty body could never make progress, and a
                // failed write means the client has gone.
                if (body.empty() || !sink.write(body.data(), body.size())) {
                    return false;
                }
                m_d->endlessBytesSent += body.size();
                return true;
            });
    };
    // A pattern matching every path, so the handlers for all four methods see each request.
    const std::string anyPath = ".*";
    m_d->server.Get(anyPath, record);
    m_d->server.Post(anyPath, record);
    m_d->server.Put(anyPath, record);
    m_d->server.Delete(anyPath, record);
    // One request per connection, so that stopping never waits for an idle keep-alive connection.
    m_d->server.set_keep_alive_max_count(1);
    // A failed bind gives a port that is not positive, and the wait below is then skipped.
    m_d->port = m_d->server.bind_to_any_port(address.toStdString());
    m_d->thread = std::thread([this] { m_d->server.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, and the listening thread would then
    // never end: a test that makes no request could hang in the destructor.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_d->port > 0 && !m_d->server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Stopping first makes listen_after_bind return, so the join can finish.
    m_d->server.stop();
    m_d->thread.join();
}

int LoopbackHttpServer::port() const {
    return m_d->port;
}

QUrl LoopbackHttpServer::baseUrl() const {
    return QUrl(QStringLiteral("http://%1:%2").arg(m_address).arg(m_d->port));
}

void LoopbackHttpServer::setReply(Reply reply) {
    std::lock_guard lock(m_d->mutex);
    m_d->reply = std::move(reply);
}

void LoopbackHttpServer::setReplyForPath(const std::string& path, Reply reply) {
    std::lock_guard lock(m_d->mutex);
    m_d->pathReplies[path] = std::move(reply);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m_d->mutex);
    return m_d->requests;
}

std::size_t LoopbackHttpServer::endlessBytesSent() const {
    return m_d->endlessBytesSent.load();
}

bool LoopbackHttpServer::waitForRequests(std::size_t count, int timeoutMilliseconds) const {
    // qWaitFor keeps the Qt event loop running while it polls, so client code on the test thread
    // can make its requests meanwhile.
    return QTest::qWaitFor([&] { return requests().size() >= count; }, timeoutMilliseconds);
}

// Binds a free loopback port and closes it at once, giving a port with no listener for
// connection-refused tests.
int LoopbackHttpServer::refusingPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
