#include "UpdateChecker.h"

#include "Appcast.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A server that accepts the connection and then says nothing must not leave the check running.
constexpr int transferTimeoutMs = 30'000;

UpdateCheckResult failure(const QString& message) {
    return {UpdateCheckResult::Kind::Failed, {}, {}, message};
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString networkFailureMessage(const QNetworkReply& reply) {
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        return QStringLiteral("The update server answered with HTTP status %1.").arg(status);
    }
    switch (reply.error()) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("The update server did not answer in time.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The update server's identity could not be verified.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("The update server could not be found; check the network connection.");
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("The update server could not be reached; check the network connection.");
    default:
        return QStringLiteral("The update check failed: %1.").arg(reply.errorString());
    }
}

} // namespace

UpdateChecker::UpdateChecker(QString currentVersion, QObject* parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion)), m_network(new QNetworkAccessManager(this)) {}

UpdateChecker::~UpdateChecker() {
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool UpdateChecker::isAllowedFeedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

void UpdateChecker::checkForUpdates() {
    if (m_checking) {
        return;
    }
    m_checking = true;
    emit checkingChanged(true);
    const std::optional<QString> address = m_delegate ? m_delegate->feedURLString(this) : std::nullopt;
    const QUrl feed(address.value_or(QString()), QUrl::StrictMode);
    if (!address || !feed.isValid() || feed.host().isEmpty()) {
        // Told on the next turn of the event loop, like every other answer.
        QTimer::singleShot(0, this,
                           [this] { finish(failure(QStringLiteral("No valid update feed address is set."))); });
        return;
    }
    if (!isAllowedFeedUrl(feed)) {
        QTimer::singleShot(
            0, this, [this] { finish(failure(QStringLiteral("The update feed address must be an https address."))); });
        return;
    }

    QNetworkRequest request(feed);
    request.setTransferTimeout(transferTimeoutMs);
    // Each redirect is checked against the same rule as the feed itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    m_refusedRedirect = false;
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& target) {
        if (isAllowedFeedUrl(target)) {
            emit reply->redirectAllowed();
        } else {
            m_refusedRedirect = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateChecker::replyFinished);
}

void UpdateChecker::replyFinished() {
    QNetworkReply* reply = m_reply;
    if (reply == nullptr) {
        return;
    }
    reply->deleteLater();
    if (m_refusedRedirect) {
        finish(failure(QStringLiteral("The update server sent the check to an address that is not https.")));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        finish(failure(networkFailureMessage(*reply)));
        return;
    }
    finish(resultOf(reply->readAll()));
}

UpdateCheckResult UpdateChecker::resultOf(const QByteArray& feed) const {
    QString error;
    const std::optional<QList<Appcast::Item>> items = Appcast::parse(feed, &error);
    if (!items) {
        return failure(error);
    }
    const Appcast::Item* newest = nullptr;
    for (const Appcast::Item& item : *items) {
        if (Appcast::isVersion(item.version) &&
            (newest == nullptr || Appcast::compareVersions(item.version, newest->version) > 0)) {
            newest = &item;
        }
    }
    if (newest == nullptr) {
        return failure(QStringLiteral("The update feed lists no version."));
    }
    // Only a web page is ever opened from what the feed says.
    const QString pageScheme = newest->releasePage.scheme().toLower();
    const QUrl page = (pageScheme == QLatin1String("https") || pageScheme == QLatin1String("http")) &&
                              !newest->releasePage.host().isEmpty()
                          ? newest->releasePage
                          : QUrl();
    if (Appcast::compareVersions(newest->version, m_currentVersion) > 0) {
        return {UpdateCheckResult::Kind::UpdateAvailable, newest->version, page,
                QStringLiteral("Kelvaro %1 is available.").arg(newest->version)};
    }
    return {UpdateCheckResult::Kind::UpToDate, newest->version, page, QStringLiteral("You're up to date.")};
}

void UpdateChecker::finish(UpdateCheckResult result) {
    m_reply = nullptr;
    m_checking = false;
    emit checkingChanged(false);
    emit checkFinished(result);
}
