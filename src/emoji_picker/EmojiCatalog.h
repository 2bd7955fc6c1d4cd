#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

/// The emoji list behind the keyboard's five fixed categories: made at build time from Unicode's
/// emoji-test.txt, kept as the property list "EmojisList.plist" in the shared-support folder.
namespace EmojiCatalog {

/// The keyboard's categories that the list fills, in tab order after "Recent".
QStringList categories();

/// The category that holds a Unicode emoji group ("Smileys & Emotion" is "People"), or none for
/// groups that the keyboard does not show ("Component").
std::optional<QString> categoryForGroup(const QString& group);

/// The emojis of emoji-test.txt by category, in the file's order: fully-qualified ones only,
/// and none with a skin tone or a hair style. Every category of categories() is present. With
/// `names`, each listed emoji's Unicode name ("grinning face") is put there too.
QList<std::pair<QString, QStringList>> parseEmojiTest(const QByteArray& data, QHash<QString, QString>* names = nullptr);

/// Whether the emoji is drawn as one glyph of the given font alone: no missing glyph, nothing
/// taken from another font, and one visible glyph (a sequence the font lacks falls apart into
/// its pieces).
bool rendersAsOneGlyph(const QString& emoji, const QFont& font);

/// The colour emoji font the keyboard uses, at the keyboard's size.
QFont emojiFont();

/// Encodes the list as the keyboard reads it: a dictionary of category name to array of texts,
/// and under "Names" a dictionary of emoji text to Unicode name for the listed emojis that have one.
/// None, with the reason in `error`, when a text cannot be written into a property list.
std::optional<QByteArray> toPropertyList(const QList<std::pair<QString, QStringList>>& categories,
                                         const QHash<QString, QString>& names = {}, QString* error = nullptr);

/// "EmojisList.plist" in the shared-support folder; empty when there is no such folder.
QString defaultListPath();

/// What the list holds.
struct Contents {
    /// Category name to emoji texts, in display order.
    QHash<QString, QStringList> categories;
    /// Emoji text to its Unicode name; empty for a list made without names.
    QHash<QString, QString> names;
};

/// Reads the list; none when the file is missing or is not a dictionary of text arrays (with, at
/// most, the dictionary of names beside them).
std::optional<Contents> load(const QString& path);

} // namespace EmojiCatalog
