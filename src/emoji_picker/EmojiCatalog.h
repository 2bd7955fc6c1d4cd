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
/// and none with a skin tone or a hair style. Every category of categories() is present.
QList<std::pair<QString, QStringList>> parseEmojiTest(const QByteArray& data);

/// Whether the emoji is drawn as one glyph of the given font alone: no missing glyph, nothing
/// taken from another font, and one visible glyph (a sequence the font lacks falls apart into
/// its pieces).
bool rendersAsOneGlyph(const QString& emoji, const QFont& font);

/// The colour emoji font the keyboard uses, at the keyboard's size.
QFont emojiFont();

/// Encodes the list as the keyboard reads it: a dictionary of category name to array of texts.
QByteArray toPropertyList(const QList<std::pair<QString, QStringList>>& categories);

/// "EmojisList.plist" in the shared-support folder; empty when there is no such folder.
QString defaultListPath();

/// Reads the list; none when the file is missing or is not a dictionary of text arrays.
std::optional<QHash<QString, QStringList>> load(const QString& path);

} // namespace EmojiCatalog
