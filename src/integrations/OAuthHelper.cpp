/*
 * Holds the OAuth client settings for one service and builds the browser address that starts
 * sign-in. `codeRequestURL` takes the authorize page from the configuration and adds
 * percent-encoded scope, client id and redirect address. It gives none when the base or redirect
 * address is unusable.
 */
#include "integrations/OAuthHelper.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/URLText.h"

#include <utility>

OAuthHelper::OAuthHelper(OAuthService service, QString clientID, QString clientSecret, QStringList scopes,
                         QUrl redirectURI)
    : m_service(service), m_clientID(std::move(clientID)), m_clientSecret(std::move(clientSecret)),
      m_scopes(std::move(scopes)), m_redirectURI(std::move(redirectURI)) {}

std::optional<QUrl> OAuthHelper::codeRequestURL() const {
    QUrl url = Configuration::slackAuthorizeUrl();
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return std::nullopt;
    }
    // The redirect address is configurable; one that is not absolute cannot go into the request.
    if (!m_redirectURI.isValid() || m_redirectURI.isRelative()) {
        return std::nullopt;
    }
    // Scopes {"a", "b"} become "a b" before encoding, and the redirect address is encoded as a
    // whole.
    const QByteArray query = "scope=" + URLText::queryComponent(m_scopes.join(QLatin1Char(' '))) +
                             "&client_id=" + URLText::queryComponent(m_clientID) +
                             "&redirect_uri=" + URLText::queryComponent(m_redirectURI.toString());
    // Strict parsing makes a malformed query leave the URL invalid, which the next check catches.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}
