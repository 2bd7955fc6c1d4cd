// compareVersions by hand: QVersionNumber keeps each number in an int (a longer one ends the parse)
// and orders 1.0 before 1.0.0, where versions compare by every number whatever its length and a
// missing number counts as 0.
#include "platform/updater/Appcast.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace {

// Feeds nest a few levels (rss, channel, item, enclosure); anything much deeper is not a feed.
constexpr int maximumDepth = 32;

// Only the ASCII digits 0 to 9 count, so any other character, including digits of other scripts,
// separates numbers.
bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

/// The runs of digits of a version, without leading zeros, in order.
QList<QStringView> numbersOf(QStringView version) {
    // A version "2.0-beta3" gives "2", "0", "3": every non-digit only separates. "007" gives "7",
    // while "000" keeps its last zero and gives "0", so no number comes out empty. The views point
    // into `version`, which must outlive them.
    QList<QStringView> numbers;
    qsizetype index = 0;
    while (index < version.size()) {
        if (!isDigit(version.at(index))) {
            ++index;
            continue;
        }
        qsizetype end = index;
        while (end < version.size() && isDigit(version.at(end))) {
            ++end;
        }
        qsizetype start = index;
        while (start + 1 < end && version.at(start) == QLatin1Char('0')) {
            ++start;
        }
        numbers.append(version.mid(start, end - start));
        index = end;
    }
    return numbers;
}

/// Compares two numbers written in digits without leading zeros, whatever their length.
int compareNumbers(QStringView left, QStringView right) {
    // With leading zeros gone, the longer run is the larger number ("10" against "9": 2 digits
    // against 1, so 1). Runs of equal length order character by character, which for digits is
    // numeric order. The sign of the result matters, not its size.
    if (left.size() != right.size()) {
        return left.size() < right.size() ? -1 : 1;
    }
    return left.compare(right);
}

// What one item has given so far, gathered while the reader is inside that item.
struct ItemFields {
    QString shortVersion;
    QString version;
    QString releaseNotesLink;
    QString link;
};

// Matches the local name only, so the attribute is found whatever namespace prefix it carries. The
// first match wins; an absent attribute gives an empty string.
QString attributeNamed(const QXmlStreamAttributes& attributes, QLatin1String localName) {
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.name() == localName) {
            return attribute.value().toString().trimmed();
        }
    }
    return {};
}

} // namespace

namespace Appcast {

// Each dot must follow a digit, and the text must end on a digit: "1.10" passes, while ".1",
// "1..2" and "1." fail.
bool isVersion(const QString& version) {
    if (version.isEmpty() || version.size() > maximumVersionLength) {
        return false;
    }
    bool digitBefore = false;
    for (const QChar c : version) {
        if (isDigit(c)) {
            digitBefore = true;
        } else if (c == QLatin1Char('.') && digitBefore) {
            digitBefore = false;
        } else {
            return false;
        }
    }
    return digitBefore;
}

int compareVersions(const QString& left, const QString& right) {
    const QList<QStringView> a = numbersOf(left);
    const QList<QStringView> b = numbersOf(right);
    // A number that one side lacks counts as "0": "1.0" against "1.0.0" compares "0" with "0" last
    // and is equal, while "1.10" against "1.9" ends at 10 against 9 and gives 1.
    const QStringView zero = u"0";
    for (qsizetype index = 0; index < std::max(a.size(), b.size()); ++index) {
        const int order = compareNumbers(index < a.size() ? a.at(index) : zero, index < b.size() ? b.at(index) : zero);
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    return 0;
}

std::optional<QList<Item>> parse(const QByteArray& feed, QString* error) {
    const auto refuse = [error](const QString& reason) -> std::optional<QList<Item>> {
        if (error != nullptr) {
            *error = QStringLiteral("The update feed could not be read: ") + reason;
        }
        return std::nullopt;
    };
    // The size is checked before any parsing, so an oversized feed is never read.
    if (feed.size() > maximumFeedSize) {
        return refuse(QStringLiteral("it is larger than 1 MiB."));
    }
    QXmlStreamReader reader(feed);
    QList<Item> items;
    // Set only between the start and end of a plain `item`; version fields outside an item are
    // skipped.
    std::optional<ItemFields> item;
    bool sawRss = false;
    // Counts open elements. readElementText consumes the element's end tag, so no end token is
    // seen for it, which is why each such branch lowers the depth itself.
    int depth = 0;

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD) {
            // A feed has no use for declarations of its own; entities could expand far beyond the
            // feed's size. The document is refused before anything in it is read.
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty() ||
                reader.text().contains(QLatin1Char('['))) {
                return refuse(QStringLiteral("it declares entities."));
            }
        } else if (reader.isStartElement()) {
            if (++depth > maximumDepth) {
                return refuse(QStringLiteral("it is not valid XML."));
            }
            const auto name = reader.name();
            const bool plain = reader.namespaceUri().isEmpty();
            // The first element must be `rss`; anything else ends the reading, and the feed is
            // then refused as not RSS.
            if (!sawRss) {
                if (name != QLatin1String("rss")) {
                    break;
                }
                sawRss = true;
            } else if (name == QLatin1String("item") && plain) {
                // A new plain `item` starts with empty fields, replacing whatever was gathered for
                // an item not yet closed.
                item = ItemFields{};
            } else if (!item) {
                continue;
            } else if (name == QLatin1String("shortVersionString")) {
                item->shortVersion = reader.readElementText().trimmed();
                --depth;
            } else if (name == QLatin1String("version")) {
                item->version = reader.readElementText().trimmed();
                --depth;
            } else if (name == QLatin1String("releaseNotesLink")) {
                item->releaseNotesLink = reader.readElementText().trimmed();
                --depth;
            } else if (plain && name == QLatin1String("link")) {
                item->link = reader.readElementText().trimmed();
                --depth;
            } else if (plain && name == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                // The enclosure's attributes only fill fields still empty. An element that comes
                // after the enclosure still overwrites what the attribute gave.
                if (item->shortVersion.isEmpty()) {
                    item->shortVersion = attributeNamed(attributes, QLatin1String("shortVersionString"));
                }
                if (item->version.isEmpty()) {
                    item->version = attributeNamed(attributes, QLatin1String("version"));
                }
            }
        } else if (reader.isEndElement()) {
            --depth;
            if (item && reader.name() == QLatin1String("item") && reader.namespaceUri().isEmpty()) {
                // The release notes link wins over the plain link. A page longer than
                // maximumPageLength becomes an empty QUrl, and text that strict parsing rejects
                // gives an invalid one.
                const QString& page = item->releaseNotesLink.isEmpty() ? item->link : item->releaseNotesLink;
                items.append({item->shortVersion.isEmpty() ? item->version : item->shortVersion,
                              page.size() > maximumPageLength ? QUrl() : QUrl(page, QUrl::StrictMode)});
                item.reset();
            }
        }
    }
    // A reader error, a truncated feed included, refuses the whole feed even when some items were
    // already read.
    if (reader.hasError()) {
        return refuse(QStringLiteral("it is not valid XML."));
    }
    if (!sawRss) {
        return refuse(QStringLiteral("it is not an RSS feed."));
    }
    return items;
}

} // namespace Appcast
