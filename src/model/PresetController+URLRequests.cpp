// Finding the preset that a kelvaro:// request names.
#include "CustomURLRequest.h"
#include "PresetController.h"

namespace {

// Canonically equivalent texts compare equal.
QString canonical(const QString& text) {
    // NFC composes characters, so "e" followed by a combining accent equals a precomposed "é".
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

SignPresetPtr PresetController::findPreset(const CustomURLRequest& request) {
    const QList<SignPresetPtr> list = presets();
    // The first field present decides, even when its test finds nothing.
    if (const std::optional<QString> name = request.name()) {
        QString wanted = *name;
        // Only the literal "%20" is decoded, and other escapes stay as they are. For example,
        // "Team%20Meeting" becomes "team meeting", which is found inside "Weekly Team Meeting".
        wanted.replace(QStringLiteral("%20"), QStringLiteral(" "));
        wanted = canonical(wanted.toLower());
        // An empty text is contained in every name, so it would match the first preset; it is
        // refused instead.
        if (wanted.isEmpty()) {
            return nullptr;
        }
        for (const SignPresetPtr& preset : list) {
            if (canonical(preset->name().toLower()).contains(wanted)) {
                return preset;
            }
        }
        return nullptr;
    }
    if (const std::optional<QString> emoji = request.emoji()) {
        const QString wanted = canonical(*emoji);
        for (const SignPresetPtr& preset : list) {
            // The emoji must match whole, unlike the name, which may match a part.
            if (canonical(preset->emoji()) == wanted) {
                return preset;
            }
        }
        return nullptr;
    }
    if (const std::optional<QString> color = request.color()) {
        // An unreadable colour text finds nothing rather than falling through to another field.
        const std::optional<ColorChannels> channels = readHexColor(*color);
        if (!channels) {
            return nullptr;
        }
        for (const SignPresetPtr& preset : list) {
            if (preset->red() == channels->red && preset->green() == channels->green &&
                preset->blue() == channels->blue) {
                return preset;
            }
        }
    }
    return nullptr;
}
