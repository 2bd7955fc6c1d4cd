#include "integrations/SlackAPIWrapper.h"

#include "integrations/KeychainHelper.h"
#include "integrations/SlackRecords.h"
#include "networking/NetworkController.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"

#include <QDesktopServices>
#include <nlohmann/json.hpp>

namespace {

constexpr auto kProfilePath = "/api/users.profile.set";
constexpr auto kScope = "identity.basic";

// A JSON string per RFC 8259: quotation marks, reverse solidi and control characters escaped,
// everything else (emoji included) written as it is.
QString jsonString(const QString& text) {
    const nlohmann::json value = text.toStdString();
    return QString::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

SlackAPIWrapper::SlackAPIWrapper()
    : m_helper(OAuthService::Slack, Configuration::slackClientId(), Configuration::slackClientSecret(),
               {QString::fromLatin1(kScope)}, Configuration::oauthRedirectUrl()) {}

void SlackAPIWrapper::beginOAuth() {
    const std::optional<QUrl> url = m_helper.codeRequestURL();
    if (!url) {
        qFatal("Unable to build code request URL.");
    }
    QDesktopServices::openUrl(*url);
}

QString SlackAPIWrapper::profileText(const QString& text, const QString& slackFormattedEmoji) {
    return QStringLiteral("{\"status_text\": ") + jsonString(text) + QStringLiteral(",\n\"status_emoji\": ") +
           jsonString(slackFormattedEmoji) + QStringLiteral("}");
}

void SlackAPIWrapper::updateProfileStatus(const QString& text, const QString& slackFormattedEmoji,
                                          std::function<void(bool)> completion) {
    const QList<URLText::QueryItem> queryItems{{QStringLiteral("profile"), profileText(text, slackFormattedEmoji)}};

    const QUrl api = Configuration::slackApiUrl();
    // The keychain may take long (an unlock prompt, a stuck keyring): the request is sent when the
    // token has arrived, and the main thread goes on meanwhile.
    KeychainHelper::shared().copySecurelyStoredToken(
        [queryItems, api, completion = std::move(completion)](const KeychainHelper::TokenResult& read) {
            // A keychain that failed (stuck, locked, refused) may well hold the token: a request
            // without it would only be refused. Nothing goes to Slack, and a run of such failures
            // is told once, as the keychain tells its own line once.
            if (read.error && read.error->code() == KeychainHelper::KeychainError::Code::unhandledError) {
                if (read.firstFailureOfRun) {
                    Log::systemLog(QStringLiteral("Slack status not updated: the keychain did not give the token"));
                }
                if (completion) {
                    completion(false);
                }
                return;
            }
            HTTPHeaders headers;
            // Without a stored token the request still goes out; Slack then refuses it.
            if (!read.error) {
                headers.append(
                    {QStringLiteral("Authorization"), QStringLiteral("Bearer ") + read.token.value_or(QString())});
            }
            if (!api.isValid() || api.scheme().isEmpty() || api.host().isEmpty()) {
                // A mistyped KELVARO_SLACK_API_URL must not stop the program on every status change.
                // The caller still hears back, as for any failed request.
                if (completion) {
                    completion(false);
                }
                return;
            }
            NetworkController::shared().performTask<SlackUpdateStatusResponse>(
                api.scheme(), api.host(), api.port(), QString::fromLatin1(kProfilePath), queryItems, std::nullopt,
                std::nullopt, headers, [completion](NetworkResponse<SlackUpdateStatusResponse> reply) {
                    if (completion) {
                        completion(reply.isSuccess());
                    }
                });
        });
}
