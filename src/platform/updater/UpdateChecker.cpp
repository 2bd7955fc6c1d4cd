#include "platform/updater/UpdateChecker.h"

#include "platform/network/NetworkModule.h"
#include "platform/updater/Appcast.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>

namespace {

// A server that accepts the connection and then says nothing must not leave the check running
// (one that says a little now and then is stopped by the deadline of the whole check).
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
    // An address as QUrl gives it: dotted IPv4, or IPv6 without its brackets (a zone after "%").
    const QByteArray text = host.section(QLatin1Char('%'), 0, 0).toLatin1();
    in_addr ipv4{};
    if (inet_pton(AF_INET, text.constData(), &ipv4) == 1) {
        return (ntohl(ipv4.s_addr) >> 24) == 127;
    }
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, text.constData(), &ipv6) == 1) {
        // ::1, or an IPv4 loopback address written as IPv6 (::ffff:127.x.y.z).
        return IN6_IS_ADDR_LOOPBACK(&ipv6) || (IN6_IS_ADDR_V4MAPPED(&ipv6) && ipv6.s6_addr[12] == 127);
    }
    return false;
}

QString unreachableMessage() {
    return QStringLiteral("The update server could not be reached; check the network connection.");
}

QString networkFailureMessage(const NetworkServices::Fetched& fetched) {
    if (fetched.statusCode >= 400) {
        return QStringLiteral("The update server answered with HTTP status %1.").arg(fetched.statusCode);
    }
    using Outcome = NetworkServices::Fetched::Outcome;
    switch (fetched.outcome) {
    case Outcome::TimedOut:
        return QStringLiteral("The update server did not answer in time.");
    case Outcome::UnverifiedServer:
        return QStringLiteral("The update server's identity could not be verified.");
    case Outcome::HostNotFound:
        return QStringLiteral("The update server could not be found; check the network connection.");
    case Outcome::Unreachable:
        return unreachableMessage();
    default:
        return QStringLiteral("The update check failed: %1.").arg(fetched.errorText);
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
    : QObject(parent), m_currentVersion(std::move(currentVersion)), m_deadline(new QTimer(this)) {
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &UpdateChecker::giveUp);
}

// A check that is running is abandoned: the fetch ends with this object.
UpdateChecker::~UpdateChecker() = default;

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

    NetworkServices::Fetch fetch;
    fetch.url = feed;
    fetch.timeoutMilliseconds = transferTimeoutMs;
    fetch.maximumSize = Appcast::maximumFeedSize;
    fetch.readAheadSize = readAheadSize;
    // Each redirect is checked against the same rule as the feed itself.
    fetch.allowRedirect = &UpdateChecker::isAllowedFeedUrl;
    m_check = new QObject(this);
    m_deadline->start(m_checkDeadline);
    NetworkModule::whenLoaded([this, check = m_check, fetch](NetworkServices* services) {
        // Gone with the checker, or given up meanwhile.
        if (!check) {
            return;
        }
        if (services == nullptr) {
            finish(failure(QStringLiteral("The update check failed: the network module cannot be loaded.")));
            return;
        }
        services->fetch(fetch, check, [this](const NetworkServices::Fetched& fetched) { this->fetched(fetched); });
    });
}

void UpdateChecker::giveUp() {
    delete m_check;
    finish(failure(unreachableMessage()));
}

void UpdateChecker::fetched(const NetworkServices::Fetched& fetched) {
    using Outcome = NetworkServices::Fetched::Outcome;
    if (fetched.outcome == Outcome::RedirectRefused) {
        finish(failure(QStringLiteral("The update server sent the check to an address that is not https.")));
        return;
    }
    if (fetched.outcome == Outcome::TooManyRedirects) {
        finish(failure(QStringLiteral("The update server redirected the check too many times.")));
        return;
    }
    if (fetched.outcome == Outcome::TooLarge) {
        finish(failure(tooLargeMessage()));
        return;
    }
    if (fetched.outcome != Outcome::Completed || fetched.statusCode >= 400) {
        finish(failure(networkFailureMessage(fetched)));
        return;
    }
    // Read on a thread of the pool, so that neither the window nor kelvaro:// requests wait for it.
    auto promise = std::make_shared<QPromise<UpdateCheckResult>>();
    auto* parsing = new QFutureWatcher<UpdateCheckResult>(m_check);
    connect(parsing, &QFutureWatcher<UpdateCheckResult>::finished, this, [this, parsing] {
        if (parsing->future().resultCount() > 0) {
            finish(parsing->result());
        }
    });
    parsing->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, feed = fetched.data, current = m_currentVersion] {
        promise->start();
        promise->addResult(resultOf(feed, current));
        promise->finish();
    });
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
    m_deadline->stop();
    if (m_check) {
        // What is left of the check ends once this answer has been handled.
        m_check->deleteLater();
        m_check = nullptr;
    }
    result.version = displayText(result.version);
    result.message = displayText(result.message);
    m_checking = false;
    emit checkingChanged(false);
    emit checkFinished(result);
}
