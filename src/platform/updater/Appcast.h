#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

/// The appcast feed: an RSS document with one item per released version, in the form that
/// software-update feeds for desktop applications commonly use.
namespace Appcast {

struct Item {
    /// The version people see: sparkle:shortVersionString, else sparkle:version (as an element of
    /// the item or as an attribute of its enclosure).
    QString version;
    /// sparkle:releaseNotesLink, else the item's link; empty when it has neither.
    QUrl releasePage;
};

/// The items of a feed; none, with a sentence in `error`, when the text is not an RSS document.
std::optional<QList<Item>> parse(const QByteArray& feed, QString* error);

/// Compares two versions by their numbers ("1.10" is newer than "1.9", "1.0" equals "1.0.0"):
/// negative, zero or positive.
int compareVersions(const QString& left, const QString& right);

/// Whether a version holds a number at all.
bool isVersion(const QString& version);

} // namespace Appcast
