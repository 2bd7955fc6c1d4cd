/*
 * Builds and reads back an emoji list. parseEmojiTest walks text lines of the form "<code points>
 * ; <status> # <emoji> E<version> <name>" under "# group:" headers. It keeps fully-qualified
 * emojis that carry no skin-tone or hair-style modifier, files them under the five categories and
 * can collect their names. toPropertyList writes that result as an XML property list, and load
 * reads such a list back into Contents. rendersAsOneGlyph tests whether a font draws a string as a
 * single glyph of its own.
 */
#include "emoji_picker/EmojiCatalog.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <cctype>

namespace {

// The status field must equal this exactly after trimming; any other status drops the line.
constexpr auto kFullyQualified = "fully-qualified";
constexpr auto kGroupPrefix = "# group:";
// load reads the entry under this key as the name table, not as a category, because both sit in
// the same top-level dict.
constexpr auto kListFileName = "EmojisList.plist";
constexpr auto kNamesKey = "Names";
constexpr auto kEmojiFontFamily = "Noto Color Emoji";
constexpr int kEmojiPointSize = 24;

// Skin tones (Fitzpatrick modifiers) and hair styles, which make variants of a base emoji.
constexpr char32_t kFirstSkinTone = 0x1F3FB;
// Both ranges are inclusive: 0x1F3FD counts as a skin tone, and 0x1F9B4 counts as neither.
constexpr char32_t kLastSkinTone = 0x1F3FF;
constexpr char32_t kFirstHairStyle = 0x1F9B0;
constexpr char32_t kLastHairStyle = 0x1F9B3;

bool isVariantModifier(char32_t codePoint) {
    return (codePoint >= kFirstSkinTone && codePoint <= kLastSkinTone) ||
           (codePoint >= kFirstHairStyle && codePoint <= kLastHairStyle);
}

// "1F469 200D 1F9B0" to its text; none when a field is not a code point.
std::optional<QString> textOfCodePoints(const QByteArray& field, bool* isVariant) {
    // Example: "1F44D 1F3FB" parses as two hex code points, each appended as a UTF-16 surrogate
    // pair, and isVariant ends true because 0x1F3FB is a skin tone.
    QString text;
    *isVariant = false;
    // simplified() collapses repeated spaces. An empty field still yields one empty part, which
    // fails toUInt and so gives nullopt.
    for (const QByteArray& part : field.simplified().split(' ')) {
        bool ok = false;
        const uint codePoint = part.toUInt(&ok, 16);
        // Values above 0x10FFFF are rejected because they are not Unicode code points.
        if (!ok || codePoint > 0x10FFFF) {
            return std::nullopt;
        }
        *isVariant = *isVariant || isVariantModifier(char32_t(codePoint));
        const char32_t units[] = {char32_t(codePoint)};
        text += QString::fromUcs4(units, 1);
    }
    return text;
}

// The name in a line's comment, "<emoji> E<version> <name>"; empty when there is none.
QString nameInComment(const QByteArray& comment) {
    // Example: " 😀 E1.0 grinning face " drops the emoji, then "E1.0", and gives "grinning face". A
    // comment of one word gives an empty name.
    QList<QByteArray> words = comment.simplified().split(' ');
    if (words.size() < 2) {
        return {};
    }
    words.removeFirst(); // the emoji itself
    const QByteArray& version = words.first();
    // The version word is dropped only when it is "E" plus a digit. The cast keeps isdigit defined
    // for UTF-8 bytes above 127.
    if (version.size() > 1 && version.startsWith('E') && std::isdigit(static_cast<unsigned char>(version.at(1)))) {
        words.removeFirst();
    }
    return QString::fromUtf8(words.join(' '));
}

} // namespace

namespace EmojiCatalog {

// This order fixes the order of the list that parseEmojiTest returns.
QStringList categories() {
    return {QStringLiteral("People"), QStringLiteral("Objects"), QStringLiteral("Nature"), QStringLiteral("Places"),
            QStringLiteral("Symbols")};
}

// An unknown group gives nullopt, so every line under it is skipped until the next header.
std::optional<QString> categoryForGroup(const QString& group) {
    static const QHash<QString, QString> map{
        {QStringLiteral("Smileys & Emotion"), QStringLiteral("People")},
        {QStringLiteral("People & Body"), QStringLiteral("People")},
        {QStringLiteral("Animals & Nature"), QStringLiteral("Nature")},
        {QStringLiteral("Food & Drink"), QStringLiteral("Objects")},
        {QStringLiteral("Activities"), QStringLiteral("Objects")},
        {QStringLiteral("Objects"), QStringLiteral("Objects")},
        {QStringLiteral("Travel & Places"), QStringLiteral("Places")},
        {QStringLiteral("Flags"), QStringLiteral("Places")},
        {QStringLiteral("Symbols"), QStringLiteral("Symbols")},
    };
    const auto found = map.constFind(group);
    if (found == map.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

// The result always holds all five categories in categories() order, empty or not, and index maps
// each name to its slot. Lines are appended as found, with no de-duplication.
QList<std::pair<QString, QStringList>> parseEmojiTest(const QByteArray& data, QHash<QString, QString>* names) {
    QList<std::pair<QString, QStringList>> result;
    QHash<QString, qsizetype> index;
    for (const QString& category : categories()) {
        index.insert(category, result.size());
        result.append({category, {}});
    }
    std::optional<QString> category;
    for (const QByteArray& rawLine : data.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith(kGroupPrefix)) {
            // A recognised header switches the target category. An unrecognised one clears it.
            category = categoryForGroup(QString::fromUtf8(line.mid(qsizetype(qstrlen(kGroupPrefix))).trimmed()));
            continue;
        }
        // This runs after the header test because headers also start with '#'. Lines before the
        // first known header are skipped.
        if (!category || line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        // "<code points> ; <status> # <emoji> E<version> <name>"
        const qsizetype semicolon = line.indexOf(';');
        // The '#' is searched for only after the ';', so the comment is the part after the status
        // field.
        const qsizetype hash = line.indexOf('#', semicolon);
        if (semicolon < 0 || hash < 0) {
            continue;
        }
        if (line.mid(semicolon + 1, hash - semicolon - 1).trimmed() != kFullyQualified) {
            continue;
        }
        bool isVariant = false;
        const std::optional<QString> text = textOfCodePoints(line.left(semicolon), &isVariant);
        // Variants and lines with bad code points are left out. A repeated emoji replaces its
        // earlier name.
        if (text && !isVariant) {
            result[index.value(*category)].second.append(*text);
            if (names != nullptr) {
                if (const QString name = nameInComment(line.mid(hash + 1)); !name.isEmpty()) {
                    names->insert(*text, name);
                }
            }
        }
    }
    return result;
}

// NoFontMerging stops fallback to other fonts. The check fails on a run from another family or on
// glyph 0, and it counts only glyphs with a positive advance. Example: a joined sequence that the
// font has no single glyph for yields several visible glyphs, so the result is false.
bool rendersAsOneGlyph(const QString& emoji, const QFont& font) {
    if (emoji.isEmpty()) {
        return false;
    }
    QFont exact(font);
    exact.setStyleStrategy(QFont::NoFontMerging);
    QTextLayout layout(emoji, exact);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    // The very wide line keeps the whole string on one line, so every glyph run is counted.
    line.setLineWidth(1e6);
    layout.endLayout();
    int visibleGlyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        if (run.rawFont().familyName() != font.family()) {
            return false;
        }
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            if (glyphs.at(i) == 0) {
                return false; // the font's missing-glyph box
            }
            if (advances.value(i).x() > 0) {
                ++visibleGlyphs;
            }
        }
    }
    return visibleGlyphs == 1;
}

QFont emojiFont() {
    QFont font(QString::fromLatin1(kEmojiFontFamily));
    font.setPointSize(kEmojiPointSize);
    return font;
}

// Writes one array per category and a Names dict only when names is non-empty. A name whose emoji
// is in no category is dropped, so an empty Names dict can still be written.
std::optional<QByteArray> toPropertyList(const QList<std::pair<QString, QStringList>>& categories,
                                         const QHash<QString, QString>& names, QString* error) {
    PlistDict dict;
    PlistDict namesDict;
    for (const auto& [name, emojis] : categories) {
        PlistArray array;
        array.reserve(size_t(emojis.size()));
        for (const QString& emoji : emojis) {
            array.emplace_back(emoji);
            if (const auto found = names.constFind(emoji); found != names.constEnd()) {
                namesDict.insert(emoji, PlistValue(*found));
            }
        }
        dict.insert(name, PlistValue(std::move(array)));
    }
    if (!names.isEmpty()) {
        dict.insert(QLatin1String(kNamesKey), PlistValue(std::move(namesDict)));
    }
    return PropertyList::toXml(PlistValue(std::move(dict)), error);
}

// Gives an empty path when the shared support folder is unknown, and load then returns nullopt.
QString defaultListPath() {
    const QString folder = Paths::sharedSupportDirectory();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(kListFileName);
}

// Fails as a whole when the root is not a dict, Names is not a dict, a category is not an array,
// or an element is not a string. A name that is not a string is skipped without failing.
std::optional<Contents> load(const QString& path) {
    QFile file(path);
    // An empty path returns before any attempt to open the file.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const std::optional<PlistValue> stored = PropertyList::fromXml(file.readAll());
    const PlistDict* dict = stored ? stored->asDict() : nullptr;
    if (dict == nullptr) {
        return std::nullopt;
    }
    Contents result;
    for (const auto& [name, value] : *dict) {
        if (name == QLatin1String(kNamesKey)) {
            const PlistDict* names = value.asDict();
            if (names == nullptr) {
                return std::nullopt;
            }
            for (const auto& [emoji, emojiName] : *names) {
                if (const std::optional<QString> text = emojiName.asString()) {
                    result.names.insert(emoji, *text);
                }
            }
            continue;
        }
        const PlistArray* array = value.asArray();
        if (array == nullptr) {
            return std::nullopt;
        }
        QStringList texts;
        texts.reserve(qsizetype(array->size()));
        for (const PlistValue& element : *array) {
            const std::optional<QString> text = element.asString();
            if (!text) {
                return std::nullopt;
            }
            texts.append(*text);
        }
        result.categories.insert(name, texts);
    }
    return result;
}

} // namespace EmojiCatalog
