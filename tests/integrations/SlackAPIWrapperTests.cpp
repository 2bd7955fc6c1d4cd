/*
 * Tests SlackAPIWrapper::updateProfileStatus against a LoopbackHttpServer that the wrapper reaches
 * through KELVARO_SLACK_API_URL. The token comes from the session's Secret Service item, or from a
 * FakeSecretStore installed into KeychainHelper. The fixture clears that item before and after
 * each test and serves a successful profile reply by default. update() runs one status change and
 * waits for its completion, for the network session to go idle and for queued events. Because of
 * those waits, the call count it returns would include a late second completion. The tests check
 * the exact request, the success rule for replies, failures that never reach the server, and the
 * log output.
 */
#include "integrations/KeychainHelper.h"
#include "integrations/SlackAPIWrapper.h"
#include "networking/NetworkController.h"
#include "platform/foundation/Log.h"
#include "platform/keychain/FakeSecretStore.h"
#include "platform/network/QtNetworkServices.h"
#include "tests/networking/LoopbackHttpServer.h"
#include "tests/networking/SessionWaits.h"
#include "tests/platform/keychain/SecretTool.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/TempEnvironment.h"

#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Service and account of the keychain item that holds the token; SecretTool stores and clears the
// item under these names.
const QString kService = QStringLiteral("Kelvaro Slack Integration");
const QString kAccount = QStringLiteral("slack");
// Default reply with an object profile; the SucceedsOnly test shows that such a reply counts as
// success.
const std::string kProfileReply = R"({"ok": true, "profile": {"status_text": "x", "status_emoji": ":x:"}})";

// Filled in by the completion lambda. calls counts invocations, so a completion that runs twice
// shows up as 2 rather than being hidden by result.
struct Completion {
    std::optional<bool> result;
    int calls = 0;
};

// A Slack Web API on 127.0.0.1, and the real Secret Service of the test session without the item.
class SlackAPIWrapperTest : public testing::Test {
protected:
    void SetUp() override {
        // Drops any store a previous test installed, so the token is read from the keychain item
        // that SecretTool manages.
        KeychainHelper::setSharedStoreForTesting(nullptr);
        ASSERT_TRUE(SecretTool::clear(kService, kAccount));
        m_environment.set("KELVARO_SLACK_API_URL", m_server.baseUrl().toEncoded());
        m_server.setReply({200, kProfileReply});
    }
    void TearDown() override {
        KeychainHelper::setSharedStoreForTesting(nullptr);
        SecretTool::clear(kService, kAccount);
    }

    // Updates the status and waits for the completion, then until the request (if one went out)
    // has been handled to the end and what it queued has run: a second call would have come by then.
    Completion update(const QString& text, const QString& emoji) {
        // Held by shared_ptr so the counters stay alive for the lambda whenever it runs, even
        // after the temporary wrapper is gone.
        auto completion = std::make_shared<Completion>();
        SlackAPIWrapper().updateProfileStatus(text, emoji, [completion](bool success) {
            completion->result = success;
            ++completion->calls;
        });
        // The wait is bounded at 15 seconds; on a timeout the expectation fails and update still
        // returns whatever was recorded.
        EXPECT_TRUE(QTest::qWaitFor([&] { return completion->calls > 0; }, 15'000));
        EXPECT_TRUE(waitForNoRequestsInFlight(QtNetworkServices::session()));
        EXPECT_TRUE(waitUntilIdle());
        return *completion;
    }

    LoopbackHttpServer::Request onlyRequest() const {
        const auto requests = m_server.requests();
        EXPECT_EQ(requests.size(), 1u);
        // Returns an empty Request when the count is wrong, so callers can go on reading fields
        // without indexing an empty list.
        return requests.empty() ? LoopbackHttpServer::Request{} : requests.front();
    }

    LoopbackHttpServer m_server;
    TempEnvironment m_environment;
};

} // namespace

TEST_F(SlackAPIWrapperTest, SendsOneProfileValueAndTheStoredTokenAndPrintsNothing) {
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "xoxp-42-secret"));
    // Mixes query separators (&, =, +), a quote, a percent sign, a backslash and an emoji. This
    // exercises URL encoding and JSON escaping at once.
    const QString text = QStringLiteral("Lunch & \"coffee\" + cake = 100% \\o/ 🍰");
    LogCapture capture;
    const Completion completion = update(text, QStringLiteral(":coffee:"));
    EXPECT_EQ(completion.result, true);
    EXPECT_EQ(completion.calls, 1);

    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/users.profile.set");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.header("Authorization"), "Bearer xoxp-42-secret");
    // One query item: the "&", "=" and "+" of the text are encoded, not read as separators.
    EXPECT_EQ(request.params.size(), 1u);
    // find_first_of gives the index of the first '&', '+', '=' or blank in the raw query.
    // "profile=" has length 8, so the expected index 7 is its own '='; none of these characters
    // appears unencoded after it.
    EXPECT_EQ(request.rawQuery().find_first_of("&+= "), std::string("profile=").size() - 1);
    // The exact layout: a blank after each colon and a newline between the two members. The quotes
    // and the backslash are escaped; the emoji is sent as is.
    EXPECT_EQ(request.param("profile"), "{\"status_text\": \"Lunch & \\\"coffee\\\" + cake = 100% \\\\o/ 🍰\",\n"
                                        "\"status_emoji\": \":coffee:\"}");
    const auto profile = nlohmann::json::parse(request.param("profile"));
    EXPECT_EQ(profile.size(), 2u);
    EXPECT_EQ(profile.at("status_text").get<std::string>(), text.toStdString());
    EXPECT_EQ(profile.at("status_emoji").get<std::string>(), ":coffee:");

    EXPECT_TRUE(capture.standardOutput().isEmpty());
    EXPECT_TRUE(capture.systemLog().isEmpty());
}

TEST_F(SlackAPIWrapperTest, ProfileTextIsTheTwoMemberObjectCharacterForCharacter) {
    const struct {
        QString text;
        QString emoji;
        QString expected;
    } cases[] = {
        {QString(), QString(), QStringLiteral("{\"status_text\": \"\",\n\"status_emoji\": \"\"}")},
        {QStringLiteral("Out\tof\noffice"), QStringLiteral(":x:"),
         QStringLiteral("{\"status_text\": \"Out\\tof\\noffice\",\n\"status_emoji\": \":x:\"}")},
        {QStringLiteral("On air 🔴 / é"), QStringLiteral("🔴"),
         QStringLiteral("{\"status_text\": \"On air 🔴 / é\",\n\"status_emoji\": \"🔴\"}")},
        {QStringLiteral("bell\u0007"), QStringLiteral("\"\\"),
         QStringLiteral("{\"status_text\": \"bell\\u0007\",\n\"status_emoji\": \"\\\"\\\\\"}")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlackAPIWrapper::profileText(c.text, c.emoji), c.expected);
    }
}

TEST_F(SlackAPIWrapperTest, SucceedsOnlyWhenTheReplyCarriesAProfile) {
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "xoxp-42-secret"));
    // Success follows the HTTP status and the shape of profile, not ok. ok false with an empty
    // profile object still succeeds. A string profile, non-JSON, an empty body, or a 401 or 500
    // status with a good body all fail.
    const struct {
        int status;
        std::string body;
        bool expected;
    } cases[] = {
        {200, kProfileReply, true},
        {200, R"({"ok": false, "profile": {}})", true},
        {200, R"({"ok": false, "error": "invalid_auth"})", false},
        {200, R"({"ok": true, "profile": "busy"})", false},
        {200, "not json", false},
        {200, "", false},
        {401, kProfileReply, false},
        {500, kProfileReply, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.body);
        m_server.setReply({c.status, c.body});
        const Completion completion = update(QStringLiteral("Busy"), QStringLiteral(":no_entry:"));
        EXPECT_EQ(completion.result, c.expected);
        EXPECT_EQ(completion.calls, 1);
    }
}

TEST_F(SlackAPIWrapperTest, RefusedConnectionGivesFalse) {
    // No server answers on this port, so the failure comes from the network layer, and the
    // completion must still run exactly once with false.
    m_environment.set("KELVARO_SLACK_API_URL",
                      QByteArray("http://127.0.0.1:") + QByteArray::number(LoopbackHttpServer::refusingPort()));
    const Completion completion = update(QStringLiteral("Busy"), QStringLiteral(":no_entry:"));
    EXPECT_EQ(completion.result, false);
    EXPECT_EQ(completion.calls, 1);
}

TEST_F(SlackAPIWrapperTest, AnUnusableConfiguredApiAddressFailsTheUpdateInsteadOfStopping) {
    // No scheme, a host without a scheme, and a scheme without a host. Each must produce false
    // through the completion, delivered after updateProfileStatus returns, as the check before the
    // wait shows.
    for (const char* address : {"not an address", "slack.com", "https://"}) {
        SCOPED_TRACE(address);
        m_environment.set("KELVARO_SLACK_API_URL", address);
        std::optional<bool> result;
        SlackAPIWrapper().updateProfileStatus(QStringLiteral("Busy"), QString(),
                                              [&](bool success) { result = success; });
        EXPECT_FALSE(result) << "answered before returning";
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5'000));
        EXPECT_EQ(result, false);
    }
    // None of the unusable addresses led to a request reaching the server.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(SlackAPIWrapperTest, WithoutATokenTheRequestGoesOutWithoutAuthorization) {
    // SetUp cleared the keychain item, so no token is found. The request still goes out, and the
    // not_authed reply makes the result false.
    m_server.setReply({200, R"({"ok": false, "error": "not_authed"})"});
    LogCapture capture;
    EXPECT_EQ(update(QString(), QString()).result, false);
    const auto request = onlyRequest();
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(request.param("profile"), "{\"status_text\": \"\",\n\"status_emoji\": \"\"}");
    EXPECT_TRUE(capture.standardOutput().isEmpty());
}

TEST_F(SlackAPIWrapperTest, ATokenThatIsNotTextSendsTheBareBearer) {
    // These two bytes can never be valid UTF-8, so the token yields no text after "Bearer".
    ASSERT_TRUE(SecretTool::store(kService, kAccount, QByteArray("\xff\xfe")));
    update(QStringLiteral("Busy"), QStringLiteral(":no_entry:"));
    const auto request = onlyRequest();
    ASSERT_TRUE(request.hasHeader("Authorization"));
    // The server trims the blank after "Bearer".
    EXPECT_EQ(QString::fromStdString(request.header("Authorization")).trimmed(), QStringLiteral("Bearer"));
}

TEST_F(SlackAPIWrapperTest, AKeychainFailureSendsNothingAndARunOfThemIsLoggedOnce) {
    // Every read fails with interactionNotAllowed and no data until setResult changes the answer.
    FakeSecretStore keychain({KeychainStatus::interactionNotAllowed, std::nullopt});
    KeychainHelper::setSharedStoreForTesting(&keychain);
    // The curly apostrophe and the numeric status must match the captured standard output line
    // exactly.
    const QString keychainLine = QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error %1.)")
                                     .arg(KeychainStatus::interactionNotAllowed);
    const QString slackLine = QStringLiteral("Slack status not updated: the keychain did not give the token");
    LogCapture capture;
    // Three failing updates in a row, none of which sends a request. The keychain line and the
    // Slack line each appear once, so a run of failures is reported only at its start.
    for (const QString& text : {QStringLiteral("Busy"), QStringLiteral("Away"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(update(text, QStringLiteral(":no_entry:")).result, false);
    }
    EXPECT_TRUE(m_server.requests().empty()) << "nothing goes out without the token";
    EXPECT_EQ(capture.standardOutput(), QStringList{keychainLine});
    EXPECT_EQ(capture.systemLog(), QStringList{slackLine});

    // The keychain answers again: the token goes out. A later failure is a new run, told again.
    keychain.setResult({KeychainStatus::success, QByteArray("xoxp-back")});
    EXPECT_EQ(update(QStringLiteral("Back"), QString()).result, true);
    EXPECT_EQ(onlyRequest().header("Authorization"), "Bearer xoxp-back");
    keychain.setResult({KeychainStatus::interactionNotAllowed, std::nullopt});
    // The success in between ended the run, so this failure logs both lines again. The request
    // count stays at one because a failing read sends nothing.
    EXPECT_EQ(update(QStringLiteral("Gone"), QString()).result, false);
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(capture.standardOutput(), (QStringList{keychainLine, keychainLine}));
    EXPECT_EQ(capture.systemLog(), (QStringList{slackLine, slackLine}));
}

TEST_F(SlackAPIWrapperTest, WithoutACompletionTheRequestIsStillSent) {
    // The completion is left out; the request must still be sent.
    SlackAPIWrapper().updateProfileStatus(QStringLiteral("Busy"), QStringLiteral(":no_entry:"));
    // First the server must see the request. Then the reply handling must finish, so nothing is
    // left in flight for the next test.
    ASSERT_TRUE(m_server.waitForRequests(1));
    // The reply arrives and is handled with nobody to tell.
    ASSERT_TRUE(waitForNoRequestsInFlight(QtNetworkServices::session()));
    EXPECT_EQ(m_server.requests().size(), 1u);
}
