#include "integrations/IntegrationRouter.h"
#include "integrations/KeychainHelper.h"
#include "model/Settings.h"
#include "model/SignStatus.h"
#include "networking/NetworkController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/network/QtNetworkServices.h"
#include "tests/networking/DroppingHttpServer.h"
#include "tests/networking/LoopbackHttpServer.h"
#include "tests/networking/SessionWaits.h"
#include "tests/platform/keychain/SecretTool.h"
#include "tests/support/TempEnvironment.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

const QString kService = QStringLiteral("Kelvaro Slack Integration");
const QString kAccount = QStringLiteral("slack");
const std::string kSlackProfileReply = R"({"ok": true, "profile": {"status_text": "x"}})";
const QByteArray kPictureBase = "https://pictures.example.org/kelvaro";

SignPresetPtr makePreset(const QString& name, const QString& emoji, qint64 red, qint64 green, qint64 blue) {
    auto preset = std::make_shared<SignPreset>(name, emoji, QColor(Qt::black), std::nullopt);
    preset->setRed(red);
    preset->setGreen(green);
    preset->setBlue(blue);
    return preset;
}

double secondsSince2001() {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return static_cast<double>(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

// A router in fresh settings, with a webhook / IFTTT server and a Slack server on 127.0.0.1 and the
// test session's real Secret Service holding a token.
class IntegrationRouterTest : public testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standard().resetForTesting();
        KeychainHelper::setSharedStoreForTesting(nullptr);
        ASSERT_TRUE(SecretTool::store(kService, kAccount, "xoxp-router-token"));
        m_environment.set("KELVARO_SLACK_API_URL", m_slack.baseUrl().toEncoded());
        m_environment.set("KELVARO_IFTTT_URL", m_hook.baseUrl().toEncoded());
        m_environment.set("KELVARO_STATUS_IMAGE_URL", kPictureBase);
        m_slack.setReply({200, kSlackProfileReply});
        m_hook.setReply({200, "ok", "text/plain"});
    }
    void TearDown() override {
        SecretTool::clear(kService, kAccount);
        UserDefaults::standard().resetForTesting();
    }

    static void setString(const QString& key, const QString& value) { UserDefaults::standard().setString(value, key); }
    static void useIftttForm() {
        UserDefaults::standard().setInteger(static_cast<qint64>(WebhookMessageType::dataValues),
                                            Settings::shared().hookFormatKey());
    }

    static void post(const SignStatus& status) {
        NotificationCenter::defaultCenter().post(signStatusDidChangeNotification, nullptr, status);
    }

    // Waits until a status change has been handled to the end. The webhook request, if any, is
    // started while the notification is posted; the Slack request once the token has been read.
    // When the Slack request has arrived and every request has been answered and its completion
    // has run, whatever was not sent or told is never sent or told.
    void settle(std::size_t slackRequests = 1) {
        EXPECT_TRUE(m_slack.waitForRequests(slackRequests));
        EXPECT_TRUE(waitForNoRequestsInFlight(QtNetworkServices::session()));
    }

    LoopbackHttpServer::Request onlyHookRequest() const {
        const auto requests = m_hook.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? LoopbackHttpServer::Request{} : requests.front();
    }

    LoopbackHttpServer m_hook;
    LoopbackHttpServer m_slack;
    TempEnvironment m_environment;
    IntegrationRouter m_router;
};

} // namespace

TEST_F(IntegrationRouterTest, MessageFormPostsTheFiveKeysAndSlackGetsTheStatus) {
    setString(Settings::shared().hookURLKey(), m_hook.baseUrl().toString() + QStringLiteral("/hooks/status?team=7"));
    setString(Settings::shared().slackUsernameKey(), QStringLiteral("Ada Lovelace"));
    const SignPresetPtr preset = makePreset(QStringLiteral("Deep \"Work\" \\ Mode"), QStringLiteral("🎧"), 25, 255, 0);
    const SignStatus status = SignStatus::On(preset);

    LogCapture capture;
    const double before = secondsSince2001();
    post(status);
    ASSERT_TRUE(m_hook.waitForRequests(1));
    ASSERT_TRUE(m_slack.waitForRequests(1));
    const double after = secondsSince2001();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.standardOutput().size() >= 2; }, 10'000));

    const auto hook = onlyHookRequest();
    EXPECT_EQ(hook.method, "POST");
    EXPECT_EQ(hook.target, "/hooks/status?team=7");
    EXPECT_EQ(hook.header("Content-Type"), "application/json");
    const auto body = nlohmann::json::parse(hook.body);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body.size(), 5u);
    EXPECT_EQ(body.at("text"), "Changed status to 🎧 Deep \"Work\" \\ Mode");
    EXPECT_EQ(body.at("username"), "Ada Lovelace");
    EXPECT_EQ(body.at("icon_url"), kPictureBase.toStdString() + "/status-image/green.png");
    ASSERT_TRUE(body.at("timestamp").is_number_float());
    EXPECT_GE(body.at("timestamp").get<double>(), before - 0.01);
    EXPECT_LE(body.at("timestamp").get<double>(), after + 0.01);
    EXPECT_EQ(body.at("status"), status.jsonValue());
    EXPECT_EQ(body.at("status").at("on"), true);
    EXPECT_EQ(body.at("status").at("color").at("green"), 1);

    const auto slack = m_slack.requests().front();
    EXPECT_EQ(slack.header("Authorization"), "Bearer xoxp-router-token");
    const auto profile = nlohmann::json::parse(slack.param("profile"));
    EXPECT_EQ(profile.at("status_text"), "Deep \"Work\" \\ Mode");
    EXPECT_EQ(profile.at("status_emoji"), "🎧");

    QStringList lines = capture.standardOutput();
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("sent hook"), QStringLiteral("updated slack")}));
}

TEST_F(IntegrationRouterTest, IftttFormEncodesEachTextForItsPlace) {
    const struct {
        std::optional<QString> event;
        QString key;
        std::string expectedPath;
    } cases[] = {
        {std::nullopt, QStringLiteral("dK3x-abc_9"), "/trigger/Status%20Updated:/with/key/dK3x-abc_9"},
        {QStringLiteral("kelvaro/status #1?"), QStringLiteral("k3y/with space%"),
         "/trigger/kelvaro%2Fstatus%20%231%3F/with/key/k3y%2Fwith%20space%25"},
        {std::nullopt, QString(), "/trigger/Status%20Updated:/with/key/"},
    };
    useIftttForm();
    setString(Settings::shared().slackUsernameKey(), QStringLiteral("Ada & Co"));
    const SignPresetPtr preset = makePreset(QStringLiteral("Team sync & lunch"), QStringLiteral("🍱"), 255, 204, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedPath);
        if (c.event) {
            setString(Settings::shared().hookEventNameKey(), *c.event);
        } else {
            UserDefaults::standard().removeObjectForKey(Settings::shared().hookEventNameKey());
        }
        setString(Settings::shared().hookURLKey(), c.key);
        const std::size_t seen = m_hook.requests().size();
        post(SignStatus::On(preset));
        ASSERT_TRUE(m_hook.waitForRequests(seen + 1));
        const auto request = m_hook.requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target.substr(0, request.target.find('?')), c.expectedPath);
        EXPECT_EQ(request.rawQuery(),
                  "value1=Ada%20%26%20Co&value2=Team%20sync%20%26%20lunch"
                  "&value3=https%3A%2F%2Fpictures.example.org%2Fkelvaro%2Fstatus-image%2Fyellow.png");
        EXPECT_EQ(request.params.size(), 3u);
        EXPECT_EQ(request.param("value2"), "Team sync & lunch");
        EXPECT_EQ(nlohmann::json::parse(request.body), nlohmann::json::object());
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
}

TEST_F(IntegrationRouterTest, NothingIsSentWithoutAddressUserNameOrAUsableAddress) {
    const QString hookKey = Settings::shared().hookURLKey();
    const QString userKey = Settings::shared().slackUsernameKey();
    const QString validAddress = m_hook.baseUrl().toString() + QStringLiteral("/hook");
    const struct {
        const char* what;
        bool ifttt;
        std::optional<QString> hook;
        std::optional<QString> user;
    } cases[] = {
        {"message form without user name", false, validAddress, std::nullopt},
        {"IFTTT form without user name", true, QStringLiteral("key"), std::nullopt},
        {"message form without address", false, std::nullopt, QStringLiteral("Ada")},
        {"IFTTT form without key", true, std::nullopt, QStringLiteral("Ada")},
        {"empty address", false, QString(), QStringLiteral("Ada")},
        {"file address", false, QStringLiteral("file:///etc/passwd"), QStringLiteral("Ada")},
        {"bare word", false, QStringLiteral("hooks"), QStringLiteral("Ada")},
        {"address without scheme", false, QStringLiteral("127.0.0.1:80/hook"), QStringLiteral("Ada")},
        {"other scheme", false, QStringLiteral("ftp://127.0.0.1/hook"), QStringLiteral("Ada")},
        {"not an address", false, QStringLiteral("http://exa mple.org/"), QStringLiteral("Ada")},
    };
    const SignPresetPtr preset = makePreset(QStringLiteral("Focus"), QStringLiteral("🔴"), 255, 0, 0);
    LogCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& key : {hookKey, userKey, Settings::shared().hookFormatKey()}) {
            UserDefaults::standard().removeObjectForKey(key);
        }
        if (c.ifttt) {
            useIftttForm();
        }
        if (c.hook) {
            setString(hookKey, *c.hook);
        }
        if (c.user) {
            setString(userKey, *c.user);
        }
        const std::size_t slackSeen = m_slack.requests().size();
        post(SignStatus::On(preset));
        settle(slackSeen + 1);
        EXPECT_TRUE(m_hook.requests().empty());
    }
    EXPECT_FALSE(capture.standardOutput().contains(QStringLiteral("sent hook")));
}

TEST_F(IntegrationRouterTest, OffSendsNoHookButClearsTheSlackStatus) {
    setString(Settings::shared().hookURLKey(), m_hook.baseUrl().toString());
    setString(Settings::shared().slackUsernameKey(), QStringLiteral("Ada"));
    post(SignStatus::Off());
    settle();
    EXPECT_TRUE(m_hook.requests().empty());
    EXPECT_EQ(m_slack.requests().front().param("profile"), "{\"status_text\": \"\",\n\"status_emoji\": \"\"}");
}

TEST_F(IntegrationRouterTest, SentHookOnlyForASuccessfulReply) {
    setString(Settings::shared().hookURLKey(), m_hook.baseUrl().toString() + QStringLiteral("/hook"));
    setString(Settings::shared().slackUsernameKey(), QStringLiteral("Ada"));
    const SignStatus status = SignStatus::On(makePreset(QStringLiteral("Focus"), QStringLiteral("🔴"), 255, 0, 0));
    const QNetworkAccessManager& session = QtNetworkServices::session();
    // Each case waits until its reply has been handled, so that no answer is counted in the next.
    const struct {
        int status;
        bool expected;
    } cases[] = {{200, true}, {202, true}, {204, true}, {404, false}, {500, false}, {301, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        m_hook.setReply({c.status, "{\"error\": \"nope\"}"});
        const std::size_t seen = m_hook.requests().size();
        int calls = 0;
        m_router.sendHook(status, [&](bool success) {
            EXPECT_TRUE(success);
            ++calls;
        });
        ASSERT_EQ(requestsInFlight(session), 1);
        ASSERT_TRUE(waitForNoRequestsInFlight(session));
        EXPECT_EQ(m_hook.requests().size(), seen + 1);
        EXPECT_EQ(calls, c.expected ? 1 : 0);
    }

    m_environment.set("KELVARO_IFTTT_URL", "unused");
    setString(Settings::shared().hookURLKey(),
              QStringLiteral("http://127.0.0.1:%1/hook").arg(LoopbackHttpServer::refusingPort()));
    int calls = 0;
    m_router.sendHook(status, [&](bool) { ++calls; });
    ASSERT_EQ(requestsInFlight(session), 1);
    ASSERT_TRUE(waitForNoRequestsInFlight(session));
    EXPECT_EQ(calls, 0);
}

TEST_F(IntegrationRouterTest, AWebhookWhoseConnectionIsDroppedIsPostedOnceAndNotReportedSent) {
    DroppingHttpServer dropping;
    dropping.setPlan([](int) { return DroppingHttpServer::Action::DropWithoutAnswer; });
    setString(Settings::shared().hookURLKey(), dropping.baseUrl().toString() + QStringLiteral("/hook"));
    setString(Settings::shared().slackUsernameKey(), QStringLiteral("Ada"));
    LogCapture capture;
    post(SignStatus::On(makePreset(QStringLiteral("Focus"), QStringLiteral("🔴"), 255, 0, 0)));
    // A webhook posted again would reach the server before its reply ends: the reply ends once the
    // server has dropped every connection it came on.
    settle();
    EXPECT_EQ(dropping.requests().size(), 1) << "the webhook was posted again";
    EXPECT_FALSE(capture.standardOutput().contains(QStringLiteral("sent hook")));
}

TEST_F(IntegrationRouterTest, SlackFailureAndAFailingHookPrintNothing) {
    setString(Settings::shared().hookURLKey(), m_hook.baseUrl().toString() + QStringLiteral("/hook"));
    setString(Settings::shared().slackUsernameKey(), QStringLiteral("Ada"));
    m_hook.setReply({404, "missing"});
    m_slack.setReply({401, R"({"ok": false, "error": "invalid_auth"})"});
    LogCapture capture;
    post(SignStatus::On(makePreset(QStringLiteral("Focus"), QStringLiteral("🔴"), 255, 0, 0)));
    settle();
    EXPECT_EQ(m_hook.requests().size(), 1u);
    EXPECT_TRUE(capture.standardOutput().isEmpty());
}

TEST_F(IntegrationRouterTest, OnlyStatusNoticesReachTheRouterAndOnlyWhileItLives) {
    setString(Settings::shared().hookURLKey(), m_hook.baseUrl().toString() + QStringLiteral("/hook"));
    setString(Settings::shared().slackUsernameKey(), QStringLiteral("Ada"));
    // A notice of the same name that carries a map instead of a status.
    NotificationCenter::defaultCenter().post(signStatusDidChangeNotification.name, nullptr,
                                             {{QStringLiteral("status"), QStringLiteral("On")}});
    {
        // A second router that is gone again: only the fixture's router may answer below.
        IntegrationRouter shortLived;
    }
    const SignStatus status = SignStatus::On(makePreset(QStringLiteral("Focus"), QStringLiteral("🔴"), 255, 0, 0));
    post(status);
    settle();
    EXPECT_EQ(m_hook.requests().size(), 1u);
    EXPECT_EQ(m_slack.requests().size(), 1u);
}
