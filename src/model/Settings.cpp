/*
 * Reads and writes the application's settings through the standard user defaults and keeps no
 * values itself. initialize() registers the defaults that reads fall back on. brightness() turns
 * whatever is stored into a float in 0-100. The hot-key accessors pass through HotKey's stored
 * form, and the registered-key bridges match against the global service through RegisteredHotKeys.
 */
#include "model/Settings.h"

#include "model/RegisteredHotKeys.h"
#include "platform/foundation/ApplicationShared.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDefaultBrightness = 100.0;
constexpr double kMinimumBrightness = 0.0;
constexpr double kMaximumBrightness = 100.0;
// Command, Option and Shift with the device bits of a recorded key event.
constexpr quint64 kDefaultModifierFlags = 0x1A012A;
constexpr quint16 kOKeyCode = 31;
constexpr quint16 kFKeyCode = 3;

} // namespace

Settings& Settings::shared() {
    // The constructor is private, so this lambda, built inside a member, is the only way the
    // instance gets made.
    return ApplicationShared<Settings>::instance([] { return new Settings; });
}

void Settings::initialize() {
    UserDefaults::standard().registerDefaults({
        {autoStartAtLoginKey(), PlistValue::boolean(false)},
        {brightnessKey(), PlistValue::real(kDefaultBrightness)},
        {offHotKeyKey(), HotKey{kOKeyCode, kDefaultModifierFlags}.storedForm()},
        {windowHotKeyKey(), HotKey{kFKeyCode, kDefaultModifierFlags}.storedForm()},
    });
}

float Settings::brightness() const {
    const auto value = UserDefaults::standard().objectForKey(brightnessKey());
    if (!value) {
        // Only before the defaults are registered; a missing number reads as 0, as it always has.
        return static_cast<float>(kMinimumBrightness);
    }
    std::optional<double> number;
    // Integers, reals and numeric text all count: " 42 " reads as 42 and "250" reads as 100 after
    // the clamp.
    if (value->isInteger() || value->isReal()) {
        number = value->numberAsDouble();
    } else if (const auto text = value->asString()) {
        bool isNumber = false;
        const double parsed = text->trimmed().toDouble(&isNumber);
        if (isNumber) {
            number = parsed;
        }
    }
    // NaN has to be caught here, since std::clamp returns it unchanged; infinities do reach the
    // clamp and give 0 or 100.
    if (!number || std::isnan(*number)) {
        return static_cast<float>(kDefaultBrightness);
    }
    return static_cast<float>(std::clamp(*number, kMinimumBrightness, kMaximumBrightness));
}

WebhookMessageType Settings::hookFormatMessage() const {
    return UserDefaults::standard().integerForKey(hookFormatKey()) ==
                   static_cast<qint64>(WebhookMessageType::dataValues)
               ? WebhookMessageType::dataValues
               : WebhookMessageType::messageBody;
}

std::optional<HotKey> Settings::hotKey(const QString& key) const {
    const auto value = UserDefaults::standard().objectForKey(key);
    // A value that exists but is no well-formed hot key reads as none, just like a missing one.
    const auto hotKey = value ? HotKey::fromStoredForm(*value) : std::nullopt;
    if (hotKey) {
        // value is non-null here, because a hot key is only parsed from a present value.
        Log::standardOutput(QStringLiteral("get ") + key + QStringLiteral(": ") + value->description());
    } else {
        Log::standardOutput(QStringLiteral("get") + key + QStringLiteral(": nil"));
    }
    return hotKey;
}

void Settings::update(const HotKey& hotKey, const QString& key) {
    UserDefaults::standard().setObject(hotKey.storedForm(), key);
}

// The bridges to the hot-key service: no storage of their own, and nothing is registered.

std::optional<GlobalHotKey> Settings::registeredOffHotKey() const {
    // Goes through hotKey(), so every read also logs.
    return registeredKeyFor(hotKey(offHotKeyKey()));
}

void Settings::setRegisteredOffHotKey(const std::optional<GlobalHotKey>& key) {
    // None stores nothing but still emits, so listeners re-read the unchanged key.
    if (key) {
        update(storedKeyFor(*key), offHotKeyKey());
    }
    emit registeredOffHotKeyChanged();
}

std::optional<GlobalHotKey> Settings::registeredWindowHotKey() const {
    return registeredKeyFor(hotKey(windowHotKeyKey()));
}

void Settings::setRegisteredWindowHotKey(const std::optional<GlobalHotKey>& key) {
    if (key) {
        update(storedKeyFor(*key), windowHotKeyKey());
    }
    emit registeredWindowHotKeyChanged();
}
