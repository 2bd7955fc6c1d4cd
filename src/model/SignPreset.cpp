/*
 * Keeps a sign preset's name, emoji, 64-bit colour channels and optional hot key, and converts it
 * between colours, the stored property-list form and the JSON dictionary of a share link. Colours
 * come in as components times 255, truncated, and go out divided by 255 again. The folded name and
 * canonical emoji are caches filled on first read and cleared by their setters. The hot-key bridge
 * only matches and converts keys through RegisteredHotKeys.
 */
#include "model/SignPreset.h"

#include "model/RegisteredHotKeys.h"
#include "platform/foundation/NumberLimits.h"

#include <QRgba64>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

constexpr double kChannelScale = 255.0;
constexpr qint64 kChannelMaximum = 255;
// 65535 / 255: one step of an 8-bit channel in 16 bits.
constexpr qint64 kEightToSixteenBits = 257;

// The fields are 64-bit because extended-range components can give channels far outside 0..255,
// negative ones too.
struct Channels {
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
};

// A colour's components times 255, truncated toward zero. A colour in the standard range holds
// 16 bits v per component, so the product is v * 255 / 65535 = v / 257, computed exactly: 0.8
// (kept as 52428) gives 204 and 0.1 (kept as 6554) gives 25.
Channels channelsOf(const QColor& color) {
    // Extended colours are read as floating-point components, so 1.2 gives 306, which the 16-bit
    // path below could not express.
    if (color.spec() == QColor::ExtendedRgb) {
        // Extended components are floats and may lie outside 0..1; a product that cannot be a
        // channel (not finite, beyond 64 bits) gives 0.
        return {SignPreset::channelFromComponent(color.redF()).value_or(0),
                SignPreset::channelFromComponent(color.greenF()).value_or(0),
                SignPreset::channelFromComponent(color.blueF()).value_or(0)};
    }
    // toRgb first converts other specs such as HSV or CMYK; then 65535 / 257 gives 255 and 257 /
    // 257 gives 1.
    const QRgba64 rgb = color.toRgb().rgba64();
    return {rgb.red() / kEightToSixteenBits, rgb.green() / kEightToSixteenBits, rgb.blue() / kEightToSixteenBits};
}

Channels channelsOf(const ColorComponents& color) {
    return {SignPreset::channelFromComponent(color.red).value_or(0),
            SignPreset::channelFromComponent(color.green).value_or(0),
            SignPreset::channelFromComponent(color.blue).value_or(0)};
}

QString stringFrom(const nlohmann::json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// A JSON number holding a whole value in [0, limit]; JSON writers may give it as a double.
std::optional<quint64> wholeNumber(const nlohmann::json& value, quint64 limit) {
    // nlohmann keeps unsigned, signed and floating numbers apart, so each kind is tried: 7 and 7.0
    // give 7, while -1, 7.5 and infinity give none.
    std::optional<quint64> result;
    if (value.is_number_unsigned()) {
        result = value.get<quint64>();
    } else if (value.is_number_integer()) {
        const qint64 number = value.get<qint64>();
        if (number >= 0) {
            result = static_cast<quint64>(number);
        }
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && number >= 0.0 && number < kTwoTo64) {
            result = static_cast<quint64>(number);
        }
    }
    // The limit applies after reading, so a key code of 70000 gives none rather than wrapping into
    // 16 bits.
    if (result && *result > limit) {
        return std::nullopt;
    }
    return result;
}

// Both entries must be present and pass wholeNumber; otherwise the key is dropped without failing
// the preset.
std::optional<HotKey> hotKeyFromJson(const nlohmann::json& dictionary) {
    const auto found = dictionary.find("hotKey");
    if (found == dictionary.end() || !found->is_object()) {
        return std::nullopt;
    }
    const auto keyCode = found->find("keyCode");
    const auto modifierFlags = found->find("modifierFlags");
    if (keyCode == found->end() || modifierFlags == found->end()) {
        return std::nullopt;
    }
    const auto code = wholeNumber(*keyCode, std::numeric_limits<quint16>::max());
    const auto flags = wholeNumber(*modifierFlags, std::numeric_limits<quint64>::max());
    if (!code || !flags) {
        return std::nullopt;
    }
    return HotKey{static_cast<quint16>(*code), *flags};
}

} // namespace

SignPreset::SignPreset(const QString& name, const QString& emoji, const QColor& color, std::optional<HotKey> hotKey)
    : m_name(name), m_emoji(emoji), m_hotKey(hotKey) {
    const Channels channels = channelsOf(color);
    m_red = channels.red;
    m_green = channels.green;
    m_blue = channels.blue;
}

SignPreset::SignPreset(const QString& name, const QString& emoji, const ColorComponents& color,
                       std::optional<HotKey> hotKey)
    : m_name(name), m_emoji(emoji), m_hotKey(hotKey) {
    const Channels channels = channelsOf(color);
    m_red = channels.red;
    m_green = channels.green;
    m_blue = channels.blue;
}

std::optional<qint64> SignPreset::channelFromComponent(double component) {
    // Truncation goes toward zero: -0.5 gives -127.5 and then -127, and 0.999 gives 254; a NaN or
    // infinite component gives none.
    const double product = std::trunc(component * kChannelScale);
    // The lower bound is inclusive and the upper exclusive, matching the range of a signed 64-bit
    // integer, so the cast below is defined.
    if (!std::isfinite(product) || product < -kTwoTo63 || product >= kTwoTo63) {
        return std::nullopt;
    }
    return static_cast<qint64>(product);
}

nlohmann::json SignPreset::componentJson(qint64 channel) {
    // Whole multiples of 255 are written as integers: 255 gives 1, 510 gives 2 and 0 gives 0,
    // while 204 gives the double 0.8.
    if (channel % kChannelMaximum == 0) {
        return channel / kChannelMaximum;
    }
    return static_cast<double>(channel) / kChannelScale;
}

void SignPreset::setName(const QString& name) {
    m_name = name;
    // Cleared before the signal so that a slot reading foldedName already sees the new name;
    // setEmoji does the same.
    m_foldedName.reset();
    emit nameChanged();
}

void SignPreset::setEmoji(const QString& emoji) {
    m_emoji = emoji;
    m_canonicalEmoji.reset();
    emit emojiChanged();
}

QString SignPreset::canonicalText(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

QString SignPreset::foldName(const QString& name) {
    // Lowercases first and composes afterwards, so "CAFÉ" and "café" fold to the same text.
    return canonicalText(name.toLower());
}

const QString& SignPreset::foldedName() const {
    // Filled from a const method, hence the mutable cache; the returned reference is valid only
    // until setName clears it.
    if (!m_foldedName) {
        m_foldedName = foldName(m_name);
    }
    return *m_foldedName;
}

const QString& SignPreset::canonicalEmoji() const {
    if (!m_canonicalEmoji) {
        m_canonicalEmoji = canonicalText(m_emoji);
    }
    return *m_canonicalEmoji;
}

void SignPreset::setRed(qint64 red) {
    m_red = red;
    emit redChanged();
    emit colorChanged();
}

void SignPreset::setBlue(qint64 blue) {
    m_blue = blue;
    emit blueChanged();
    emit colorChanged();
}

void SignPreset::setGreen(qint64 green) {
    m_green = green;
    emit greenChanged();
    emit colorChanged();
}

QColor SignPreset::color() const {
    // Inside the range, the integer constructor gives a plain RGB colour; a channel of 300 takes
    // the extended path as about 1.18.
    const auto inRange = [](qint64 channel) { return channel >= 0 && channel <= kChannelMaximum; };
    if (inRange(m_red) && inRange(m_green) && inRange(m_blue)) {
        return QColor(static_cast<int>(m_red), static_cast<int>(m_green), static_cast<int>(m_blue));
    }
    // Outside 0..255 the quotients are passed on unclamped, as an extended-range colour.
    return QColor::fromRgbF(static_cast<float>(static_cast<double>(m_red) / kChannelScale),
                            static_cast<float>(static_cast<double>(m_green) / kChannelScale),
                            static_cast<float>(static_cast<double>(m_blue) / kChannelScale));
}

void SignPreset::setColor(const QColor& color) {
    const Channels channels = channelsOf(color);
    // Each setter emits colorChanged, so a slot on it runs three times, and its first two runs see
    // a mix of new and old channels.
    setRed(channels.red);
    setBlue(channels.blue);
    setGreen(channels.green);
}

void SignPreset::setColorComponents(const ColorComponents& color) {
    const Channels channels = channelsOf(color);
    setRed(channels.red);
    setBlue(channels.blue);
    setGreen(channels.green);
}

// The bridge to the hot-key service: no storage of its own, and nothing is registered.

std::optional<GlobalHotKey> SignPreset::registeredHotKey() const {
    return registeredKeyFor(hotKey());
}

void SignPreset::setRegisteredHotKey(const std::optional<GlobalHotKey>& key) {
    // setHotKey emits nothing, so registeredHotKeyChanged is the only notification of the change.
    setHotKey(key ? std::optional<HotKey>(storedKeyFor(*key)) : std::nullopt);
    emit registeredHotKeyChanged();
}

// ----- stored form

namespace {

// Reads the required entries of a stored dictionary in order; the first failure is kept.
class StoredReader {
public:
    // Holds a reference to the dictionary, which must outlive the reader; fromStoredForm keeps
    // both within one call.
    StoredReader(const PlistDict& dict, QString* error) : m_dict(dict), m_error(error) {}

    bool failed() const { return m_failed; }

    QString string(const char* key) {
        // A missing key has already failed in entry; here only a present value of the wrong type
        // fails, and either way an empty string is returned.
        const PlistValue* value = entry(key);
        const auto text = value != nullptr ? value->asString() : std::nullopt;
        if (value != nullptr && !text) {
            fail(QStringLiteral("Expected to decode a string for key \"%1\" but found something else.").arg(key));
        }
        return text.value_or(QString());
    }

    qint64 integer(const char* key) {
        // Anything exactInt64 cannot give as a 64-bit integer fails the preset, and 0 is returned.
        const PlistValue* value = entry(key);
        const auto number = value != nullptr ? value->exactInt64() : std::nullopt;
        if (value != nullptr && !number) {
            fail(QStringLiteral("Expected to decode a 64-bit integer for key \"%1\" but found something else.")
                     .arg(key));
        }
        return number.value_or(0);
    }

    void fail(const QString& message) {
        // Only the first message reaches `error`; a null `error` still marks the read as failed.
        if (!m_failed && m_error != nullptr) {
            *m_error = message;
        }
        m_failed = true;
    }

private:
    const PlistValue* entry(const char* key) {
        // After a failure every later read sees no value and stops quietly, so the first missing
        // or mistyped entry is the one reported.
        if (m_failed) {
            return nullptr;
        }
        const PlistValue* value = m_dict.value(QLatin1String(key));
        if (value == nullptr) {
            fail(QStringLiteral("No value associated with key \"%1\".").arg(key));
        }
        return value;
    }

    const PlistDict& m_dict;
    QString* m_error;
    bool m_failed = false;
};

} // namespace

SignPresetPtr SignPreset::fromStoredForm(const PlistValue& stored, QString* error) {
    const PlistDict* dict = stored.asDict();
    if (dict == nullptr) {
        if (error != nullptr) {
            *error = QStringLiteral("Expected to decode a dictionary for a preset but found something else.");
        }
        return nullptr;
    }
    StoredReader reader(*dict, error);
    // The default constructor is private and out of reach of std::make_shared, hence new.
    SignPresetPtr preset(new SignPreset());
    preset->m_name = reader.string("name");
    preset->m_emoji = reader.string("emoji");
    preset->m_red = reader.integer("red");
    preset->m_blue = reader.integer("blue");
    preset->m_green = reader.integer("green");
    // "hotKey" may be absent, but a present one that HotKey::fromStoredForm rejects fails the
    // preset; the check is skipped after an earlier failure, so the first error stays.
    if (const PlistValue* hotKey = dict->value(QStringLiteral("hotKey")); hotKey != nullptr && !reader.failed()) {
        preset->m_hotKey = HotKey::fromStoredForm(*hotKey);
        if (!preset->m_hotKey) {
            reader.fail(QStringLiteral("The hot key needs \"keyCode\" (16 bits) and \"modifierFlags\" (64 bits)."));
        }
    }
    return reader.failed() ? nullptr : preset;
}

PlistDict SignPreset::storedForm() const {
    // Writes every entry fromStoredForm requires, plus "hotKey" only when one is set, matching its
    // optional read.
    PlistDict dict{{QStringLiteral("name"), name()},
                   {QStringLiteral("emoji"), emoji()},
                   {QStringLiteral("red"), PlistValue::integer(red())},
                   {QStringLiteral("blue"), PlistValue::integer(blue())},
                   {QStringLiteral("green"), PlistValue::integer(green())}};
    if (m_hotKey) {
        dict.insert(QStringLiteral("hotKey"), m_hotKey->storedForm());
    }
    return dict;
}

// ----- dictionary form

SignPresetPtr SignPreset::fromDictionary(const nlohmann::json& dictionary, bool* colorWasRead) {
    SignPresetPtr preset(new SignPreset());
    bool colorRead = false;
    if (dictionary.is_object()) {
        const auto color = dictionary.find("color");
        if (color != dictionary.end() && color->is_object()) {
            // Integers and doubles are both read as doubles: {"red": 1, "green": 0.5, "blue": 0}
            // gives 255, 127, 0. A missing, non-numeric or unfitting component leaves its slot
            // empty.
            std::optional<qint64> channels[3];
            const char* keys[3] = {"red", "green", "blue"};
            for (int i = 0; i < 3; ++i) {
                const auto component = color->find(keys[i]);
                if (component != color->end() && component->is_number()) {
                    channels[i] = channelFromComponent(component->get<double>());
                }
            }
            // Name and emoji are taken only with a complete colour; with one channel missing they
            // stay empty and the channels stay 0.
            if (channels[0] && channels[1] && channels[2]) {
                colorRead = true;
                const auto name = dictionary.find("name");
                if (name != dictionary.end() && name->is_string()) {
                    preset->m_name = stringFrom(*name);
                }
                const auto emoji = dictionary.find("emoji");
                if (emoji != dictionary.end() && emoji->is_string()) {
                    preset->m_emoji = stringFrom(*emoji);
                }
                preset->m_red = *channels[0];
                preset->m_green = *channels[1];
                preset->m_blue = *channels[2];
            }
        }
        // Read even when the colour was not, so a refused preset may still carry a hot key.
        preset->m_hotKey = hotKeyFromJson(dictionary);
    }
    if (colorWasRead != nullptr) {
        *colorWasRead = colorRead;
    }
    return preset;
}

nlohmann::json SignPreset::jsonValue() const {
    nlohmann::json dictionary = nlohmann::json::object();
    dictionary["on"] = true;
    dictionary["name"] = name().toStdString();
    dictionary["emoji"] = emoji().toStdString();
    dictionary["color"] = {{"red", componentJson(red())},
                           {"green", componentJson(green())},
                           {"blue", componentJson(blue())},
                           {"alpha", 1}};
    if (m_hotKey) {
        // The flags go out as an unsigned JSON number, which wholeNumber reads back without loss.
        dictionary["hotKey"] = {{"keyCode", m_hotKey->keyCode}, {"modifierFlags", m_hotKey->modifierFlags}};
    }
    return dictionary;
}
