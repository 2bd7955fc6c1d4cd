/*
 * Each accessor reads its environment variable on every call and falls back to a compiled default
 * when that variable is unset or empty. Nothing is cached, so a change to the environment takes
 * effect at the next call.
 */
#include "platform/foundation/Configuration.h"

#include <QtGlobal>

namespace {

constexpr auto kSlackApi = "https://slack.com";
constexpr auto kSlackAuthorize = "https://slack.com/oauth/authorize";
constexpr auto kOAuthRedirect = "https://kelvaro.app/";
// Slack client identifiers have the form "<team digits>.<app digits>"; this one names no app.
constexpr auto kSlackClientId = "0000000000.0000000000";
constexpr auto kIfttt = "https://maker.ifttt.com";
constexpr auto kStatusImages = "https://kelvaro.app/status";
constexpr auto kFeed = "https://builds.kelvaro.app/apps/kelvaro-mac/release/appcast.xml";
constexpr auto kWebsite = "https://kelvaro.app/";

// An empty value counts as unset, so exporting a variable as an empty string brings back the
// default rather than giving an empty address.
QString valueOf(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// Strict parsing: text that is not a valid address gives an invalid QUrl, which is returned as it
// is without any report here.
QUrl urlOf(const char* variable, const char* fallback) {
    return QUrl(valueOf(variable, fallback), QUrl::StrictMode);
}

} // namespace

namespace Configuration {

QUrl slackApiUrl() {
    return urlOf("KELVARO_SLACK_API_URL", kSlackApi);
}
QUrl slackAuthorizeUrl() {
    return urlOf("KELVARO_SLACK_AUTHORIZE_URL", kSlackAuthorize);
}
QUrl oauthRedirectUrl() {
    return urlOf("KELVARO_OAUTH_REDIRECT_URL", kOAuthRedirect);
}
QString slackClientId() {
    return valueOf("KELVARO_SLACK_CLIENT_ID", kSlackClientId);
}
// There is no compiled default, so an unset or empty variable gives an empty string.
QString slackClientSecret() {
    return qEnvironmentVariable("KELVARO_SLACK_CLIENT_SECRET");
}
QUrl iftttUrl() {
    return urlOf("KELVARO_IFTTT_URL", kIfttt);
}
QUrl statusImageUrl() {
    return urlOf("KELVARO_STATUS_IMAGE_URL", kStatusImages);
}
QUrl feedUrl() {
    return urlOf("KELVARO_FEED_URL", kFeed);
}
QUrl websiteUrl() {
    return urlOf("KELVARO_WEBSITE_URL", kWebsite);
}

// Empty pieces are dropped: "a::b:" gives ["a", "b"], and an unset variable gives an empty list.
QStringList signPorts() {
    return qEnvironmentVariable("KELVARO_SIGN_PORTS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

} // namespace Configuration
