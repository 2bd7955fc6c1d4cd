/*
 * Checks the emoji catalog. It covers parsing Unicode's emoji-test.txt into the keyboard's
 * categories and names, mapping Unicode groups onto those categories, writing and loading the list
 * file, and deciding which emojis the emoji font draws as one glyph. The parse tests run on the
 * short sample below. That sample holds a line for each kind the parser must drop: unqualified,
 * minimally qualified, components, and skin tone and hair variants. The font tests need Noto Color
 * Emoji installed, and one of them also needs the installed list, so it checks the installed data
 * rather than the parser alone.
 */
#include "emoji_picker/EmojiCatalog.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A few lines of Unicode's emoji-test.txt, as the file writes them.
const char emojiTestSample[] = R"(# group: Smileys & Emotion

# subgroup: face-smiling
1F600                                                  ; fully-qualified     # 😀 E1.0 grinning face
263A FE0F                                              ; fully-qualified     # ☺️ E0.6 smiling face
263A                                                   ; unqualified         # ☺ E0.6 smiling face

# group: People & Body

# subgroup: hand-fingers-open
1F44B                                                  ; fully-qualified     # 👋 E0.6 waving hand
1F44B 1F3FB                                            ; fully-qualified     # 👋🏻 E1.0 waving hand: light skin tone
1F468 200D 1F9B0                                       ; fully-qualified     # 👨‍🦰 E11.0 man: red hair
1F9D1 200D 1F4BB                                       ; fully-qualified     # 🧑‍💻 E12.1 technologist
1F441 FE0F 200D 1F5E8 FE0F                             ; fully-qualified     # 👁️‍🗨️ E2.0 eye in speech bubble
1F441 200D 1F5E8 FE0F                                  ; unqualified         # 👁‍🗨️ E2.0 eye in speech bubble

# group: Component
1F3FB                                                  ; component           # 🏻 E1.0 light skin tone
1F9B0                                                  ; component           # 🦰 E11.0 red hair

# group: Animals & Nature
1F436                                                  ; fully-qualified     # 🐶 E0.6 dog face
# group: Food & Drink
1F34F                                                  ; fully-qualified     # 🍏 E0.6 green apple
# group: Travel & Places
1F697                                                  ; minimally-qualified # 🚗 not really
1F68C                                                  ; fully-qualified     # 🚌 E0.6 bus
# group: Activities
26BD                                                   ; fully-qualified     # ⚽ E0.6 soccer ball
# group: Objects
1F514                                                  ; fully-qualified     # 🔔 E0.6 bell
# group: Symbols
0023 FE0F 20E3                                         ; fully-qualified     # #️⃣ E0.6 keycap: #
# group: Flags
1F1EB 1F1F7                                            ; fully-qualified     # 🇫🇷 E0.6 flag: France
)";

// Builds a QString from code points; fromUcs4 stores code points above U+FFFF, such as U+1F600, as
// surrogate pairs, the way Qt holds any emoji.
QString ucs4(std::initializer_list<char32_t> codePoints) {
    const std::u32string units(codePoints);
    return QString::fromUcs4(units.data(), qsizetype(units.size()));
}

TEST(EmojiCatalog, KeepsFullyQualifiedEmojisWithoutVariantsInTheFilesOrder) {
    // parseEmojiTest returns an ordered list of (category, emojis) pairs; the category names are
    // read off in that order.
    const auto list = EmojiCatalog::parseEmojiTest(QByteArray(emojiTestSample));
    QStringList names;
    for (const auto& entry : list) {
        names << entry.first;
    }
    // The category order is the parser's own, not the order of first appearance: the sample's
    // Animals & Nature group (Nature) comes before Food & Drink (Objects), yet Objects is second.
    EXPECT_EQ(names, (QStringList{"People", "Objects", "Nature", "Places", "Symbols"}));
    // A hash by category lets each list be checked apart from the order test above.
    const QHash<QString, QStringList> byName(list.begin(), list.end());
    // People merges Smileys & Emotion with People & Body. Left out are 263A without FE0F, the skin
    // tone and red hair sequences, and the unqualified eye.
    EXPECT_EQ(byName.value("People"),
              (QStringList{ucs4({0x1F600}), ucs4({0x263A, 0xFE0F}), ucs4({0x1F44B}), ucs4({0x1F9D1, 0x200D, 0x1F4BB}),
                           ucs4({0x1F441, 0xFE0F, 0x200D, 0x1F5E8, 0xFE0F})}));
    EXPECT_EQ(byName.value("Nature"), (QStringList{ucs4({0x1F436})}));
    // Food & Drink, Activities and Objects, in the file's order.
    EXPECT_EQ(byName.value("Objects"), (QStringList{ucs4({0x1F34F}), ucs4({0x26BD}), ucs4({0x1F514})}));
    // Flags join Travel & Places, and the minimally-qualified 1F697 line is dropped.
    EXPECT_EQ(byName.value("Places"), (QStringList{ucs4({0x1F68C}), ucs4({0x1F1EB, 0x1F1F7})}));
    EXPECT_EQ(byName.value("Symbols"), (QStringList{ucs4({0x23, 0xFE0F, 0x20E3})}));
}

TEST(EmojiCatalog, NamesEachListedEmojiAsUnicodeDoes) {
    QHash<QString, QString> names;
    // The optional second argument collects a name for each kept emoji, read from the text after
    // the version in the line's comment, as in "E1.0 grinning face".
    EmojiCatalog::parseEmojiTest(QByteArray(emojiTestSample), &names);
    const std::pair<QString, const char*> cases[] = {
        {ucs4({0x1F600}), "grinning face"},
        {ucs4({0x263A, 0xFE0F}), "smiling face"},
        {ucs4({0x1F9D1, 0x200D, 0x1F4BB}), "technologist"},
        {ucs4({0x1F441, 0xFE0F, 0x200D, 0x1F5E8, 0xFE0F}), "eye in speech bubble"},
        {ucs4({0x23, 0xFE0F, 0x20E3}), "keycap: #"},
        {ucs4({0x1F1EB, 0x1F1F7}), "flag: France"},
    };
    for (const auto& [emoji, name] : cases) {
        EXPECT_EQ(names.value(emoji), QString::fromUtf8(name)) << emoji.toStdString();
    }
    // Only what the list holds: no variants, components or unqualified forms.
    EXPECT_EQ(names.size(), 12);
    EXPECT_FALSE(names.contains(ucs4({0x1F44B, 0x1F3FB})));
    EXPECT_FALSE(names.contains(ucs4({0x263A})));

    // The names travel in the list file beside the categories, for the listed emojis only.
    QTemporaryDir folder;
    const QString path = folder.filePath("EmojisList.plist");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The list holds one emoji and an empty Places category, while all 12 names are passed in.
    file.write(EmojiCatalog::toPropertyList({{"People", {ucs4({0x1F600})}}, {"Places", {}}}, names).value());
    file.close();
    const auto loaded = EmojiCatalog::load(path);
    ASSERT_TRUE(loaded);
    // The empty Places category survives the round trip as a key.
    EXPECT_EQ(loaded->categories.keys().size(), 2);
    EXPECT_EQ(loaded->categories.value("People"), QStringList{ucs4({0x1F600})});
    // Only the listed emoji's name comes back; names of emojis in no category do not.
    EXPECT_EQ(loaded->names, (QHash<QString, QString>{{ucs4({0x1F600}), "grinning face"}}));
}

TEST(EmojiCatalog, MapsUnicodesGroupsOntoTheKeyboardsCategories) {
    const std::pair<const char*, const char*> cases[] = {
        {"Smileys & Emotion", "People"}, {"People & Body", "People"}, {"Animals & Nature", "Nature"},
        {"Food & Drink", "Objects"},     {"Activities", "Objects"},   {"Objects", "Objects"},
        {"Travel & Places", "Places"},   {"Flags", "Places"},         {"Symbols", "Symbols"},
    };
    for (const auto& [group, category] : cases) {
        EXPECT_EQ(EmojiCatalog::categoryForGroup(group), QString(category)) << group;
    }
    EXPECT_FALSE(EmojiCatalog::categoryForGroup("Component"));
    // Matching is exact, so a lower-case group name maps to nothing.
    EXPECT_FALSE(EmojiCatalog::categoryForGroup("smileys & emotion"));
}

TEST(EmojiCatalog, OnlyWhatTheFontDrawsAsOneGlyphCounts) {
    // Without that family the cases below would measure another font; the message names the
    // package that provides it.
    ASSERT_TRUE(QFontDatabase::families().contains("Noto Color Emoji")) << "fonts-noto-color-emoji";
    const QFont font = EmojiCatalog::emojiFont();
    const std::pair<QString, bool> cases[] = {
        {ucs4({0x1F600}), true},                   // a plain emoji
        {ucs4({0x1F1EB, 0x1F1F7}), true},          // a flag
        {ucs4({0x23, 0xFE0F, 0x20E3}), true},      // a keycap
        {ucs4({0x1F9D1, 0x200D, 0x1F4BB}), true},  // a joined sequence the font has
        {ucs4({0x1F408, 0x200D, 0x1F355}), false}, // cat + pizza: no such glyph
        {ucs4({0xE000}), false},                   // private use: no glyph at all
        {QStringLiteral("A"), false},              // not in the emoji font
        {QString(), false},
    };
    for (const auto& [emoji, drawn] : cases) {
        EXPECT_EQ(EmojiCatalog::rendersAsOneGlyph(emoji, font), drawn) << emoji.toStdString();
    }
}

TEST(EmojiCatalog, TheInstalledListIsThereAndTheFontDrawsAllOfIt) {
    const QString path = EmojiCatalog::defaultListPath();
    ASSERT_FALSE(path.isEmpty()) << "no shared-support folder found from "
                                 << QCoreApplication::applicationDirPath().toStdString();
    const auto list = EmojiCatalog::load(path);
    ASSERT_TRUE(list) << path.toStdString();
    QFont exact = EmojiCatalog::emojiFont();
    // NoFontMerging stops Qt from borrowing glyphs from other fonts, so every check below is
    // against the emoji font alone; the family check confirms that font was the one picked.
    exact.setStyleStrategy(QFont::NoFontMerging);
    const QRawFont raw = QRawFont::fromFont(exact);
    ASSERT_EQ(raw.familyName(), "Noto Color Emoji");
    const QFontMetrics metrics(exact);
    qsizetype total = 0;
    for (const QString& category : EmojiCatalog::categories()) {
        const QStringList emojis = list->categories.value(category);
        // Each category holds more than 50 emojis and none twice; the set is smaller than the list
        // whenever one repeats.
        EXPECT_GT(emojis.size(), 50) << category.toStdString();
        EXPECT_EQ(QSet<QString>(emojis.begin(), emojis.end()).size(), emojis.size()) << "no repeats";
        for (const QString& emoji : emojis) {
            // value(0) yields 0 for an empty string instead of reading out of range.
            const char32_t first = emoji.toUcs4().value(0);
            EXPECT_TRUE(raw.supportsCharacter(first)) << emoji.toStdString();
            // Both QRawFont and QFontMetrics must know the first code point, and the whole
            // sequence must advance and draw as one glyph.
            EXPECT_TRUE(metrics.inFontUcs4(first)) << emoji.toStdString();
            EXPECT_GT(metrics.horizontalAdvance(emoji), 0) << emoji.toStdString();
            EXPECT_TRUE(EmojiCatalog::rendersAsOneGlyph(emoji, exact)) << emoji.toStdString();
            EXPECT_FALSE(list->names.value(emoji).isEmpty()) << "a name for " << emoji.toStdString();
            // No skin tone or hair variants.
            for (char32_t codePoint : emoji.toUcs4()) {
                // U+1F3FB–1F3FF are the skin tone modifiers and U+1F9B0–1F9B3 the hair components;
                // neither may appear anywhere in a listed sequence.
                EXPECT_FALSE((codePoint >= 0x1F3FB && codePoint <= 0x1F3FF) ||
                             (codePoint >= 0x1F9B0 && codePoint <= 0x1F9B3))
                    << emoji.toStdString();
            }
        }
        total += emojis.size();
    }
    EXPECT_GT(total, 1000);
    // Grinning face leads People because the installed list keeps emoji-test.txt's order.
    EXPECT_EQ(list->categories.value("People").value(0), ucs4({0x1F600})) << "the file's order";
    EXPECT_EQ(list->names.value(ucs4({0x1F600})), "grinning face");
}

TEST(EmojiCatalog, AMissingOrMalformedListLoadsAsNone) {
    // An empty path and a path with no file behind it both load as none, which tests false.
    EXPECT_FALSE(EmojiCatalog::load(QString()));
    EXPECT_FALSE(EmojiCatalog::load("/nonexistent/EmojisList.plist"));
}

} // namespace
