#include "UpdateChecker.h"

#include "Appcast.h"

#include <QFutureWatcher>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <memory>

namespace {

// A server that accepts the connection and then says nothing must not leave the check running.
constexpr int transferTimeoutMs = 30'000;
// How much of the feed may wait, received but not yet taken.
constexpr qint64 readAheadSize = 64 * 1024;
// Room for any sentence of ours with a version or an address in it; a longer text is cut.
constexpr qsizetype maximumMessageLength = 300;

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

QString tooLargeMessage() {
    return QStringLiteral("The update feed is larger than 1 MiB; it was not read.");
}

/// Characters that could change how the rest of a line is shown or laid out: controls, bidirectional
/// and other format characters, line and paragraph separators, and halves of surrogate pairs.
bool isHiddenCharacter(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString UpdateChecker::displayText(const QString& text) {
    // Past this much, nothing more could be shown however many hidden characters come first.
    const QStringView view = QStringView(text).left(16 * maximumMessageLength);
    QString shown;
    for (qsizetype index = 0; index < view.size();) {
        const QChar unit = view.at(index);
        const bool pair = unit.isHighSurrogate() && index + 1 < view.size() && view.at(index + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const char32_t character = pair ? QChar::surrogateToUcs4(unit, view.at(index + 1)) : unit.unicode();
        if (!isHiddenCharacter(character)) {
            if (shown.size() + length >= maximumMessageLength) {
                shown += QChar(0x2026); // …
                break;
            }
            shown += view.mid(index, length);
        }
        index += length;
    }
    return shown;
}

UpdateChecker::UpdateChecker(QString currentVersion, QObject* parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion)), m_network(new QNetworkAccessManager(this)),
      m_parsing(new QFutureWatcher<UpdateCheckResult>(this)) {
    connect(m_parsing, &QFutureWatcher<UpdateCheckResult>::finished, this, [this] {
        if (m_parsing->future().resultCount() > 0) {
            finish(m_parsing->result());
        }
    });
}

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
    m_tooLarge = false;
    m_feed.clear();
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    // What the network side reads ahead of this thread stays small too, however the server cuts
    // the body into pieces.
    reply->setReadBufferSize(readAheadSize);
    // The feed is taken as it arrives, and the transfer ends as soon as it is too large to be a feed.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > Appcast::maximumFeedSize) {
            m_tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeArrivedData(reply); });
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
    if (!m_tooLarge && reply->error() == QNetworkReply::NoError) {
        takeArrivedData(reply);
    }
    if (m_tooLarge) {
        finish(failure(tooLargeMessage()));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        finish(failure(networkFailureMessage(*reply)));
        return;
    }
    // Read on a thread of the pool, so that neither the window nor kelvaro:// requests wait for it.
    auto promise = std::make_shared<QPromise<UpdateCheckResult>>();
    m_parsing->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, feed = std::exchange(m_feed, {}), current = m_currentVersion] {
        promise->start();
        promise->addResult(resultOf(feed, current));
        promise->finish();
    });
}

void UpdateChecker::takeArrivedData(QNetworkReply* reply) {
    if (m_tooLarge) {
        return;
    }
    if (m_feed.size() + reply->bytesAvailable() > Appcast::maximumFeedSize) {
        m_tooLarge = true;
        m_feed.clear();
        reply->abort();
        return;
    }
    m_feed += reply->readAll();
}

UpdateCheckResult UpdateChecker::resultOf(const QByteArray& feed, const QString& currentVersion) {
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
    if (Appcast::compareVersions(newest->version, currentVersion) > 0) {
        return {UpdateCheckResult::Kind::UpdateAvailable, newest->version, page,
                QStringLiteral("Kelvaro %1 is available.").arg(newest->version)};
    }
    return {UpdateCheckResult::Kind::UpToDate, newest->version, page, QStringLiteral("You're up to date.")};
}

void UpdateChecker::finish(UpdateCheckResult result) {
    result.version = displayText(result.version);
    result.message = displayText(result.message);
    m_reply = nullptr;
    m_checking = false;
    emit checkingChanged(false);
    emit checkFinished(result);
}
