#pragma once

#include "platform/network/NetworkServices.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QTimer;

/// Supplies the update checker with the address of its feed.
class UpdateCheckerDelegate {
public:
    virtual ~UpdateCheckerDelegate() = default;
    /// The feed's address; none when there is no feed.
    virtual std::optional<QString> feedURLString(QObject* updater) const = 0;
};

/// What one check found.
struct UpdateCheckResult {
    enum class Kind { UpToDate, UpdateAvailable, Failed };
    Kind kind = Kind::Failed;
    /// The newest version the feed lists (UpToDate, UpdateAvailable).
    QString version;
    /// Its release page: an http or https address, else empty.
    QUrl releasePage;
    /// One sentence for the user: "You're up to date.", "Kelvaro 2.0 is available." or what went wrong.
    QString message;
};

/// "Check for Updates…": fetches the feed that the delegate names, finds the newest version it
/// lists and compares it with this program's. It only informs: nothing is downloaded or run. The
/// feed must be an https address; plain http is accepted only for a loopback host (tests, a
/// local mirror). Nothing is checked unless checkForUpdates() is called. The feed is fetched through
/// the network module; a feed larger than Appcast::maximumFeedSize is refused as it arrives, and
/// the feed is read on a thread of its own. A whole check takes at most checkDeadline: a server
/// that keeps the transfer alive with a byte now and then is given up then, as one that cannot be
/// reached.
class UpdateChecker final : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecker(QString currentVersion, QObject* parent = nullptr);
    ~UpdateChecker() override;

    void setDelegate(UpdateCheckerDelegate* delegate) { m_delegate = delegate; }
    const QString& currentVersion() const { return m_currentVersion; }
    bool isChecking() const { return m_checking; }

    /// The time a whole check may take, from checkForUpdates() to checkFinished().
    static constexpr std::chrono::milliseconds checkDeadline{30'000};
    /// Another limit for the checks that start from now on (tests).
    void setCheckDeadline(std::chrono::milliseconds deadline) { m_checkDeadline = deadline; }

    /// Starts a check; checkFinished() follows once. Ignored while a check runs.
    void checkForUpdates();

    /// Whether a feed or release page may be fetched from `url`.
    static bool isAllowedFeedUrl(const QUrl& url);

    /// `text` as it may be shown: without control, bidirectional or other format characters, and
    /// cut to a few lines' length.
    static QString displayText(const QString& text);

signals:
    void checkingChanged(bool checking);
    void checkFinished(const UpdateCheckResult& result);

private:
    void fetched(const NetworkServices::Fetched& fetched);
    void finish(UpdateCheckResult result);
    static UpdateCheckResult resultOf(const QByteArray& feed, const QString& currentVersion);

    void giveUp();

    QString m_currentVersion;
    UpdateCheckerDelegate* m_delegate = nullptr;
    /// Holds what the running check has under way, the transfer and the reading of the feed:
    /// deleting it abandons both.
    QPointer<QObject> m_check;
    QTimer* m_deadline;
    std::chrono::milliseconds m_checkDeadline = checkDeadline;
    bool m_checking = false;
};
