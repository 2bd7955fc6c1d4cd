#include "LoopbackHttpServer.h"

#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace {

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
    std::multimap<std::string, std::string> replyHeaders;
    std::vector<Request> requests;
};

bool LoopbackHttpServer::Request::hasHeader(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalIgnoringCase(key, name)) {
            return true;
        }
    }
    return false;
}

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

std::string LoopbackHttpServer::Request::rawQuery() const {
    const auto mark = target.find('?');
    return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

LoopbackHttpServer::LoopbackHttpServer() : m_d(std::make_unique<Private>()) {
    // Handlers (unlike a pre-routing hook) see the body.
    const auto record = [this](const httplib::Request& request, httplib::Response& response) {
        Request seen;
        seen.method = request.method;
        seen.target = request.target;
        seen.path = request.path;
        seen.headers.insert(request.headers.begin(), request.headers.end());
        seen.params.insert(request.params.begin(), request.params.end());
        seen.body = request.body;
        std::lock_guard lock(m_d->mutex);
        m_d->requests.push_back(std::move(seen));
        response.status = m_d->reply.status;
        response.set_content(m_d->reply.body, m_d->reply.contentType.c_str());
        for (const auto& [name, value] : m_d->replyHeaders) {
            response.set_header(name, value);
        }
    };
    const std::string anyPath = ".*";
    m_d->server.Get(anyPath, record);
    m_d->server.Post(anyPath, record);
    m_d->server.Put(anyPath, record);
    m_d->server.Delete(anyPath, record);
    // One request per connection, so that stopping never waits for an idle keep-alive connection.
    m_d->server.set_keep_alive_max_count(1);
    m_d->port = m_d->server.bind_to_any_port("127.0.0.1");
    m_d->thread = std::thread([this] { m_d->server.listen_after_bind(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    m_d->server.stop();
    m_d->thread.join();
}

int LoopbackHttpServer::port() const {
    return m_d->port;
}

QUrl LoopbackHttpServer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_d->port));
}

void LoopbackHttpServer::setReply(Reply reply) {
    std::lock_guard lock(m_d->mutex);
    m_d->reply = std::move(reply);
}

void LoopbackHttpServer::setReplyHeaders(std::multimap<std::string, std::string> headers) {
    std::lock_guard lock(m_d->mutex);
    m_d->replyHeaders = std::move(headers);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m_d->mutex);
    return m_d->requests;
}

bool LoopbackHttpServer::waitForRequests(std::size_t count, int timeoutMilliseconds) const {
    return QTest::qWaitFor([&] { return requests().size() >= count; }, timeoutMilliseconds);
}

int LoopbackHttpServer::refusingPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
