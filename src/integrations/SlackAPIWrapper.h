#pragma once

#include "integrations/OAuthHelper.h"

#include <QString>
#include <functional>

/// The program's one contact with Slack: sets the user's profile status, and starts sign-in in
/// the browser. Made for one use; a request it started runs on without it.
class SlackAPIWrapper final {
public:
    /// Reads the client settings from the configuration. An invalid redirect address is a
    /// programming error and stops the program.
    SlackAPIWrapper();

    const OAuthHelper& helper() const { return m_helper; }

    /// Opens Slack's authorize page in the user's default browser.
    void beginOAuth();

    /// Sets the status text and emoji (two empty texts clear it) with the token from the keychain;
    /// with no token stored the request goes out without "Authorization". When the keychain fails
    /// (stuck, locked, refused) nothing is sent, and the first of a run of such failures is logged
    /// to the system log. Returns at once: the
    /// request is sent when the keychain has answered (requests go out in the order of the calls).
    /// `completion`, when given, is called once on the main thread: true when Slack's reply
    /// decodes, false for every failure.
    void updateProfileStatus(const QString& text, const QString& slackFormattedEmoji,
                             std::function<void(bool)> completion = {});

    /// The "profile" value: a two-member JSON object, "status_text" and "status_emoji".
    static QString profileText(const QString& text, const QString& slackFormattedEmoji);

private:
    const OAuthHelper m_helper;
};
