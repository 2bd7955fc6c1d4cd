#include "Appcast.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <limits>

namespace {

const QString sparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

QList<qulonglong> numbersOf(const QString& version) {
    static const QRegularExpression number(QStringLiteral("\\d+"));
    QList<qulonglong> numbers;
    for (auto it = number.globalMatch(version); it.hasNext();) {
        bool ok = false;
        const qulonglong value = it.next().captured().toULongLong(&ok);
        // A component too long for 64 bits still counts as larger than any that fits.
        numbers.append(ok ? value : std::numeric_limits<qulonglong>::max());
    }
    return numbers;
}

struct ItemFields {
    QString shortVersion;
    QString version;
    QString releaseNotesLink;
    QString link;
};

} // namespace

namespace Appcast {

bool isVersion(const QString& version) {
    return !numbersOf(version).isEmpty();
}

int compareVersions(const QString& left, const QString& right) {
    const QList<qulonglong> a = numbersOf(left);
    const QList<qulonglong> b = numbersOf(right);
    for (qsizetype index = 0; index < std::max(a.size(), b.size()); ++index) {
        const qulonglong x = index < a.size() ? a.at(index) : 0;
        const qulonglong y = index < b.size() ? b.at(index) : 0;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

std::optional<QList<Item>> parse(const QByteArray& feed, QString* error) {
    QXmlStreamReader reader(feed);
    QList<Item> items;
    std::optional<ItemFields> item;
    bool sawRss = false;

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (!sawRss) {
                if (name != QLatin1String("rss")) {
                    break;
                }
                sawRss = true;
            } else if (name == QLatin1String("item") && reader.namespaceUri().isEmpty()) {
                item = ItemFields{};
            } else if (item && reader.namespaceUri() == sparkleNamespace) {
                if (name == QLatin1String("shortVersionString")) {
                    item->shortVersion = reader.readElementText().trimmed();
                } else if (name == QLatin1String("version")) {
                    item->version = reader.readElementText().trimmed();
                } else if (name == QLatin1String("releaseNotesLink")) {
                    item->releaseNotesLink = reader.readElementText().trimmed();
                }
            } else if (item && reader.namespaceUri().isEmpty() && name == QLatin1String("link")) {
                item->link = reader.readElementText().trimmed();
            } else if (item && reader.namespaceUri().isEmpty() && name == QLatin1String("enclosure")) {
                const auto attributes = reader.attributes();
                if (item->shortVersion.isEmpty()) {
                    item->shortVersion =
                        attributes.value(sparkleNamespace, QStringLiteral("shortVersionString")).toString().trimmed();
                }
                if (item->version.isEmpty()) {
                    item->version = attributes.value(sparkleNamespace, QStringLiteral("version")).toString().trimmed();
                }
            }
        } else if (reader.isEndElement() && item && reader.name() == QLatin1String("item") &&
                   reader.namespaceUri().isEmpty()) {
            const QString& page = item->releaseNotesLink.isEmpty() ? item->link : item->releaseNotesLink;
            items.append(
                {item->shortVersion.isEmpty() ? item->version : item->shortVersion, QUrl(page, QUrl::StrictMode)});
            item.reset();
        }
    }
    if (reader.hasError()) {
        if (error != nullptr) {
            *error = QStringLiteral("The update feed could not be read: it is not valid XML.");
        }
        return std::nullopt;
    }
    if (!sawRss) {
        if (error != nullptr) {
            *error = QStringLiteral("The update feed could not be read: it is not an RSS feed.");
        }
        return std::nullopt;
    }
    return items;
}

} // namespace Appcast
