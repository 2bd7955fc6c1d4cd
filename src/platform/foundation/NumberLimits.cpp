/*
 * Locale-independent number helpers: one shared C locale for parsing, and the shortest text of a
 * double that reads back exactly.
 */
#include "platform/foundation/NumberLimits.h"

#include <charconv>
#include <cmath>

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

QString shortestNumberText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    char buffer[64];
    // to_chars without a precision gives the shortest digits that read back to the same double; 64
    // bytes exceed the longest such text.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
