#pragma once

#include "model/HotKey.h"
#include "platform/hotkeys/GlobalHotKey.h"

#include <QObject>
#include <QString>
#include <optional>

/// The format of the webhook message (raw values are stored under "HookFormatKey").
enum class WebhookMessageType { messageBody = 0, dataValues = 1 };

/// The names of the application's keys in the user defaults, their registered defaults, and the
/// two global keys that belong to no preset. Holds no values: every read goes to UserDefaults.
class Settings final : public QObject {
    Q_OBJECT

public:
    static Settings& shared();

    QString onboardingCompleteKey() const { return QStringLiteral("OnboardingComplete"); }
    QString autoStartAtLoginKey() const { return QStringLiteral("AutoStartAtLoginKey"); }
    QString brightnessKey() const { return QStringLiteral("BrightnessKey"); }
    QString hookEventNameKey() const { return QStringLiteral("HookEventNameKey"); }
    QString hookFormatKey() const { return QStringLiteral("HookFormatKey"); }
    QString hookURLKey() const { return QStringLiteral("HookURLKey"); }
    QString slackUsernameKey() const { return QStringLiteral("SlackUsernameKey"); }
    QString offHotKeyKey() const { return QStringLiteral("offHotKeyKey"); }
    QString windowHotKeyKey() const { return QStringLiteral("windowHotKeyKey"); }

    /// Registers the defaults of "AutoStartAtLoginKey", "BrightnessKey" and the two hot keys.
    void initialize();
    /// The sign's brightness as stored (or registered) under "BrightnessKey", in 0-100: a number (or
    /// a text that is one) outside that range is held to it; a value that is no number (NaN, other
    /// text, a Boolean) reads as the default, 100, since the file may have been edited by hand. No
    /// value at all (the defaults not registered yet) reads as 0, as a missing number does.
    float brightness() const;
    /// dataValues when "HookFormatKey" holds 1, messageBody for anything else.
    WebhookMessageType hookFormatMessage() const;
    /// The hot key stored (or registered) under `key`; prints "get <key>: <dictionary>", or
    /// "get<key>: nil" when there is no well-formed hot key.
    std::optional<HotKey> hotKey(const QString& key) const;
    /// Stores the hot key under `key`. Registers nothing.
    void update(const HotKey& hotKey, const QString& key);

    /// The registered global key equal to the stored sign-off key, or none.
    std::optional<GlobalHotKey> registeredOffHotKey() const;
    /// Stores a recorded key as the sign-off key; none leaves the stored key. Registers nothing.
    void setRegisteredOffHotKey(const std::optional<GlobalHotKey>& key);
    /// The registered global key equal to the stored show-window key, or none.
    std::optional<GlobalHotKey> registeredWindowHotKey() const;
    /// Stores a recorded key as the show-window key; none leaves the stored key. Registers nothing.
    void setRegisteredWindowHotKey(const std::optional<GlobalHotKey>& key);

signals:
    void registeredOffHotKeyChanged();
    void registeredWindowHotKeyChanged();

private:
    Settings() = default;
};
