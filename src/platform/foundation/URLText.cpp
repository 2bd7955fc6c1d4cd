/*
 * Maps hexadecimal digits to their values and converts text to and from percent-encoding. Both
 * encoders call percentEncoded and differ only in the ASCII characters they keep, while
 * percentDecoded reads each "%" pair through hexDigitValue.
 */
#include "platform/foundation/URLText.h"

namespace URLText {

namespace {

constexpr int hexadecimalBase = 16;

} // namespace

int hexDigitValue(char32_t character) {
    if (character >= U'0' && character <= U'9') {
        return static_cast<int>(character - U'0');
    }
    if (character >= U'a' && character <= U'f') {
        // For example, "c" gives 2 + 10 = 12.
        return static_cast<int>(character - U'a') + 10;
    }
    if (character >= U'A' && character <= U'F') {
        return static_cast<int>(character - U'A') + 10;
    }
    return -1;
}

QByteArray percentEncoded(const QString& text, QByteArrayView alsoKept) {
    // QByteArray::toPercentEncoding keeps exactly the unreserved characters of RFC 3986 and those
    // excluded, and always encodes "%".
    return text.toUtf8().toPercentEncoding(alsoKept.toByteArray());
}

QByteArray queryComponent(const QString& text) {
    // No extra characters are kept, so only the unreserved ones pass unencoded.
    return percentEncoded(text);
}

QByteArray pathSegment(const QString& text) {
    // The sub-delimiters and ":" are valid inside a segment.
    return percentEncoded(text, "!$&'()*+,:;=");
}

std::optional<QByteArray> percentDecoded(QByteArrayView encoded) {
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        // The bounds checks make a trailing "%" or "%4" yield -1, so such input returns none
        // instead of reading past the end.
        const int high = i + 1 < encoded.size() ? hexDigitValue(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? hexDigitValue(encoded[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "%2F": high 2, low 15, 2 * 16 + 15 = 47; i then skips both digits.
        decoded += static_cast<char>(high * hexadecimalBase + low);
        i += 2;
    }
    return decoded;
}

} // namespace URLText
