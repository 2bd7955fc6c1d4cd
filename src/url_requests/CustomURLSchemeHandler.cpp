#include "url_requests/CustomURLSchemeHandler.h"

#include "model/HotKeyActionTarget.h"
#include "model/PresetController.h"
#include "platform/foundation/ApplicationShared.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "url_requests/CustomURLRequest.h"

#include <optional>

namespace {

constexpr double kChannelScale = 255.0;
constexpr auto kRefusedPrefix = "unable to create the preset: ";

void light(const SignPresetPtr& preset) {
    // The action does not read its event: a request passes none.
    if (HotKeyActionTarget* target = HotKeyActionTarget::shared()) {
        target->activatePreset(nullptr, preset);
    }
}

/// Why the request's name or emoji cannot be kept in a preset: a character that the saved list
/// cannot hold would make every later save of the list (and of the sign's state) fail.
std::optional<QString> unsavableText(const CustomURLRequest& request) {
    for (const std::optional<QString>& text : {request.name(), request.emoji()}) {
        if (text) {
            if (std::optional<QString> reason = PropertyList::unwritableCharacter(*text)) {
                return reason;
            }
        }
    }
    return std::nullopt;
}

/// A preset of the request's colour, name and emoji; appended to the saved list when asked.
/// A colour text without a hexadecimal number makes nothing.
SignPresetPtr createPreset(const CustomURLRequest& request) {
    const std::optional<ColorChannels> channels = readHexColor(request.color().value_or(QString()));
    if (!channels) {
        return nullptr;
    }
    // Each channel over 255 as a double converts back to exactly that channel.
    const ColorComponents color{static_cast<double>(channels->red) / kChannelScale,
                                static_cast<double>(channels->green) / kChannelScale,
                                static_cast<double>(channels->blue) / kChannelScale};
    auto preset = std::make_shared<SignPreset>(request.name().value_or(QString()), request.emoji().value_or(QString()),
                                               color, std::nullopt);
    if (request.save().value_or(false)) {
        PresetController::shared().appendPreset(preset);
    }
    return preset;
}

} // namespace

CustomURLSchemeHandler& CustomURLSchemeHandler::shared() {
    return ApplicationShared<CustomURLSchemeHandler>::instance([] { return new CustomURLSchemeHandler; });
}

void CustomURLSchemeHandler::openURL(const QString& url) {
    const std::optional<RequestURLParts> parts = parseRequestURL(url);
    if (!parts || !parts->host) {
        return;
    }
    const std::optional<ArgumentType> host = argumentTypeFromRawValue(*parts->host);
    if (!host) {
        return;
    }
    CustomURLRequest request(*host);
    if (parts->queryItems) {
        request.updateQueries(*parts->queryItems);
    }

    PresetController& store = PresetController::shared();
    switch (*host) {
    case ArgumentType::preset:
    case ArgumentType::presetShort:
        if (const SignPresetPtr preset = store.findPreset(request)) {
            light(preset);
        }
        break;
    case ArgumentType::update:
    case ArgumentType::updateShort:
        // A preset that is found is lit unchanged; only when none is found does the colour count.
        if (const SignPresetPtr preset = store.findPreset(request)) {
            light(preset);
        } else if (request.color()) {
            if (const std::optional<QString> reason = unsavableText(request)) {
                // Refused where it comes in, so that the saved list can always be written.
                Log::standardOutput(QLatin1String(kRefusedPrefix) + *reason);
                return;
            }
            if (const SignPresetPtr created = createPreset(request)) {
                light(created);
            }
        }
        break;
    case ArgumentType::help:
    case ArgumentType::helpShort:
    case ArgumentType::helpDash:
    case ArgumentType::helpDashShort:
    case ArgumentType::status:
    case ArgumentType::statusShort:
    case ArgumentType::unknown:
        break;
    }
    Log::standardOutput(QStringLiteral("Success!"));
}
