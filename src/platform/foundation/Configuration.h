#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

/// Hosts, client identifiers and addresses the program talks to. Each has a compiled default and
/// can be overridden by an environment variable, so that tests and staging point them elsewhere.
namespace Configuration {

/// Slack Web API base: scheme, host and port (KELVARO_SLACK_API_URL).
QUrl slackApiUrl();
/// Slack's OAuth authorize page (KELVARO_SLACK_AUTHORIZE_URL).
QUrl slackAuthorizeUrl();
/// The page Slack sends the browser to after sign-in (KELVARO_OAUTH_REDIRECT_URL).
QUrl oauthRedirectUrl();
/// The OAuth client identifier (KELVARO_SLACK_CLIENT_ID).
QString slackClientId();
/// The OAuth client secret (KELVARO_SLACK_CLIENT_SECRET); empty unless configured.
QString slackClientSecret();
/// IFTTT Maker trigger base (KELVARO_IFTTT_URL).
QUrl iftttUrl();
/// Base address of the status pictures, one per named colour (KELVARO_STATUS_IMAGE_URL).
QUrl statusImageUrl();
/// The update feed (KELVARO_FEED_URL).
QUrl feedUrl();
/// The product's web site (KELVARO_WEBSITE_URL).
QUrl websiteUrl();
/// Extra sign ports to probe first, in order (KELVARO_SIGN_PORTS, colon-separated).
QStringList signPorts();

} // namespace Configuration
