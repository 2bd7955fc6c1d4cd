#include "CustomURLSchemeHandler.h"

#include "CustomURLRequest.h"
#include "HotKeyActionTarget.h"
#include "Log.h"
#include "PresetController.h"

#include <QColor>

namespace {

void light(const SignPresetPtr& preset) {
    // The action does not read its event: a request passes none.
    if (HotKeyActionTarget* target = HotKeyActionTarget::shared()) {
        target->activatePreset(nullptr, preset);
    }
}

/// A preset of the request's colour, name and emoji; appended to the saved list when asked.
/// A colour text without a hexadecimal number makes nothing.
SignPresetPtr createPreset(const CustomURLRequest& request) {
    const std::optional<ColorChannels> channels = readHexColor(request.color().value_or(QString()));
    if (!channels) {
        return nullptr;
    }
    // The channels are 0..255 here, so the colour carries them exactly.
    const QColor color(static_cast<int>(channels->red), static_cast<int>(channels->green),
                       static_cast<int>(channels->blue));
    auto preset = std::make_shared<SignPreset>(request.name().value_or(QString()), request.emoji().value_or(QString()),
                                               color, std::nullopt);
    if (request.save().value_or(false)) {
        PresetController::shared().appendPreset(preset);
    }
    return preset;
}

} // namespace

CustomURLSchemeHandler& CustomURLSchemeHandler::shared() {
    static CustomURLSchemeHandler handler;
    return handler;
}

void CustomURLSchemeHandler::handleAppleEvent(const QString& url) {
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
