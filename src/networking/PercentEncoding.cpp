#include "PercentEncoding.h"

namespace PercentEncoding {

QByteArray queryComponent(const QString& text) {
    // QByteArray::toPercentEncoding keeps exactly the unreserved characters of RFC 3986.
    return text.toUtf8().toPercentEncoding();
}

QByteArray pathSegment(const QString& text) {
    // Sub-delimiters and ":" are valid inside a segment and keep their look (a colon in an event name
    // stays a colon).
    return text.toUtf8().toPercentEncoding(QByteArrayLiteral("!$&'()*+,:;="));
}

} // namespace PercentEncoding
