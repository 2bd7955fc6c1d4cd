/*
 * Tests for SignPreset and SignStatus. They cover how colour components become integer channels,
 * how a preset's colour is rebuilt from its channels, and which change signals fire and in what
 * order. They also cover the strict stored property-list form, which fails as a whole, and the
 * lenient JSON dictionary form, which reports through an out flag whether the colour was read. A
 * component becomes a channel by multiplying it by 255 and truncating toward zero, without
 * clamping. NaN and values too large for qint64 give 0. The helpers below build a preset like the
 * built-in one and read its three channels as one comparable value.
 */
#include "model/SignPreset.h"
#include "model/SignStatus.h"

#include <QSet>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

// Passed through unchanged as the emoji, so round trips can compare it byte for byte.
const QString kBust = QString::fromUtf8("\xF0\x9F\x91\xA4");
// The built-in preset's hot key; the dictionary test expects these flags back as the JSON integer
// 1704234.
const HotKey kBuiltInKey{0, 0x1A012A};

// Builds a new object on each call, so identity tests get distinct presets with equal content. The
// 0.1 red component gives channel 25, not 26.
SignPresetPtr available() {
    return std::make_shared<SignPreset>(QStringLiteral("Available"), kBust, QColor::fromRgbF(0.1f, 1.0f, 0.0f),
                                        kBuiltInKey);
}

// Overwrites all three channels of a built-in-like preset, so a test can set exact values,
// including ones outside 0..255 or at the qint64 limits, without going through a colour.
SignPresetPtr withChannels(qint64 red, qint64 green, qint64 blue) {
    auto preset = available();
    preset->setRed(red);
    preset->setGreen(green);
    preset->setBlue(blue);
    return preset;
}

// Groups the three channels so one EXPECT_EQ compares them all. The defaulted == and the stream
// operator below let gtest compare a mismatch and print it.
struct Channels {
    qint64 red, green, blue;
    bool operator==(const Channels&) const = default;
};
Channels channelsOf(const SignPreset& preset) {
    return {preset.red(), preset.green(), preset.blue()};
}

std::ostream& operator<<(std::ostream& out, const Channels& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

} // namespace

// Each QColor constructor must give component times 255, truncated: 0.8 gives 204 and an integer
// colour passes through. The extended-range 2.0 and -0.5 give 510 and -127, since -127.5 truncates
// toward zero, rather than being clamped.
TEST(SignPreset, ColourComponentsAreTruncatedIntoChannels) {
    struct Case {
        QColor color;
        Channels expected;
    };
    const Case cases[] = {
        {QColor::fromRgbF(0.1f, 1.0f, 0.0f), {25, 255, 0}}, // 25.5 truncates to 25
        {QColor::fromRgbF(1.0f, 0.8f, 0.0f), {255, 204, 0}},   {QColor(12, 34, 56), {12, 34, 56}},
        {QColor::fromRgbF(2.0f, -0.5f, 0.0f), {510, -127, 0}}, // extended range, kept unclamped
        {QColor::fromHsv(0, 255, 255), {255, 0, 0}},
    };
    for (const auto& c : cases) {
        const SignPreset preset(QStringLiteral("n"), QStringLiteral("e"), c.color, std::nullopt);
        // The colour's name is streamed so that a failure says which case broke.
        EXPECT_EQ(channelsOf(preset), c.expected) << c.color.name().toStdString();
    }
}

// The same conversion, for components that reach SignPreset as doubles rather than through a
// QColor.
TEST(SignPreset, ComponentsCarriedAsDoublesConvertAsTimes255Truncated) {
    struct Case {
        const char* name;
        ColorComponents color;
        Channels expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // nextafter(1.0, 0.0) times 255 lands just under 255 and truncates to 254. The values 0.33 and
    // 0.66 give 84.15 and 168.3, so 84 and 168. The value -0.001 gives -0.255, which truncates to
    // 0. NaN, 1e300 and minus infinity have no qint64 value and give 0.
    const Case cases[] = {
        // Just below a channel boundary: a 16-bit colour would round up to the next channel.
        {"just below 128", {127.999 / 255.0, 254.9999 / 255.0, 0.5 / 255.0}, {127, 254, 0}},
        {"just below 1", {std::nextafter(1.0, 0.0), 0.0, 0.0}, {254, 0, 0}},
        {"built-in Available", {0.1, 1.0, 0.0}, {25, 255, 0}}, // 25.5 truncates to 25
        {"built-in Meeting", {1.0, 0.8, 0.0}, {255, 204, 0}},  // 0.8 times 255 is 204 exactly
        {"a hue of the colour strip", {1.0, 0.33, 0.66}, {255, 84, 168}},
        {"outside 0..1, unclamped", {2.0, -0.5, -0.001}, {510, -127, 0}},
        {"not a number or beyond 64 bits", {nan, 1e300, -std::numeric_limits<double>::infinity()}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const SignPreset preset(QStringLiteral("n"), QStringLiteral("e"), c.color, std::nullopt);
        EXPECT_EQ(channelsOf(preset), c.expected) << c.name;
        // Each case also goes through setColorComponents on a preset that starts at (1, 2, 3). So
        // both the constructor and the setter must overwrite every channel, including with 0.
        auto assigned = withChannels(1, 2, 3);
        assigned->setColorComponents(c.color);
        EXPECT_EQ(channelsOf(*assigned), c.expected) << c.name;
    }
    // Every k/255 comes back as k.
    for (qint64 k = 0; k <= 255; ++k) {
        // In floating point, k / 255.0 times 255 may come out a hair under k, and plain truncation
        // would then give k - 1. This loop requires all 256 values to come back exactly.
        const double component = static_cast<double>(k) / 255.0;
        const SignPreset preset(QString(), QString(), ColorComponents{component, component, component}, std::nullopt);
        ASSERT_EQ(channelsOf(preset), (Channels{k, k, k}));
    }
}

// Channels 0..255 must survive the trip into a QColor and back, both through a new preset and by
// assigning a preset its own colour. Green runs opposite to red and blue, so each channel is
// checked at every value.
TEST(SignPreset, EveryChannelSurvivesTheWayThroughItsColour) {
    for (qint64 c = 0; c <= 255; ++c) {
        auto preset = withChannels(c, 255 - c, c);
        const SignPreset copy(QString(), QString(), preset->color(), std::nullopt);
        ASSERT_EQ(channelsOf(copy), (Channels{c, 255 - c, c}));
        preset->setColor(preset->color());
        ASSERT_EQ(channelsOf(*preset), (Channels{c, 255 - c, c}));
        // The dictionary form carries the same quotient as a double.
        ASSERT_EQ(SignPreset::channelFromComponent(static_cast<double>(c) / 255.0), c);
    }
}

// color() divides each channel by 255, with alpha 1: channel 25 gives 25/255, about 0.098, and 510
// gives 2.0.
TEST(SignPreset, ColourIsBuiltFromTheChannelsUnclamped) {
    const auto preset = available();
    const QColor color = preset->color();
    EXPECT_FLOAT_EQ(color.redF(), static_cast<float>(25.0 / 255.0));
    EXPECT_FLOAT_EQ(color.greenF(), 1.0f);
    EXPECT_FLOAT_EQ(color.blueF(), 0.0f);
    EXPECT_FLOAT_EQ(color.alphaF(), 1.0f);

    const QColor extended = withChannels(510, 0, -3)->color();
    EXPECT_FLOAT_EQ(extended.redF(), 2.0f);
    EXPECT_NEAR(extended.blueF(), -3.0 / 255.0, 1e-3); // extended colours keep half-precision floats
    EXPECT_FLOAT_EQ(extended.alphaF(), 1.0f);
    // Channels far outside any colour still give a colour, not a crash.
    EXPECT_TRUE(
        withChannels(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), 0)->color().isValid());
}

// setColor assigns red, then blue, then green, and each assignment is followed by its own signal
// and a colorChanged. Every handler already sees the new value, and the order comes from setColor,
// not from the order of the connections.
TEST(SignPreset, AssigningTheColourNotifiesEachChannelInDeclaredOrder) {
    auto preset = withChannels(0, 0, 0);
    QStringList seen;
    SignPreset* p = preset.get();
    QObject::connect(p, &SignPreset::redChanged, [&] { seen.append("red" + QString::number(p->red())); });
    QObject::connect(p, &SignPreset::blueChanged, [&] { seen.append("blue" + QString::number(p->blue())); });
    QObject::connect(p, &SignPreset::greenChanged, [&] { seen.append("green" + QString::number(p->green())); });
    QObject::connect(p, &SignPreset::colorChanged, [&] { seen.append("color"); });

    // The components 1.0, 0.8 and 0.0 give channels 255, 204 and 0; blue was already 0 and is
    // still reported.
    preset->setColor(QColor::fromRgbF(1.0f, 0.8f, 0.0f));
    EXPECT_EQ(seen, (QStringList{"red255", "color", "blue0", "color", "green204", "color"}));

    // An unchanged value is reported too.
    seen.clear();
    preset->setBlue(0);
    EXPECT_EQ(seen, (QStringList{"blue0", "color"}));

    int names = 0;
    QObject::connect(preset.get(), &SignPreset::nameChanged, [&names] { ++names; });
    // Assigning the same name still emits nameChanged exactly once.
    preset->setName(preset->name());
    EXPECT_EQ(names, 1);
}

// SignPresetPtr is a shared pointer, so == and QList::contains compare addresses: two presets
// built alike count as different entries.
TEST(SignPreset, EqualityIsIdentity) {
    const auto first = available();
    const auto second = available();
    EXPECT_NE(first, second);
    const QList<SignPresetPtr> list{first};
    EXPECT_TRUE(list.contains(first));
    EXPECT_FALSE(list.contains(second));
}

// The stored form keeps its keys in a fixed order, with hotKey last and present only when set. It
// survives a trip through XML text and carries the largest quint64 modifier flags intact.
TEST(SignPreset, StoredFormRoundTripsWithAndWithoutHotKey) {
    const auto preset = available();
    preset->setHotKey(HotKey{46, std::numeric_limits<quint64>::max()});
    const PlistDict stored = preset->storedForm();
    EXPECT_EQ(stored.keys(), (QStringList{"name", "emoji", "red", "blue", "green", "hotKey"}));
    const auto back = SignPreset::fromStoredForm(*PropertyList::fromXml(PropertyList::toXml(stored).value()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name(), QStringLiteral("Available"));
    EXPECT_EQ(back->emoji(), kBust);
    EXPECT_EQ(channelsOf(*back), (Channels{25, 255, 0}));
    ASSERT_TRUE(back->hotKey());
    EXPECT_EQ(back->hotKey()->keyCode, 46);
    EXPECT_EQ(back->hotKey()->modifierFlags, std::numeric_limits<quint64>::max());

    preset->setHotKey(std::nullopt);
    EXPECT_EQ(preset->storedForm().keys(), (QStringList{"name", "emoji", "red", "blue", "green"}));
    const auto plain = SignPreset::fromStoredForm(preset->storedForm());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->hotKey());

    // Channels outside 0..255 are kept as they are.
    const auto odd = SignPreset::fromStoredForm(withChannels(510, 7, -3)->storedForm());
    ASSERT_TRUE(odd);
    EXPECT_EQ(channelsOf(*odd), (Channels{510, 7, -3}));
}

// Every case below must make fromStoredForm return nothing and fill the error text. The cases are
// a missing key, a wrong type, a fractional or Boolean channel, an integer beyond qint64, a key
// code over 65535, negative flags, and a top level that is not a dictionary.
TEST(SignPreset, ABrokenStoredFormFailsAsAWhole) {
    const PlistDict good = available()->storedForm();
    // Both helpers copy the valid stored form and change one entry, so each case fails for that
    // one reason alone.
    const auto without = [&](const char* key) {
        PlistDict dict = good;
        dict.remove(QLatin1String(key));
        return dict;
    };
    const auto with = [&](const char* key, const PlistValue& value) {
        PlistDict dict = good;
        dict.insert(QLatin1String(key), value);
        return dict;
    };
    struct Case {
        const char* name;
        PlistValue stored;
    };
    const Case cases[] = {
        {"no name", without("name")},
        {"no green", without("green")},
        {"red as text", with("red", QStringLiteral("25"))},
        {"red fractional", with("red", PlistValue::real(25.5))},
        {"red beyond 64 bits", with("red", PlistValue::unsignedInteger(std::numeric_limits<quint64>::max()))},
        {"red as Boolean", with("red", PlistValue::boolean(true))},
        {"emoji as number", with("emoji", PlistValue::integer(1))},
        {"hot key without flags", with("hotKey", PlistDict{{"keyCode", PlistValue::integer(1)}})},
        {"key code beyond 16 bits",
         with("hotKey", PlistDict{{"keyCode", PlistValue::integer(65536)}, {"modifierFlags", PlistValue::integer(1)}})},
        {"negative flags",
         with("hotKey", PlistDict{{"keyCode", PlistValue::integer(1)}, {"modifierFlags", PlistValue::integer(-1)}})},
        {"hot key as text", with("hotKey", QStringLiteral("F"))},
        {"not a dictionary", PlistArray{}},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(SignPreset::fromStoredForm(c.stored, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    // Whole reals are numbers like any other, and unknown entries are ignored.
    const auto lenient = SignPreset::fromStoredForm(with("red", PlistValue::real(25.0)));
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->red(), 25);
    EXPECT_TRUE(SignPreset::fromStoredForm(with("extra", QStringLiteral("ignored"))));
}

// jsonValue adds "on": true and writes each component as its channel divided by 255 at full double
// precision, with alpha 1. nlohmann::json sorts object keys, which fixes the text compared below.
TEST(SignPreset, DictionaryFormHoldsComponentsAsExactNumbers) {
    const nlohmann::json json = available()->jsonValue();
    EXPECT_EQ(json.at("on"), true);
    EXPECT_EQ(json.at("name"), "Available");
    EXPECT_EQ(json.at("emoji"), kBust.toStdString());
    EXPECT_EQ(json.at("color").at("red").get<double>(), 25.0 / 255.0);
    // The hot key is written as plain integers, with the flags in decimal.
    EXPECT_EQ(json.at("hotKey"), (nlohmann::json{{"keyCode", 0}, {"modifierFlags", 1704234}}));
    // Whole components are integers, so they are written without a fraction.
    const std::string text = json.at("color").dump();
    EXPECT_EQ(text, R"({"alpha":1,"blue":0,"green":1,"red":0.09803921568627451})");

    auto plain = available();
    plain->setHotKey(std::nullopt);
    // Without a hot key the entry is left out, not written as null.
    EXPECT_FALSE(plain->jsonValue().contains("hotKey"));
}

// fromDictionary returns a preset for every input. The cases show that name and channels are kept
// only when the whole colour reads, while the hot key is read on its own. The hot key alone is
// dropped when its key code is not a whole number up to 65535, or its flags are negative or reach
// 2^64.
TEST(SignPreset, DictionaryFormIsReadLeniently) {
    struct Case {
        const char* name;
        const char* json;
        QString expectedName;
        Channels expectedChannels;
        bool colorRead;
        std::optional<quint64> keyCode;
    };
    const Case cases[] = {
        {"complete",
         R"({"name":"A","emoji":"e","color":{"red":0.1,"green":1,"blue":0},"hotKey":{"keyCode":5,
          "modifierFlags":18446744073709551615}})",
         "A",
         {25, 255, 0},
         true,
         5},
        {"out of range components",
         R"({"name":"A","color":{"red":2.0,"green":-0.5,"blue":0}})",
         "A",
         {510, -127, 0},
         true,
         std::nullopt},
        {"no blue", R"({"name":"A","emoji":"e","color":{"red":1,"green":1}})", "", {0, 0, 0}, false, std::nullopt},
        {"colour as text", R"({"name":"A","color":"red"})", "", {0, 0, 0}, false, std::nullopt},
        {"component as text",
         R"({"name":"A","color":{"red":"1","green":1,"blue":1}})",
         "",
         {0, 0, 0},
         false,
         std::nullopt},
        {"component as Boolean",
         R"({"name":"A","color":{"red":true,"green":1,"blue":1}})",
         "",
         {0, 0, 0},
         false,
         std::nullopt},
        {"product beyond 64 bits",
         R"({"name":"A","color":{"red":1e300,"green":1,"blue":1}})",
         "",
         {0, 0, 0},
         false,
         std::nullopt},
        {"name not text",
         R"({"name":7,"color":{"red":1,"green":1,"blue":1}})",
         "",
         {255, 255, 255},
         true,
         std::nullopt},
        {"hot key without colour", R"({"hotKey":{"keyCode":3,"modifierFlags":1}})", "", {0, 0, 0}, false, 3},
        {"key code too big",
         R"({"color":{"red":1,"green":1,"blue":1},"hotKey":{"keyCode":70000,"modifierFlags":1}})",
         "",
         {255, 255, 255},
         true,
         std::nullopt},
        {"fractional key code",
         R"({"color":{"red":1,"green":1,"blue":1},"hotKey":{"keyCode":1.5,"modifierFlags":1}})",
         "",
         {255, 255, 255},
         true,
         std::nullopt},
        {"negative flags",
         R"({"color":{"red":1,"green":1,"blue":1},"hotKey":{"keyCode":1,"modifierFlags":-1}})",
         "",
         {255, 255, 255},
         true,
         std::nullopt},
        {"flags of 2^64",
         R"({"color":{"red":1,"green":1,"blue":1},"hotKey":{"keyCode":1,"modifierFlags":1.8446744073709552e19}})",
         "",
         {255, 255, 255},
         true,
         std::nullopt},
        {"whole double key code",
         R"({"color":{"red":1,"green":1,"blue":1},"hotKey":{"keyCode":4.0,"modifierFlags":2}})",
         "",
         {255, 255, 255},
         true,
         4},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the check fails unless fromDictionary
        // actually writes the flag.
        bool colorRead = !c.colorRead;
        const auto preset = SignPreset::fromDictionary(nlohmann::json::parse(c.json), &colorRead);
        ASSERT_TRUE(preset) << c.name;
        EXPECT_EQ(preset->name(), c.expectedName) << c.name;
        EXPECT_EQ(channelsOf(*preset), c.expectedChannels) << c.name;
        EXPECT_EQ(colorRead, c.colorRead) << c.name;
        EXPECT_EQ(preset->hotKey() ? std::optional<quint64>(preset->hotKey()->keyCode) : std::nullopt, c.keyCode)
            << c.name;
    }
    // A JSON array, not an object, still yields a preset, with an empty name.
    const auto fromArray = SignPreset::fromDictionary(nlohmann::json::array());
    ASSERT_TRUE(fromArray);
    EXPECT_TRUE(fromArray->name().isEmpty());
}

// An off status serialises as only "on": false, and a default-constructed status is off. The on
// status here carries a preset with a hot key, yet its JSON has no hotKey entry, unlike the
// preset's own jsonValue.
TEST(SignStatus, JsonValueOfBothCases) {
    EXPECT_EQ(SignStatus::Off().jsonValue(), (nlohmann::json{{"on", false}}));
    EXPECT_FALSE(SignStatus().isOn());

    const auto preset = available();
    const SignStatus on = SignStatus::On(preset);
    EXPECT_TRUE(on.isOn());
    EXPECT_EQ(on.preset(), preset);
    const nlohmann::json json = on.jsonValue();
    EXPECT_EQ(json, (nlohmann::json{{"on", true},
                                    {"name", "Available"},
                                    {"emoji", kBust.toStdString()},
                                    {"color", {{"red", 25.0 / 255.0}, {"green", 1}, {"blue", 0}, {"alpha", 1}}}}));
    // Checks the text itself, so the red component must be printed with all its digits, not
    // rounded.
    EXPECT_NE(json.dump().find("0.09803921568627451"), std::string::npos);
}
