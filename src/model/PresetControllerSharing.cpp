// The preset store's export, share link and import.
#include "model/PresetController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URLText.h"

#include <QStringDecoder>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

constexpr auto kSharedPresetPrefix = "kelvaro://sharedPreset/";
constexpr auto kErrorParsingPreset = "error parsing preset";
// Besides letters, digits and "-._~", the link keeps these ASCII characters as they are; every other
// UTF-8 byte (controls, blanks, DEL, the rest of the punctuation, non-ASCII) is percent-encoded.
const QByteArray kUnencodedPunctuation = QByteArrayLiteral("!$&'()*+,:;");

QString percentEncode(const QString& text) {
    return QString::fromLatin1(URLText::percentEncoded(text, kUnencodedPunctuation));
}

// None when a percent sign is not followed by two hexadecimal digits or the bytes are not UTF-8.
// A plus sign stays a plus sign.
std::optional<QByteArray> percentDecode(const QString& text) {
    const std::optional<QByteArray> decoded = URLText::percentDecoded(text.toUtf8());
    if (!decoded) {
        return std::nullopt;
    }
    // Stateless, so that a sequence cut off at the end counts as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString checked = utf8(*decoded);
    Q_UNUSED(checked)
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace

QString PresetController::exportPresets(const QList<SignPresetPtr>& presets) const {
    QString result;
    for (const auto& preset : presets) {
        try {
            result += QString::fromStdString(
                preset->jsonValue().dump(-1, ' ', false, nlohmann::json::error_handler_t::strict));
        } catch (const nlohmann::json::exception&) {
            Log::standardOutput(QLatin1String(kErrorParsingPreset));
        }
    }
    return result;
}

QString PresetController::shareFirstPreset() {
    const QString prefix = QLatin1String(kSharedPresetPrefix);
    const QList<SignPresetPtr> list = presets();
    if (list.isEmpty()) {
        return prefix;
    }
    return prefix + percentEncode(exportPresets({list.first()}));
}

void PresetController::importPresets(const QString& jsonString) {
    const auto decoded = percentDecode(jsonString);
    if (!decoded) {
        return;
    }
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(decoded->cbegin(), decoded->cend());
    } catch (const nlohmann::json::exception& error) {
        Log::standardOutput(QString::fromUtf8(error.what()));
        return;
    }
    if (!value.is_object()) {
        Log::standardOutput(QLatin1String(kErrorParsingPreset));
        return;
    }
    bool colorWasRead = false;
    SignPresetPtr preset = SignPreset::fromDictionary(value, &colorWasRead);
    if (!colorWasRead) {
        // Without a colour the preset would be an empty black one: refuse it instead.
        Log::standardOutput(QLatin1String(kErrorParsingPreset));
        return;
    }
    for (const QString& text : {preset->name(), preset->emoji()}) {
        if (const std::optional<QString> reason = PropertyList::unwritableCharacter(text)) {
            // Taken in, it would make every later save of the list fail.
            Log::standardOutput(QLatin1String(kErrorParsingPreset) + QStringLiteral(": ") + *reason);
            return;
        }
    }
    appendPreset(preset);
}
