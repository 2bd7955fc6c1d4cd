/*
 * Drives NetworkController::performTask and postOnce against real loopback servers and checks both
 * what arrives on the wire and what result the completion receives. The helper perform() starts
 * one task, waits for its first completion, then waits until the shared QtNetworkServices session
 * holds no reply and the event loop is idle, so checks on requests or call counts run after every
 * late effect has had its chance. LoopbackHttpServer records requests and serves the reply set on
 * it; DroppingHttpServer lets a plan decide per request whether to answer or drop the connection.
 * The cases cover status-to-error mapping, query encoding, header filtering, redirect limits and
 * single delivery of POSTs.
 */
#include "networking/NetworkController.h"
#include "platform/foundation/Log.h"
#include "platform/network/QtNetworkServices.h"
#include "tests/networking/DroppingHttpServer.h"
#include "tests/networking/LoopbackHttpServer.h"
#include "tests/networking/SessionWaits.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/QtPrinters.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// A record the client decodes in these tests: "name" is required, "count" optional.
struct Greeting {
    std::string name;
    std::optional<int> count;
};

// nlohmann's at() throws when "name" is missing, and get_to or get<int> throws on a wrong JSON
// type; the table below expects both cases to end as dataNotDecodable. An absent or null "count"
// leaves the optional empty.
void from_json(const nlohmann::json& json, Greeting& greeting) {
    json.at("name").get_to(greeting.name);
    if (json.contains("count") && !json.at("count").is_null()) {
        greeting.count = json.at("count").get<int>();
    }
}

// Filled by the completion with the last response it got and the number of times it ran, so a test
// can tell one call from none or two.
struct Outcome {
    std::optional<NetworkResponse<Greeting>> response;
    int calls = 0;
};

// Sends one request to the server and waits for its completion.
Outcome perform(const QString& host, int port, const QString& path,
                const std::optional<QList<URLText::QueryItem>>& queryItems = std::nullopt,
                std::optional<NetworkController::HTTPMethod> method = std::nullopt,
                const std::optional<QByteArray>& body = std::nullopt,
                const std::optional<HTTPHeaders>& headers = std::nullopt) {
    // Held by shared_ptr so that the completion, which captures a copy of the pointer, writes to
    // live storage even if it runs after this frame returns.
    auto outcome = std::make_shared<Outcome>();
    NetworkController::shared().performTask<Greeting>(QStringLiteral("http"), host, port, path, queryItems, method,
                                                      body, headers, [outcome](NetworkResponse<Greeting> response) {
                                                          outcome->response = std::move(response);
                                                          ++outcome->calls;
                                                      });
    // Waits up to 15 seconds for the first completion; a failed wait is recorded as a test failure
    // and the outcome is returned as it stands, with an empty response and calls at 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->calls > 0; }, 15'000));
    // A second call would come from the reply's handling or from what it queued.
    EXPECT_TRUE(waitForNoRequestsInFlight(QtNetworkServices::session()));
    // Lets queued events run as well, so a stray second completion would already show in calls
    // when the caller checks it.
    EXPECT_TRUE(waitUntilIdle());
    return *outcome;
}

struct StatusCase {
    int status;
    std::string body;
    std::optional<NetworkError> expected; // none: success
};

} // namespace

// Each row gives the server's status and body and the error the completion must report; in this
// table only a 200 with a decodable body succeeds, while other 2xx codes, 404 and 422 fall to
// unknown. One server serves every row, with setReply changing its answer between requests.
TEST(NetworkController, MapsStatusAndBodyToOneResult) {
    const StatusCase cases[] = {
        {200, R"({"name": "sign", "count": 3})", std::nullopt},
        {200, "", NetworkError::dataNotDecodable},
        {200, "<html>not json</html>", NetworkError::dataNotDecodable},
        {200, R"({"count": 3})", NetworkError::dataNotDecodable},
        {200, R"({"name": "sign", "count": "three"})", NetworkError::dataNotDecodable},
        {401, R"({"name": "sign"})", NetworkError::unauthorized},
        {442, R"({"name": "sign"})", NetworkError::incorrectParameters},
        {500, R"({"name": "sign"})", NetworkError::internalServerError},
        {201, R"({"name": "sign"})", NetworkError::unknown},
        {204, "", NetworkError::unknown},
        {404, R"({"name": "sign"})", NetworkError::unknown},
        {422, R"({"name": "sign"})", NetworkError::unknown},
    };
    LoopbackHttpServer server;
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.body);
        // Brace initialisation fills status and body only; contentType stays application/json even
        // for the HTML and empty bodies, so the outcome rests on status and body alone.
        server.setReply({c.status, c.body});
        const Outcome outcome = perform(server.host(), server.port(), QStringLiteral("/api/check"));
        ASSERT_TRUE(outcome.response);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.response->error(), c.expected);
        if (!c.expected) {
            ASSERT_NE(outcome.response->object(), nullptr);
            EXPECT_EQ(outcome.response->object()->name, "sign");
            EXPECT_EQ(outcome.response->object()->count, 3);
        }
    }
    // One request per row: no row was retried, and none failed before reaching the server.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

// refusingPort names a port with no listener, so the connection fails before any HTTP exchange and
// the completion still runs exactly once, with noDataReturned.
TEST(NetworkController, RefusedConnectionGivesNoDataReturned) {
    const Outcome outcome =
        perform(QStringLiteral("127.0.0.1"), LoopbackHttpServer::refusingPort(), QStringLiteral("/api/check"));
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.response->error(), NetworkError::noDataReturned);
}

// With every optional part left out, the task sends a GET to the bare path: the target has no "?",
// the body is empty, and neither an Authorization nor a Content-Type header is added.
TEST(NetworkController, PlainRequestIsAGetWithoutQueryBodyOrProgramHeaders) {
    LoopbackHttpServer server;
    server.setReply({200, R"({"name": "sign"})"});
    perform(server.host(), server.port(), QStringLiteral("/api/users.profile.set"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/users.profile.set");
    EXPECT_EQ(request.body, "");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Content-Type"));
}

// Checks the query both as raw bytes and as decoded text. In the expected raw form every reserved
// or non-ASCII character is percent-encoded, including "+" as %2B and the blank as %20, while
// "~-._" stay bare; an item with no value is sent as the bare key "flag", and one with an empty
// QString as "empty=". Decoding then gives back the original text.
TEST(NetworkController, QueryValuesArriveAsGivenWithOnlyUnreservedCharactersLeftBare) {
    LoopbackHttpServer server;
    server.setReply({200, R"({"name": "sign"})"});
    const QString tricky = QStringLiteral("a+b&c=d e%f/g?h#i \"j\" 😀 ~-._");
    perform(server.host(), server.port(), QStringLiteral("/api/x"),
            QList<URLText::QueryItem>{{QStringLiteral("profile"), tricky},
                                      {QStringLiteral("flag"), std::nullopt},
                                      {QStringLiteral("empty"), QString()}});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.rawQuery(), "profile=a%2Bb%26c%3Dd%20e%25f%2Fg%3Fh%23i%20%22j%22%20%F0%9F%98%80%20~-._"
                                  "&flag&empty=");
    EXPECT_EQ(request.param("profile"), tricky.toStdString());
    // A bare key still counts as one parameter, unlike a key that is absent.
    EXPECT_EQ(request.params.count("flag"), 1u);
    EXPECT_EQ(request.param("empty"), "");
    EXPECT_EQ(request.path, "/api/x");
}

// A POST carries the given bytes as its body and each given header field verbatim, including a
// value that contains a blank.
TEST(NetworkController, PostCarriesBodyAndHeaderFields) {
    LoopbackHttpServer server;
    server.setReply({200, R"({"name": "sign"})"});
    const QByteArray body = QByteArrayLiteral("{\"key\": \"value\"}");
    perform(server.host(), server.port(), QStringLiteral("/hook"), std::nullopt, NetworkController::HTTPMethod::post,
            body,
            HTTPHeaders{{QStringLiteral("Authorization"), QStringLiteral("Bearer xoxp-1")},
                        {QStringLiteral("X-Kelvaro-Test"), QStringLiteral("two words")}});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, body.toStdString());
    EXPECT_EQ(request.header("Authorization"), "Bearer xoxp-1");
    EXPECT_EQ(request.header("X-Kelvaro-Test"), "two words");
}

// A field whose value contains CR or LF is dropped whole rather than cut at the break: neither the
// field nor the text after the break arrives as a header, whether the break sits in the middle or
// at the end. Fields without a break are still sent.
TEST(NetworkController, HeaderFieldWithALineBreakIsLeftOutInsteadOfSplittingTheRequest) {
    LoopbackHttpServer server;
    server.setReply({200, R"({"name": "sign"})"});
    perform(server.host(), server.port(), QStringLiteral("/api/x"), std::nullopt, std::nullopt, std::nullopt,
            HTTPHeaders{{QStringLiteral("Authorization"), QStringLiteral("Bearer xoxp-1\r\nX-Injected: 1")},
                        {QStringLiteral("X-Trailing"), QStringLiteral("value\n")},
                        {QStringLiteral("X-Kept"), QStringLiteral("kept")}});
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests.front();
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("X-Injected"));
    EXPECT_FALSE(request.hasHeader("X-Trailing"));
    EXPECT_EQ(request.header("X-Kept"), "kept");
}

// Credentials stay with their origin: a redirect to another host or port is not followed, so the
// header never arrives there; within the origin the redirect is followed as before, and a request
// without credentials follows redirects as Qt does by default.
TEST(NetworkController, ARequestWithCredentialsFollowsRedirectsOnlyWithinItsOrigin) {
    LoopbackHttpServer origin;
    LoopbackHttpServer samePortOtherHost(QStringLiteral("127.0.0.2"));
    LoopbackHttpServer otherPort;
    const std::string greeting = R"({"name": "sign"})";
    origin.setReply({200, greeting});
    samePortOtherHost.setReply({200, greeting});
    otherPort.setReply({200, greeting});
    const HTTPHeaders credentials{{QStringLiteral("Authorization"), QStringLiteral("Bearer xoxp-secret")}};
    // Each case points the origin's redirect at a target and states whether the request should
    // land there: with credentials only the same-origin target is followed, and without them even
    // another host is.
    const struct {
        const char* what;
        std::optional<HTTPHeaders> headers;
        QUrl target;
        LoopbackHttpServer* targetServer;
        bool followed;
    } cases[] = {
        {"other host", credentials, samePortOtherHost.baseUrl().resolved(QUrl(QStringLiteral("/landing"))),
         &samePortOtherHost, false},
        {"other port", credentials, otherPort.baseUrl().resolved(QUrl(QStringLiteral("/landing"))), &otherPort, false},
        {"same origin", credentials, origin.baseUrl().resolved(QUrl(QStringLiteral("/landing"))), &origin, true},
        {"other host, no credentials", std::nullopt,
         samePortOtherHost.baseUrl().resolved(QUrl(QStringLiteral("/landing"))), &samePortOtherHost, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case: /api/moved on the origin answers 302 with the case's absolute
        // target as Location, while other paths keep the plain greeting.
        origin.setReplyForPath("/api/moved",
                               {302, "", "text/plain", {{"Location", c.target.toString().toStdString()}}});
        // Counts landings by path on the target server; in the same-origin case that server is the
        // origin itself, whose /api/moved requests must not be counted.
        const auto landings = [&] {
            std::vector<LoopbackHttpServer::Request> found;
            for (const auto& request : c.targetServer->requests()) {
                if (request.path == "/landing") {
                    found.push_back(request);
                }
            }
            return found;
        };
        // Landings from earlier cases stay in the servers' records, so each case compares against
        // the count taken before it runs.
        const std::size_t landedBefore = landings().size();
        const Outcome outcome = perform(origin.host(), origin.port(), QStringLiteral("/api/moved"), std::nullopt,
                                        std::nullopt, std::nullopt, c.headers);
        ASSERT_TRUE(outcome.response);
        const auto landed = landings();
        if (c.followed) {
            EXPECT_EQ(outcome.response->error(), std::nullopt);
            ASSERT_EQ(landed.size(), landedBefore + 1);
            // Within the origin the header is forwarded exactly when it was given; in the case
            // without credentials the landing has none.
            EXPECT_EQ(landed.back().hasHeader("Authorization"), c.headers.has_value());
        } else {
            // A redirect that is not followed ends the task with noDataReturned rather than
            // handing the 302 to the decoder.
            EXPECT_EQ(outcome.response->error(), NetworkError::noDataReturned);
            EXPECT_EQ(landed.size(), landedBefore) << "the request went on to another origin";
        }
    }
    // Across all cases, including the case without credentials that did land, no Authorization
    // header reached either foreign server.
    for (const auto* server : {&samePortOtherHost, &otherPort}) {
        for (const auto& request : server->requests()) {
            EXPECT_FALSE(request.hasHeader("Authorization"));
        }
    }
}

// A server that redirects a request to itself gets it a few times, not Qt's fifty: the credentials
// with it, and the webhook's POST alike. The request fails, and one line says why.
TEST(NetworkController, ARedirectLoopEndsAfterFiveRedirects) {
    LoopbackHttpServer server;
    const QUrl loop = server.baseUrl().resolved(QUrl(QStringLiteral("/loop")));
    const HTTPHeaders credentials{{QStringLiteral("Authorization"), QStringLiteral("Bearer xoxp-secret")}};
    // Each send either checks its own outcome through perform and returns nullopt, or returns the
    // postOnce result for the shared check below.
    const struct {
        const char* what;
        int status;
        std::function<std::optional<NetworkController::TaskResult>()> send;
    } cases[] = {
        {"a GET with credentials, as to Slack", 302,
         [&]() -> std::optional<NetworkController::TaskResult> {
             const Outcome outcome = perform(server.host(), server.port(), QStringLiteral("/loop"), std::nullopt,
                                             std::nullopt, std::nullopt, credentials);
             // An empty response maps to no error, so a missing completion fails this check too.
             EXPECT_EQ(outcome.response ? outcome.response->error() : std::nullopt, NetworkError::noDataReturned);
             return std::nullopt;
         }},
        {"a GET without credentials", 301,
         [&]() -> std::optional<NetworkController::TaskResult> {
             const Outcome outcome = perform(server.host(), server.port(), QStringLiteral("/loop"));
             EXPECT_EQ(outcome.response ? outcome.response->error() : std::nullopt, NetworkError::noDataReturned);
             return std::nullopt;
         }},
        {"a POST sent once, as to a webhook", 302,
         [&] {
             std::optional<NetworkController::TaskResult> reply;
             NetworkController::postOnce(loop, QByteArrayLiteral("application/json"), QByteArrayLiteral("{}"),
                                         [&](const NetworkController::TaskResult& result) { reply = result; });
             EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 15'000));
             EXPECT_TRUE(waitForNoRequestsInFlight(QtNetworkServices::session()));
             return reply;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case so that its own status is the one that loops; Location is the absolute
        // /loop URL of this same server.
        server.setReplyForPath("/loop", {c.status, "", "text/plain", {{"Location", loop.toString().toStdString()}}});
        // Requests from earlier cases stay recorded, so only those after this index belong to the
        // current case.
        const std::size_t before = server.requests().size();
        // Rebuilt on each iteration, so the log check below sees the lines of this case alone.
        const LogCapture log;

        if (const auto reply = c.send()) {
            // A postOnce that gave up on the loop hands back no data.
            EXPECT_EQ(reply->data, std::nullopt);
        }

        const auto requests = server.requests();
        const std::vector<LoopbackHttpServer::Request> received(requests.begin() + std::ptrdiff_t(before),
                                                                requests.end());
        // The first request and five redirects.
        EXPECT_EQ(received.size(), 6U);
        for (const auto& request : received) {
            EXPECT_EQ(request.path, "/loop");
        }
        // Exactly one system-log line per case, with the same text for a GET and a POST.
        EXPECT_EQ(log.systemLog(),
                  QStringList{"An HTTP request was given up: the server redirected it more than 5 times."});
    }
    // Six requests carry the header in all: the first case's initial request and its five
    // redirects, which stay within the origin. The other two cases send no credentials.
    const auto requests = server.requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const auto& request) { return request.hasHeader("Authorization"); }),
              6);
}

// Qt sends a request again by itself when the connection dies before the answer; a POST sent with
// postOnce() reaches the server once whatever the server does with the connection.
TEST(NetworkController, PostOnceReachesTheServerOnceWhenConnectionsAreDropped) {
    using Action = DroppingHttpServer::Action;
    // Each plan maps the ordinal of a request, starting at 1, to what the server does with it;
    // answered lists, in order, whether each POST gets a full reply.
    const struct {
        const char* what;
        std::function<Action(int)> plan;
        QList<bool> answered; // per POST, in order
    } cases[] = {
        {"the server reads the POST and drops the connection",
         [](int) { return Action::DropWithoutAnswer; },
         {false, false}},
        {"the server answers the first POST, then drops the second",
         [](int n) { return n == 1 ? Action::Answer : Action::DropWithoutAnswer; },
         {true, false}},
        {"the server closes its end after each answer", [](int) { return Action::AnswerThenClose; }, {true, true}},
        {"the server keeps connections alive", [](int) { return Action::Answer; }, {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server per case, so the request log and connection state start empty.
        DroppingHttpServer server;
        server.setPlan(c.plan);
        QList<bool> answered;
        for (qsizetype i = 0; i < c.answered.size(); ++i) {
            std::optional<NetworkController::TaskResult> reply;
            // The POSTs go one after another: the next starts only after the previous result is
            // in, so it meets whatever connection the first one left kept alive or closed.
            NetworkController::postOnce(server.baseUrl().resolved(QUrl(QStringLiteral("/hook"))),
                                        QByteArrayLiteral("application/json"),
                                        QByteArray("{\"n\": ") + QByteArray::number(i) + '}',
                                        [&](const NetworkController::TaskResult& result) { reply = result; });
            // ASSERT ends the case if no result comes within 15 seconds, because reply is
            // dereferenced next.
            ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 15'000));
            // The body comes only with a reply that arrived whole.
            answered.append(reply->data == "ok");
        }
        // A POST sent again reaches the server before its reply ends: a reply ends only once the
        // server has answered or dropped the connection its request came on, after counting it.
        EXPECT_EQ(answered, c.answered);
        // One request line per POST whatever the plan; a resend after a dropped connection would
        // add a line.
        EXPECT_EQ(server.requests().size(), c.answered.size()) << "a POST was sent again";
        for (const QByteArray& line : server.requests()) {
            // Each recorded line is a request line, and each must be the POST to /hook.
            EXPECT_EQ(line.toStdString(), "POST /hook HTTP/1.1");
        }
    }
}

// A path without a leading slash together with port -1 forms no address; the call is expected to
// stop the process with a message containing "Make this work".
TEST(NetworkControllerDeathTest, PartsThatFormNoAddressStopTheProgram) {
    // The threadsafe style re-executes the test binary for the death statement instead of forking
    // the running process as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto relativePath = [] {
        NetworkController::shared().performTask<Greeting>(QStringLiteral("http"), QStringLiteral("127.0.0.1"), -1,
                                                          QStringLiteral("api/x"), std::nullopt, std::nullopt,
                                                          std::nullopt, std::nullopt, [](NetworkResponse<Greeting>) {});
    };
    EXPECT_DEATH(relativePath(), "Make this work");
}
