/*
 * Passes each sign status change on to the user's webhook and then to Slack. The constructor
 * subscribes to the default notification centre with a callback that captures `this`, and the
 * destructor removes it, so the callback stops before the object is gone. `sendHook` reads the
 * stored hook, username and message format. It then builds either an IFTTT trigger address with an
 * empty JSON body, or a message body posted to the stored address itself. `updateSlack` hands the
 * preset's name and emoji to a fresh `SlackAPIWrapper`.
 */
#include "integrations/IntegrationRouter.h"

#include "integrations/SlackAPIWrapper.h"
#include "integrations/StatusColorEstimation.h"
#include "model/Settings.h"
#include "model/SignStatus.h"
#include "networking/NetworkController.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLText.h"
#include "platform/foundation/UserDefaults.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace {

// Used as the IFTTT event name when no event name is stored under the event name key.
const QString kDefaultEventName = QStringLiteral("Status Updated:");

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch: the hook's timestamps count from there.
constexpr double kReferenceDateSinceUnixEpoch = 978'307'200.0;

// Inclusive bounds of the statuses counted as success: 204 passes, 300 does not.
constexpr int kFirstSuccessStatus = 200;
constexpr int kLastSuccessStatus = 299;

// Fractional, since the duration is in double seconds: at Unix time 978'307'260.5 this returns
// 60.5.
double secondsSinceReferenceDate() {
    const std::chrono::duration<double> sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return sinceEpoch.count() - kReferenceDateSinceUnixEpoch;
}

// The webhook address the user stored: only an absolute http or https address is used.
QUrl webhookAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return url;
}

// The IFTTT Maker trigger: base, "/trigger/<event>/with/key/<key>" and the three values.
QUrl iftttTriggerAddress(const QString& event, const QString& key, const QString& username, const QString& presetName,
                         const QUrl& picture) {
    // Query, fragment and trailing slash are dropped so that appending "/trigger/..." to a base
    // ending in "/" does not give "//trigger".
    const QByteArray base =
        Configuration::iftttUrl().toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    // Each value goes through `URLText` on its own before joining, and the hook text is used here
    // as the key, not as an address.
    const QByteArray address = base + "/trigger/" + URLText::pathSegment(event) + "/with/key/" +
                               URLText::pathSegment(key) + "?value1=" + URLText::queryComponent(username) +
                               "&value2=" + URLText::queryComponent(presetName) +
                               "&value3=" + URLText::queryComponent(picture.toString(QUrl::FullyEncoded));
    // An invalid or relative result becomes an empty URL, which `sendHook` treats as nothing to
    // send.
    const QUrl url = QUrl::fromEncoded(address, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() ? url : QUrl();
}

} // namespace

IntegrationRouter::IntegrationRouter() {
    m_observation = NotificationCenter::defaultCenter().addObserver(
        signStatusDidChangeNotification, nullptr,
        [this](const TypedNotification<SignStatus>& notification) { signStatusChanged(notification.value); });
}

IntegrationRouter::~IntegrationRouter() {
    NotificationCenter::defaultCenter().removeObserver(m_observation);
}

// Both requests start whatever the other does; the hook's callback is only ever called with true,
// and Slack's logs only when it was updated.
void IntegrationRouter::signStatusChanged(const SignStatus& status) {
    sendHook(status, [](bool) { Log::standardOutput(QStringLiteral("sent hook")); });
    updateSlack(status, [](bool updated) {
        if (updated) {
            Log::standardOutput(QStringLiteral("updated slack"));
        }
    });
}

void IntegrationRouter::sendHook(const SignStatus& status, std::function<void(bool)> success) {
    const Settings& settings = Settings::shared();
    const UserDefaults& defaults = UserDefaults::standard();
    // Without a hook or a username nothing is sent in either format, since the username also fills
    // "value1" of the IFTTT trigger.
    const std::optional<QString> hook = defaults.stringForKey(settings.hookURLKey());
    if (!hook) {
        return;
    }
    const std::optional<QString> username = defaults.stringForKey(settings.slackUsernameKey());
    if (!username) {
        return;
    }
    const SignPresetPtr preset = status.preset();
    if (!status.isOn() || !preset) {
        return;
    }
    const QUrl picture = statusPictureURL(estimatedColor(*preset));

    QUrl address;
    nlohmann::json body;
    // In this format the stored hook text is the IFTTT key; in the other it is the full address.
    if (settings.hookFormatMessage() == WebhookMessageType::dataValues) {
        const QString event = defaults.stringForKey(settings.hookEventNameKey()).value_or(kDefaultEventName);
        address = iftttTriggerAddress(event, *hook, *username, preset->name(), picture);
        // All three values travel in the query, so the body is just "{}".
        body = nlohmann::json::object();
    } else {
        address = webhookAddress(*hook);
        body = {
            {"text", (QStringLiteral("Changed status to ") + preset->emoji() + QLatin1Char(' ') + preset->name())
                         .toStdString()},
            {"username", username->toStdString()},
            {"icon_url", picture.toString(QUrl::FullyEncoded).toStdString()},
            {"timestamp", secondsSinceReferenceDate()},
            {"status", status.jsonValue()},
        };
    }

    QByteArray serialized;
    try {
        // `dump` throws on strings that are not valid UTF-8, and such a body is not sent.
        serialized = QByteArray::fromStdString(body.dump(2));
    } catch (const nlohmann::json::exception&) {
        return;
    }
    // Checked after serializing, so an empty address from either builder still ends here without a
    // request.
    if (address.isEmpty()) {
        return;
    }

    // Posted at most once: a webhook that fires twice posts its message twice.
    NetworkController::postOnce(address, QByteArrayLiteral("application/json"), serialized,
                                [success = std::move(success)](const NetworkController::TaskResult& reply) {
                                    // The body is there when the reply arrived whole.
                                    const bool answered = reply.statusCode &&
                                                          *reply.statusCode >= kFirstSuccessStatus &&
                                                          *reply.statusCode <= kLastSuccessStatus && reply.data;
                                    // `success` may be empty; a failed or non-2xx reply calls
                                    // nothing.
                                    if (answered && success) {
                                        success(true);
                                    }
                                });
}

void IntegrationRouter::updateSlack(const SignStatus& status, std::function<void(bool)> completion) {
    SlackAPIWrapper wrapper;
    const SignPresetPtr preset = status.preset();
    if (status.isOn() && preset) {
        wrapper.updateProfileStatus(preset->name(), preset->emoji(), std::move(completion));
    } else {
        // An empty name and emoji clear the Slack status.
        wrapper.updateProfileStatus(QString(), QString(), std::move(completion));
    }
}
