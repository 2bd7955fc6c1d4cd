// parseRequestURL splits the text by hand rather than with QUrl and QUrlQuery: QUrl lowercases the
// host, where command words are case-sensitive ("kelvaro://Preset" is no command), and in tolerant
// mode repairs malformed text (a stray "%" becomes "%25") instead of refusing it; QUrlQuery reads
// "name" and "name=" alike, where a name without a value is no name at all.
#include "url_requests/CustomURLRequest.h"

#include "url_requests/OptionType.h"

#include <QByteArray>
#include <limits>

namespace {

constexpr int hexadecimalBase = 16;
constexpr int bitsPerChannel = 8;
constexpr quint64 channelMask = 0xFF;

// RFC 3986: the characters that may stand in a URL as they are.
bool isUrlCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return QByteArrayView("-._~:/?#[]@!$&'()*+,;=").contains(c);
}

bool isSchemeCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// Non-ASCII characters become their UTF-8 percent-encoding; any other character that a URL
// cannot hold, or a "%" without two hexadecimal digits, makes the text no URL.
std::optional<QByteArray> encodedUrl(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            encoded += '%';
            encoded += QByteArray(1, c).toHex().toUpper();
        } else if (c == '%') {
            if (i + 2 >= utf8.size() || URLText::hexDigitValue(utf8[i + 1]) < 0 ||
                URLText::hexDigitValue(utf8[i + 2]) < 0) {
                return std::nullopt;
            }
            encoded += c;
        } else if (isUrlCharacter(c)) {
            encoded += c;
        } else {
            return std::nullopt;
        }
    }
    return encoded;
}

// Bytes that are not UTF-8 read as replacement characters. encodedUrl() has checked every "%", so
// the decoding itself cannot fail.
QString percentDecoded(const QByteArray& encoded) {
    return QString::fromUtf8(URLText::percentDecoded(encoded).value_or(encoded));
}

} // namespace

std::optional<ColorChannels> readHexColor(const QString& text) {
    qsizetype position = 0;
    while (position < text.size() && text.at(position).isSpace()) {
        ++position;
    }
    const auto startsWith = [&](QStringView prefix) {
        return QStringView(text).mid(position).startsWith(prefix, Qt::CaseInsensitive);
    };
    if (startsWith(u"#")) {
        ++position;
    } else if (startsWith(u"0x") && position + 2 < text.size() && URLText::hexDigitValue(text.at(position + 2)) >= 0) {
        position += 2;
    }

    quint64 value = 0;
    bool anyDigit = false;
    bool overflow = false;
    for (; position < text.size(); ++position) {
        const int digit = URLText::hexDigitValue(text.at(position));
        if (digit < 0) {
            break;
        }
        anyDigit = true;
        if (value > (std::numeric_limits<quint64>::max() >> 4)) {
            overflow = true;
        }
        value = value * hexadecimalBase + static_cast<quint64>(digit);
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    if (overflow) {
        value = std::numeric_limits<quint64>::max();
    }
    return ColorChannels{static_cast<qint64>((value >> (2 * bitsPerChannel)) & channelMask),
                         static_cast<qint64>((value >> bitsPerChannel) & channelMask),
                         static_cast<qint64>(value & channelMask)};
}

void CustomURLRequest::updateQueries(const QList<URLText::QueryItem>& queries) {
    for (const URLText::QueryItem& item : queries) {
        const std::optional<OptionType> option = optionTypeFromRawValue(item.name);
        if (!option) {
            continue;
        }
        switch (*option) {
        case OptionType::name:
        case OptionType::nameShort:
            m_name = item.value;
            break;
        case OptionType::color:
        case OptionType::colorShort:
            m_color = item.value;
            break;
        case OptionType::emoji:
        case OptionType::emojiShort:
            m_emoji = item.value;
            break;
        case OptionType::save:
            m_save = true;
            break;
        case OptionType::noWeb:
            m_noweb = true;
            break;
        case OptionType::none:
            break;
        }
    }
}

std::optional<RequestURLParts> parseRequestURL(const QString& text) {
    const std::optional<QByteArray> encoded = encodedUrl(text);
    if (!encoded) {
        return std::nullopt;
    }
    QByteArray rest = *encoded;

    // The fragment is not read, but it ends the query.
    if (const qsizetype hash = rest.indexOf('#'); hash >= 0) {
        if (rest.indexOf('#', hash + 1) >= 0) {
            return std::nullopt;
        }
        rest.truncate(hash);
    }
    std::optional<QByteArray> query;
    if (const qsizetype question = rest.indexOf('?'); question >= 0) {
        query = rest.mid(question + 1);
        rest.truncate(question);
    }

    qsizetype schemeEnd = 0;
    while (schemeEnd < rest.size() && isSchemeCharacter(rest[schemeEnd])) {
        ++schemeEnd;
    }
    const bool hasScheme = schemeEnd > 0 && schemeEnd < rest.size() && rest[schemeEnd] == ':' &&
                           QChar::isLetter(static_cast<char32_t>(rest[0]));
    const QByteArray hierarchy = hasScheme ? rest.mid(schemeEnd + 1) : rest;

    RequestURLParts parts;
    QByteArray outsideHost = hierarchy;
    if (hierarchy.startsWith("//")) {
        QByteArray authority = hierarchy.mid(2);
        const qsizetype slash = authority.indexOf('/');
        outsideHost = slash >= 0 ? authority.mid(slash) : QByteArray();
        if (slash >= 0) {
            authority.truncate(slash);
        }
        if (const qsizetype at = authority.lastIndexOf('@'); at >= 0) {
            outsideHost += authority.left(at);
            authority = authority.mid(at + 1);
        }
        // An IP literal in brackets, or a name; then an optional port of digits.
        QByteArray host = authority;
        QByteArray port;
        if (host.startsWith('[')) {
            const qsizetype close = host.indexOf(']');
            if (close < 0) {
                return std::nullopt;
            }
            port = host.mid(close + 1);
            host.truncate(close + 1);
            if (!port.isEmpty() && !port.startsWith(':')) {
                return std::nullopt;
            }
        } else if (const qsizetype colon = host.indexOf(':'); colon >= 0) {
            port = host.mid(colon);
            host.truncate(colon);
        }
        for (const char c : port.mid(1)) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
        }
        if (!host.startsWith('[') && (host.contains('[') || host.contains(']'))) {
            return std::nullopt;
        }
        parts.host = percentDecoded(host);
    }
    // Brackets stand only around an IP address.
    if (outsideHost.contains('[') || outsideHost.contains(']') ||
        (query && (query->contains('[') || query->contains(']')))) {
        return std::nullopt;
    }

    if (query) {
        QList<URLText::QueryItem> items;
        if (!query->isEmpty()) {
            for (const QByteArray& piece : query->split('&')) {
                const qsizetype equals = piece.indexOf('=');
                if (equals < 0) {
                    items.append({percentDecoded(piece), std::nullopt});
                } else {
                    items.append({percentDecoded(piece.left(equals)), percentDecoded(piece.mid(equals + 1))});
                }
            }
        }
        parts.queryItems = items;
    }
    return parts;
}
