// Finding the preset that a kelvaro:// request names.
#include "model/PresetController.h"
#include "url_requests/CustomURLRequest.h"

SignPresetPtr PresetController::findPreset(const CustomURLRequest& request) {
    const QList<SignPresetPtr> list = presets();
    // The first field present decides, even when its test finds nothing.
    if (const std::optional<QString> name = request.name()) {
        QString wanted = *name;
        wanted.replace(QStringLiteral("%20"), QStringLiteral(" "));
        wanted = SignPreset::foldName(wanted);
        if (wanted.isEmpty()) {
            return nullptr;
        }
        // Each preset keeps its folded name: the scan compares texts and folds none.
        for (const SignPresetPtr& preset : list) {
            if (preset->foldedName().contains(wanted)) {
                return preset;
            }
        }
        return nullptr;
    }
    if (const std::optional<QString> emoji = request.emoji()) {
        const QString wanted = SignPreset::canonicalText(*emoji);
        for (const SignPresetPtr& preset : list) {
            if (preset->canonicalEmoji() == wanted) {
                return preset;
            }
        }
        return nullptr;
    }
    if (const std::optional<QString> color = request.color()) {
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
