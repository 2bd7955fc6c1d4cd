#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <optional>

/// The text of URLs: query items, hexadecimal digits and percent-encoding, for the addresses that
/// the program writes (HTTP requests, share links) and the ones it reads (kelvaro:// requests,
/// imported presets).
namespace URLText {

/// One name/value pair of a URL's query. An absent value stands for a name without "=" (written,
/// and read, as the name alone); an empty value for "name=".
struct QueryItem {
    QString name;
    std::optional<QString> value;
};

/// The value of one hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"), or -1 for any other character.
int hexDigitValue(char32_t character);

/// The same for one byte of a text (a byte beyond ASCII is no digit) and for one character of a QString.
inline int hexDigitValue(char byte) {
    return hexDigitValue(char32_t{static_cast<unsigned char>(byte)});
}
inline int hexDigitValue(QChar character) {
    return hexDigitValue(char32_t{character.unicode()});
}

/// The UTF-8 bytes of `text`, each written as "%" and two upper-case hexadecimal digits unless it
/// is unreserved (a letter, a digit, "-", ".", "_" or "~") or one of the ASCII characters in
/// `alsoKept`. A "%" is always encoded.
QByteArray percentEncoded(const QString& text, QByteArrayView alsoKept = {});

/// For a query name or value: only the unreserved characters stay as they are, so "&", "=", "+"
/// and blanks cannot change how the query splits.
QByteArray queryComponent(const QString& text);

/// For one path segment: the unreserved characters and "!$&'()*+,:;=" stay as they are (a colon in
/// an event name stays a colon); "/", "?", "#", "%", blanks, brackets and everything else are encoded.
QByteArray pathSegment(const QString& text);

/// The bytes that a percent-encoded text stands for: each "%" and the two hexadecimal digits after
/// it (either case) become the byte they name; every other byte stays as it is, "+" too (it is no
/// blank here). None when a "%" is not followed by two hexadecimal digits. The result need not be
/// UTF-8: that is for the caller to check.
std::optional<QByteArray> percentDecoded(QByteArrayView encoded);

} // namespace URLText
