#pragma once

#include <QByteArray>
#include <QString>

/// Percent-encoding of texts inserted into an address: each UTF-8 byte outside the allowed set is
/// written as "%" and two upper-case hexadecimal digits.
namespace PercentEncoding {

/// For a query name or value: only the unreserved characters (letters, digits, "-", ".", "_", "~")
/// stay as they are, so "&", "=", "+" and blanks cannot change how the query splits.
QByteArray queryComponent(const QString& text);

/// For one path segment: letters, digits and "!$&'()*+,-.:;=_~" stay as they are; "/", "?", "#",
/// "%", blanks, brackets and everything else are encoded.
QByteArray pathSegment(const QString& text);

} // namespace PercentEncoding
