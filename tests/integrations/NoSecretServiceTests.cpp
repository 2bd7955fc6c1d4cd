// Runs on a session bus with no Secret Service at all (and none that could be started), or with
// one that never answers.
#include "integrations/IntegrationRouter.h"
#include "integrations/KeychainHelper.h"
#include "integrations/SlackAPIWrapper.h"
#include "model/Settings.h"
#include "model/SignStatus.h"
#include "networking/NetworkController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/SecretStore.h"
#include "platform/network/QtNetworkServices.h"
#include "tests/networking/LoopbackHttpServer.h"
#include "tests/networking/SessionWaits.h"
#include "tests/platform/keychain/SilentSecretService.h"
#include "tests/support/TempEnvironment.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace {

const QString kNotAvailableLine = QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error -25291.)");

void postStatus(const SignStatus& status) {
    NotificationCenter::defaultCenter().post(signStatusDidChangeNotification, nullptr, status);
}

} // namespace

TEST(NoSecretService, TokenReadGivesUnhandledWithOneLine) {
    LogCapture capture;
    std::optional<KeychainHelper::TokenResult> read;
    KeychainHelper::shared().copySecurelyStoredToken([&](const KeychainHelper::TokenResult& result) { read = result; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.has_value(); }, 15'000));
    ASSERT_TRUE(read->error);
    EXPECT_EQ(read->error->code(), KeychainHelper::KeychainError::Code::unhandledError);
    EXPECT_EQ(read->error->status(), KeychainStatus::notAvailable);
    EXPECT_EQ(capture.standardOutput(), QStringList{kNotAvailableLine});
    EXPECT_TRUE(capture.systemLog().isEmpty());
}

TEST(NoSecretService, SlackGetsNothingAndTheReasonIsLoggedOnce) {
    LoopbackHttpServer server;
    server.setReply({200, R"({"ok": true, "profile": {}})"});
    TempEnvironment environment;
    environment.set("KELVARO_SLACK_API_URL", server.baseUrl().toEncoded());
    LogCapture capture;
    for (const QString& text : {QStringLiteral("Away"), QStringLiteral("Back")}) {
        std::optional<bool> result;
        SlackAPIWrapper().updateProfileStatus(text, QStringLiteral(":palm_tree:"),
                                              [&](bool success) { result = success; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15'000));
        EXPECT_FALSE(*result);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(capture.standardOutput(), QStringList{kNotAvailableLine});
    EXPECT_EQ(capture.systemLog(),
              QStringList{QStringLiteral("Slack status not updated: the keychain did not give the token")});
}

// A keyring daemon that takes the call and never answers must not stop the program: the status
// change returns at once, the webhook goes out, timers keep firing, and once the keyring has
// failed Slack gets nothing (never a request without the token) and the reason is logged once.
TEST(StuckSecretService, StatusChangesReturnAtOnceAndSlackGetsNothingWithoutTheToken) {
    SilentSecretService keyring;
    ASSERT_TRUE(keyring.isReady());
    LoopbackHttpServer hook;
    LoopbackHttpServer slack;
    hook.setReply({200, "ok", "text/plain"});
    slack.setReply({200, R"({"ok": true, "profile": {}})"});
    TempEnvironment environment;
    environment.set("KELVARO_SLACK_API_URL", slack.baseUrl().toEncoded());
    UserDefaults::standard().resetForTesting();
    UserDefaults::standard().setString(hook.baseUrl().toString() + QStringLiteral("/hook"),
                                       Settings::shared().hookURLKey());
    UserDefaults::standard().setString(QStringLiteral("Ada"), Settings::shared().slackUsernameKey());
    IntegrationRouter router;
    LogCapture capture;

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);

    auto preset =
        std::make_shared<SignPreset>(QStringLiteral("Focus"), QStringLiteral("🔴"), QColor(Qt::red), std::nullopt);
    QElapsedTimer clock;
    clock.start();
    postStatus(SignStatus::On(preset));
    postStatus(SignStatus::Off());
    // The keyring's own time-out is 25 s: a post that waited for it would take that long.
    EXPECT_LT(clock.elapsed(), 5'000);

    // The webhook is answered and handled, and timers go on firing, while the keyring is silent.
    ASSERT_TRUE(hook.waitForRequests(1));
    ASSERT_TRUE(waitForNoRequestsInFlight(QtNetworkServices::session()));
    const int ticksBefore = ticks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= ticksBefore + 5; }, 5'000));
    EXPECT_TRUE(slack.requests().empty()) << "sent before the keyring answered";

    // The keyring goes away: the bus fails the calls still waiting. A third update, answered after
    // the two before it, tells when they have been handled.
    keyring.stop();
    std::optional<bool> third;
    SlackAPIWrapper().updateProfileStatus(QStringLiteral("Later"), QString(), [&](bool success) { third = success; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.has_value(); }, 15'000));
    EXPECT_FALSE(*third);
    EXPECT_TRUE(slack.requests().empty()) << "a request without the token went out";
    EXPECT_EQ(hook.requests().size(), 1u);
    EXPECT_EQ(capture.standardOutput().count(QStringLiteral("updated slack")), 0);
    EXPECT_EQ(capture.standardOutput().count(kNotAvailableLine), 1);
    EXPECT_EQ(capture.systemLog(),
              QStringList{QStringLiteral("Slack status not updated: the keychain did not give the token")});
    UserDefaults::standard().resetForTesting();
}
