// Runs on a session bus with no Secret Service at all (and none that could be started).
#include "KeychainHelper.h"
#include "Log.h"
#include "LoopbackHttpServer.h"
#include "SecretStore.h"
#include "SlackAPIWrapper.h"
#include "TempEnvironment.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(NoSecretService, TokenReadThrowsUnhandledWithOneLine) {
    LogCapture capture;
    try {
        KeychainHelper::shared().copySecurelyStoredToken();
        FAIL() << "expected a keychain error";
    } catch (const KeychainHelper::KeychainError& error) {
        EXPECT_EQ(error.code(), KeychainHelper::KeychainError::Code::unhandledError);
        EXPECT_EQ(error.status(), KeychainStatus::notAvailable);
    }
    EXPECT_EQ(capture.standardOutput(),
              QStringList{QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error -25291.)")});
    EXPECT_TRUE(capture.systemLog().isEmpty());
}

TEST(NoSecretService, SlackStatusStillGoesOutWithoutAuthorization) {
    LoopbackHttpServer server;
    server.setReply({401, R"({"ok": false, "error": "not_authed"})"});
    TempEnvironment environment;
    environment.set("KELVARO_SLACK_API_URL", server.baseUrl().toEncoded());
    LogCapture capture;
    std::optional<bool> result;
    SlackAPIWrapper().updateProfileStatus(QStringLiteral("Away"), QStringLiteral(":palm_tree:"),
                                          [&](bool success) { result = success; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15'000));
    EXPECT_FALSE(*result);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests.front().hasHeader("Authorization"));
    EXPECT_EQ(capture.standardOutput().size(), 1);
}
