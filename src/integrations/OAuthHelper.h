#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

/// The services the program can sign in to.
enum class OAuthService { Slack };

/// The OAuth client settings for one service, and the address that starts sign-in in a browser.
class OAuthHelper final {
public:
    OAuthHelper(OAuthService service, QString clientID, QString clientSecret, QStringList scopes, QUrl redirectURI);

    OAuthService service() const { return m_service; }
    void setService(OAuthService service) { m_service = service; }
    const QString& clientID() const { return m_clientID; }
    void setClientID(const QString& clientID) { m_clientID = clientID; }
    /// Configured for completeness; nothing in the program reads it.
    const QString& clientSecret() const { return m_clientSecret; }
    void setClientSecret(const QString& clientSecret) { m_clientSecret = clientSecret; }
    const QStringList& scopes() const { return m_scopes; }
    void setScopes(const QStringList& scopes) { m_scopes = scopes; }
    const QUrl& redirectURI() const { return m_redirectURI; }
    void setRedirectURI(const QUrl& redirectURI) { m_redirectURI = redirectURI; }

    /// The authorize page with the query items "scope" (the scopes joined by blanks),
    /// "client_id" and "redirect_uri", in that order; none when no address can be formed.
    std::optional<QUrl> codeRequestURL() const;

private:
    OAuthService m_service;
    QString m_clientID;
    QString m_clientSecret;
    QStringList m_scopes;
    QUrl m_redirectURI;
};
