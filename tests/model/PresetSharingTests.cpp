#include "platform/foundation/Log.h"
#include "tests/model/ModelTestSupport.h"

#include <QUrl>
#include <nlohmann/json.hpp>

namespace {

constexpr auto kPrefix = "kelvaro://sharedPreset/";

class PresetSharingTest : public ModelTest {
protected:
    PresetController& store = PresetController::shared();

    // Strips the prefix, leaving the encoded JSON that importPresets takes.
    QString afterPrefix(const QString& link) { return link.mid(QString::fromLatin1(kPrefix).size()); }
};

} // namespace

TEST_F(PresetSharingTest, ShareLinkOfAvailableImportsBackAsAnEqualValuedNewPreset) {
    const QString link = store.shareFirstPreset();
    // %7B is the encoded opening brace, so the JSON follows the prefix directly.
    EXPECT_TRUE(link.startsWith(QStringLiteral("kelvaro://sharedPreset/%7B"))) << link.toStdString();
    EXPECT_TRUE(link.contains("%22name%22:%22Available%22")) << "quotes encoded, colons kept";
    EXPECT_TRUE(link.contains("%F0%9F%91%A4")) << "the emoji as UTF-8 bytes";
    EXPECT_TRUE(link.contains(",")) << "commas kept";
    EXPECT_TRUE(link.endsWith("%7D"));
    // Colour components travel as fractions of 255: red 25 gives 25 / 255 = 0.09803921568627451.
    EXPECT_TRUE(link.contains("0.09803921568627451"));

    // Kept to show that the import makes a new object rather than reusing this one.
    const SignPresetPtr shared = store.presets().first();
    int notified = 0;
    QObject::connect(&store, &PresetController::presetsChanged, [&] { ++notified; });
    store.importPresets(afterPrefix(link));
    QObject::disconnect(&store, &PresetController::presetsChanged, nullptr, nullptr);

    const auto presets = store.presets();
    ASSERT_EQ(presets.size(), 4);
    const SignPresetPtr imported = presets.last();
    EXPECT_NE(imported, shared);
    EXPECT_EQ(imported->name(), shared->name());
    EXPECT_EQ(imported->emoji(), shared->emoji());
    // The fractions convert back to the same integers: 25, 255 and 0.
    EXPECT_EQ(imported->red(), 25);
    EXPECT_EQ(imported->green(), 255);
    EXPECT_EQ(imported->blue(), 0);
    ASSERT_TRUE(imported->hotKey());
    // The Available built-in has key code 0 and flags 0x1A012A, as written on first run.
    EXPECT_EQ(imported->hotKey()->keyCode, 0);
    EXPECT_EQ(imported->hotKey()->modifierFlags, 0x1A012Au);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(readPlist(dataFile("presets.plist"))->asArray()->size(), 4u) << "the import is saved";
}

TEST_F(PresetSharingTest, LinkEncodesEverythingAUrlCannotCarryAsIs) {
    // A name full of characters that URLs reserve or forbid, plus a tab and DEL (0x7F).
    const auto preset = std::make_shared<SignPreset>(QStringLiteral("In a [Meeting] \"#%/<=>?@\\^`{|}\t\x7F"),
                                                     QStringLiteral("e"), QColor(0, 0, 0), std::nullopt);
    store.setPresets({preset});
    const QString link = store.shareFirstPreset();
    const QString encoded = afterPrefix(link);
    for (const char* raw : {" ", "[", "]", "\"", "#", "/", "<", "=", ">", "?", "@", "\\", "^", "`", "{", "|", "}"}) {
        EXPECT_FALSE(encoded.contains(QLatin1String(raw))) << raw;
    }
    EXPECT_TRUE(encoded.contains("In%20a%20%5BMeeting%5D"));
    EXPECT_TRUE(encoded.contains("%5Ct")) << "JSON escapes the tab, the link its backslash";
    EXPECT_TRUE(encoded.contains("%7F"));
    // StrictMode rejects any raw character that is not allowed in a URL.
    EXPECT_TRUE(QUrl(link, QUrl::StrictMode).isValid());
    for (const QChar c : encoded) {
        // Every character of the encoded part must be printable ASCII, 0x21 to 0x7E.
        EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F) << int(c.unicode());
    }

    // The encoded text round-trips to the exact name.
    store.importPresets(encoded);
    EXPECT_EQ(store.presets().last()->name(), preset->name());
}

TEST_F(PresetSharingTest, EmptyListsShareAndExportNothing) {
    store.setPresets({});
    // An empty list still gives the prefix, followed by nothing.
    EXPECT_EQ(store.shareFirstPreset(), QStringLiteral("kelvaro://sharedPreset/"));
    EXPECT_EQ(store.exportPresets({}), QString());
}

TEST_F(PresetSharingTest, ExportConcatenatesObjectsWhichImportRejects) {
    const auto presets = store.systemPresets();
    const QString exported = store.exportPresets({presets[0], presets[1]});
    // The dumps are joined with no separator, so two objects make one string of the form
    // {...}{...}.
    EXPECT_EQ(exported, QString::fromStdString(presets[0]->jsonValue().dump() + presets[1]->jsonValue().dump()));

    LogCapture capture;
    // The parser stops at the second object and reports a parse error; nothing is appended.
    store.importPresets(exported);
    ASSERT_EQ(capture.standardOutput().size(), 1);
    EXPECT_TRUE(capture.standardOutput().first().contains("parse error")) << "the parser's description";
    EXPECT_EQ(store.presets().size(), 3);
}

TEST_F(PresetSharingTest, RejectedImportsLeaveTheListAndTheFileAlone) {
    store.presets();
    const QByteArray file = readAll(dataFile("presets.plist"));
    struct Case {
        const char* name;
        QString text;
        QStringList lines;
    };
    const QStringList rejected{"error parsing preset"};
    // The first four cases fail on percent escapes or UTF-8 and log nothing. Colour numbers are
    // scaled by 255: 1e300 gives 2.55e302, past 64-bit integers, and 1e307 gives about 2.55e309,
    // past the largest double.
    const Case cases[] = {
        {"bad percent escape", QStringLiteral("%7B%zz%7D"), {}},
        {"cut-off escape", QStringLiteral("%7B%7"), {}},
        {"not UTF-8", QStringLiteral("%7B%22name%22:%22%FF%22%7D"), {}},
        {"cut-off UTF-8", QStringLiteral("%22%F0%9F%22"), {}},
        {"bare number", QStringLiteral("42"), rejected},
        {"array", QStringLiteral("%5B%5D"), rejected},
        {"null", QStringLiteral("null"), rejected},
        {"no blue", QStringLiteral(R"({"name":"N","emoji":"e","color":{"red":1,"green":0}})"), rejected},
        {"no colour", QStringLiteral(R"({"name":"N","hotKey":{"keyCode":1,"modifierFlags":2}})"), rejected},
        {"component beyond 64 bits", QStringLiteral(R"({"name":"N","color":{"red":1e300,"green":0,"blue":0}})"),
         rejected},
        {"product not finite", QStringLiteral(R"({"name":"N","color":{"red":1e307,"green":0,"blue":0}})"), rejected},
        {"number beyond a double", QStringLiteral(R"({"name":"N","color":{"red":1e400,"green":0,"blue":0}})"), {}},
        {"a plus is not a space", QStringLiteral("{+}"), {}}, // parser line, checked below
        // Texts that the saved list could not hold: taken in, they would make every later save fail.
        {"form feed in the name",
         QStringLiteral(R"({"name":"Form\fFeed","emoji":"e","color":{"red":1,"green":0,"blue":0}})"),
         {QString::fromUtf8("error parsing preset: The string \"Form\xEF\xBF\xBD"
                            "Feed\" holds the character U+000C, "
                            "which a property list cannot carry.")}},
        {"escape in the emoji",
         QStringLiteral(R"({"name":"N","emoji":"\u001b","color":{"red":1,"green":0,"blue":0}})"),
         {QString::fromUtf8("error parsing preset: The string \"\xEF\xBF\xBD\" holds the character U+001B, which a "
                            "property list cannot carry.")}},
        {"NUL in the name",
         QStringLiteral(R"({"name":"a\u0000b","emoji":"e","color":{"red":1,"green":0,"blue":0}})"),
         {QString::fromUtf8("error parsing preset: The string \"a\xEF\xBF\xBD"
                            "b\" holds the character U+0000, "
                            "which a property list cannot carry.")}},
    };
    // Each case gets its own capture, so lines from one case never count toward the next.
    for (const auto& c : cases) {
        LogCapture capture;
        store.importPresets(c.text);
        // The parser's wording is not fixed, so these two cases only require its exception name.
        // 1e400 overflows a double during parsing. In "{+}", a plus read as a space would give an
        // empty object, which would be rejected with the plain line instead.
        if (QLatin1String(c.name) == QLatin1String("a plus is not a space") ||
            QLatin1String(c.name) == QLatin1String("number beyond a double")) {
            // The parser's own description.
            ASSERT_EQ(capture.standardOutput().size(), 1) << c.name;
            EXPECT_TRUE(capture.standardOutput().first().contains("json.exception")) << c.name;
        } else {
            EXPECT_EQ(capture.standardOutput(), c.lines) << c.name;
        }
        EXPECT_EQ(store.presets().size(), 3) << c.name;
        // The file bytes stay as they were before any import.
        EXPECT_EQ(readAll(dataFile("presets.plist")), file) << c.name;
    }
    // The list stays one that can be saved.
    store.importPresets(afterPrefix(store.shareFirstPreset()));
    EXPECT_EQ(readPlist(dataFile("presets.plist"))->asArray()->size(), 4u);
}

TEST_F(PresetSharingTest, ImportKeepsUnusualButReadableValues) {
    // Red 2.0 × 255 = 510 and green -0.5 × 255 = -127.5, read back as -127. Key code 70000 exceeds
    // 65535.
    store.importPresets(
        QStringLiteral("%7B%22name%22:%22Odd%22,%22color%22:%7B%22red%22:2.0,%22green%22:-0.5,%22blue%22:0%7D,"
                       "%22hotKey%22:%7B%22keyCode%22:70000,%22modifierFlags%22:1%7D%7D"));
    const auto imported = store.presets().last();
    EXPECT_EQ(imported->name(), QStringLiteral("Odd"));
    EXPECT_EQ(imported->red(), 510);
    EXPECT_EQ(imported->green(), -127);
    EXPECT_FALSE(imported->hotKey()) << "a key code beyond 16 bits is dropped";
    // With no emoji key in the JSON, the emoji is empty.
    EXPECT_TRUE(imported->emoji().isEmpty());

    // Lower-case escapes and raw UTF-8 are read as well.
    store.importPresets(QString::fromUtf8("{\"name\":\"K%c3%a4se \xF0\x9F\xA7\x80\",\"color\":{\"red\":0,\"green\":0,"
                                          "\"blue\":1}}"));
    // The lower-case %c3%a4 escape and the raw UTF-8 bytes decode to the same text written out
    // directly.
    EXPECT_EQ(store.presets().last()->name(), QString::fromUtf8("K\xC3\xA4se \xF0\x9F\xA7\x80"));
    // Blue 1 scales to 255.
    EXPECT_EQ(store.presets().last()->blue(), 255);
}
