/*
 * Tests how OAuthHelper builds the Slack sign-in address from environment settings, and how
 * SlackAPIWrapper hands that address to the browser. Each test sets variables through a
 * TempEnvironment and builds a SlackAPIWrapper or an OAuthHelper. It then checks codeRequestURL():
 * its base address, the order and decoded values of its query items, or that no address comes
 * back. Browser opening is observed by routing https addresses from QDesktopServices to a
 * BrowserStandIn. Death tests check that beginOAuth stops the process when no address can be
 * built.
 */
#include "integrations/OAuthHelper.h"
#include "integrations/SlackAPIWrapper.h"
#include "tests/support/TempEnvironment.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <utility>

namespace {

// Receives what QDesktopServices would have handed to the browser.
class BrowserStandIn final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // QDesktopServices::setUrlHandler calls this method by the name "open", so it must be
    // invokable through the meta-object system and take a QUrl. It only records each address it is
    // given.
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

QList<QPair<QString, QString>> queryItemsOf(const QUrl& url) {
    // Full decoding turns the percent-encoded redirect_uri back into plain text, so the
    // expectations can compare against the configured value itself.
    return QUrlQuery(url).queryItems(QUrl::FullyDecoded);
}

} // namespace

TEST(OAuthHelper, SlackSignInAddressCarriesScopeClientAndRedirectInOrder) {
    TempEnvironment environment;
    environment.set("KELVARO_SLACK_CLIENT_ID", "1234567890.123456789012");
    environment.set("KELVARO_OAUTH_REDIRECT_URL", "https://relay.example.org/?from=slack&x=1");
    const SlackAPIWrapper wrapper;
    EXPECT_EQ(wrapper.helper().service(), OAuthService::Slack);
    EXPECT_EQ(wrapper.helper().scopes(), QStringList{QStringLiteral("identity.basic")});

    const std::optional<QUrl> url = wrapper.helper().codeRequestURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->adjusted(QUrl::RemoveQuery), QUrl(QStringLiteral("https://slack.com/oauth/authorize")));
    // The list comparison checks order as well as values: scope first, then client_id, then
    // redirect_uri. Once decoded, the redirect keeps its own '?' and '&'.
    const QList<QPair<QString, QString>> expected{
        {QStringLiteral("scope"), QStringLiteral("identity.basic")},
        {QStringLiteral("client_id"), QStringLiteral("1234567890.123456789012")},
        {QStringLiteral("redirect_uri"), QStringLiteral("https://relay.example.org/?from=slack&x=1")},
    };
    EXPECT_EQ(queryItemsOf(*url), expected);
}

TEST(OAuthHelper, ScopesAreJoinedWithBlanksAndNoAddressComesFromABrokenAuthorizePage) {
    TempEnvironment environment;
    environment.set("KELVARO_SLACK_AUTHORIZE_URL", "http://127.0.0.1:9/oauth/authorize");
    OAuthHelper helper(OAuthService::Slack, QStringLiteral("1.2"), QString(),
                       {QStringLiteral("identity.basic"), QStringLiteral("users.profile:write")},
                       QUrl(QStringLiteral("https://relay.example.org/")));
    ASSERT_TRUE(helper.codeRequestURL());
    // value(0) is the first query item, scope. After decoding, the two scopes appear joined by a
    // single blank.
    EXPECT_EQ(queryItemsOf(*helper.codeRequestURL()).value(0).second,
              QStringLiteral("identity.basic users.profile:write"));
    EXPECT_EQ(helper.codeRequestURL()->host(), QStringLiteral("127.0.0.1"));

    // The same helper, with nothing rebuilt, now gives no address. So the authorize page is read
    // on each call to codeRequestURL, not at construction.
    environment.set("KELVARO_SLACK_AUTHORIZE_URL", "not an address");
    EXPECT_FALSE(helper.codeRequestURL());
}

TEST(OAuthHelper, NoClientSecretIsBuiltIn) {
    EXPECT_TRUE(SlackAPIWrapper().helper().clientSecret().isEmpty());
}

TEST(OAuthHelper, BeginOAuthOpensTheSignInAddressInTheBrowser) {
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    SlackAPIWrapper wrapper;
    wrapper.beginOAuth();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // The handler is removed before the comparison, so it is not left installed for later tests.
    // Exactly one address was opened, and it equals a freshly built one.
    EXPECT_EQ(browser.opened, QList<QUrl>{*wrapper.helper().codeRequestURL()});
}

TEST(OAuthHelper, AnUnusableRedirectAddressOnlyTakesAwayTheSignInAddress) {
    // Every status change makes a wrapper, so a mistyped redirect setting must not stop the program there.
    TempEnvironment environment;
    // Three kinds of bad value: no scheme, a relative path, and an unclosed host bracket. In each
    // case the wrapper is still constructed and only the address is missing.
    for (const char* redirect : {"not an address", "/relative/path", "http://[bad"}) {
        environment.set("KELVARO_OAUTH_REDIRECT_URL", redirect);
        SlackAPIWrapper wrapper;
        EXPECT_FALSE(wrapper.helper().codeRequestURL()) << redirect;
    }
}

TEST(OAuthHelperDeathTest, BeginOAuthStopsWhenNoSignInAddressCanBeBuilt) {
    // The threadsafe style re-executes the test binary to run the death statement, which suits a
    // process that may already run threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& [variable, value] : {std::pair{"KELVARO_SLACK_AUTHORIZE_URL", "not an address"},
                                          std::pair{"KELVARO_OAUTH_REDIRECT_URL", "/relative/path"}}) {
        TempEnvironment environment;
        environment.set(variable, value);
        // A broken authorize page and a relative redirect both end in the same message, so both
        // reach the same stop in beginOAuth.
        EXPECT_DEATH(SlackAPIWrapper().beginOAuth(), "Unable to build code request URL.") << variable;
    }
}

#include "OAuthHelperTests.moc"
