#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

/// The appcast feed: an RSS document with one item per released version, in the form that
/// software-update feeds for desktop applications commonly use. The version and release-notes
/// entries of an item are known by their local names, whatever namespace the feed puts them in.
namespace Appcast {

/// Far above any real feed; a larger one is refused, also while it arrives.
inline constexpr qsizetype maximumFeedSize = 1024 * 1024;
/// A version longer than this is not a version.
inline constexpr qsizetype maximumVersionLength = 64;
/// A release page address longer than this is not offered for opening.
inline constexpr qsizetype maximumPageLength = 2048;

struct Item {
    /// The version people see: the item's shortVersionString, else its version (as an element of
    /// the item or as an attribute of its enclosure); as written, not yet checked.
    QString version;
    /// The item's releaseNotesLink, else its link; empty when it has neither.
    QUrl releasePage;
};

/// The items of a feed; none, with a sentence in `error`, when the text is not an RSS document,
/// declares entities of its own or is larger than maximumFeedSize.
std::optional<QList<Item>> parse(const QByteArray& feed, QString* error);

/// Compares two versions by their numbers ("1.10" is newer than "1.9", "1.0" equals "1.0.0"):
/// negative, zero or positive.
int compareVersions(const QString& left, const QString& right);

/// Whether a text is a version: numbers separated by dots ("2", "1.10.3"), at most
/// maximumVersionLength characters. "-5", "2.0-beta" or "1.0 (build 7)" are not.
bool isVersion(const QString& version);

} // namespace Appcast
