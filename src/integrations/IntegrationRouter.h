#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <functional>

class SignStatus;

/// Passes every status change on to the user's webhook and to their Slack status. Creating it
/// subscribes it to `signStatusDidChangeNotification` (any sender) on the default notification
/// centre; destroying it unsubscribes it. It keeps no state between notifications, and requests it
/// started run on after it is gone. Main thread only.
class IntegrationRouter final {
public:
    IntegrationRouter();
    ~IntegrationRouter();
    IntegrationRouter(const IntegrationRouter&) = delete;
    IntegrationRouter& operator=(const IntegrationRouter&) = delete;

    /// Sends the webhook for the new status, then updates Slack. Returns before either request
    /// completes.
    void signStatusChanged(const SignStatus& status);

    /// Builds and starts the webhook request for a lit preset: nothing is sent without
    /// "HookURLKey" and "SlackUsernameKey", for `Off`, or when the address is not an absolute
    /// http(s) address. `success(true)` is called on the main thread when the hook answered with a
    /// 2xx status; otherwise `success` is not called.
    void sendHook(const SignStatus& status, std::function<void(bool)> success);

    /// Sets the Slack status to the preset's name and emoji, or clears it for `Off`, through a
    /// fresh `SlackAPIWrapper`; `completion` gets its result.
    void updateSlack(const SignStatus& status, std::function<void(bool)> completion);

private:
    NotificationCenter::Token m_observation = 0;
};
