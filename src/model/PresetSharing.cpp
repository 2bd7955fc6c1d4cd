// The preset store's export, share link and import.
#include "Log.h"
#include "PresetController.h"
#include "PropertyList.h"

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
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(kUnencodedPunctuation));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// None when a percent sign is not followed by two hexadecimal digits or the bytes are not UTF-8.
// A plus sign stays a plus sign.
std::optional<QByteArray> percentDecode(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded += bytes[i];
            continue;
        }
        const int high = i + 1 < bytes.size() ? hexValue(bytes[i + 1]) : -1;
        const int low = i + 2 < bytes.size() ? hexValue(bytes[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Stateless, so that a sequence cut off at the end counts as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString checked = utf8(decoded);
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
