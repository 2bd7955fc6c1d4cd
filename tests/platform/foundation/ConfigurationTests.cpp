/*
 * Checks that the configuration getters return built-in defaults when their environment variables
 * are empty, and return the environment's values once set, including a sign-ports value whose two
 * paths joined by '::' yield just those two entries.
 */
#include "platform/foundation/Configuration.h"
#include "tests/support/TempEnvironment.h"

#include <gtest/gtest.h>

TEST(Configuration, EnvironmentOverridesTheDefaults) {
    TempEnvironment env;
    // An empty value counts as unset, so the built-in API URL comes back.
    env.set("KELVARO_SLACK_API_URL", "");
    EXPECT_EQ(Configuration::slackApiUrl(), QUrl("https://slack.com"));
    EXPECT_TRUE(Configuration::slackClientSecret().isEmpty());
    EXPECT_EQ(Configuration::feedUrl().path(), "/apps/kelvaro-mac/release/appcast.xml");
    EXPECT_EQ(Configuration::oauthRedirectUrl().path(), "/");

    env.set("KELVARO_SLACK_API_URL", "http://127.0.0.1:8123");
    env.set("KELVARO_SIGN_PORTS", "/tmp/a::/tmp/b");
    EXPECT_EQ(Configuration::slackApiUrl(), QUrl("http://127.0.0.1:8123"));
    EXPECT_EQ(Configuration::signPorts(), (QStringList{"/tmp/a", "/tmp/b"}));
}
