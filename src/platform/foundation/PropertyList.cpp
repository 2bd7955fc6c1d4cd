// By hand because Qt has no property-list codec (QSettings writes one only on macOS), and libplist
// would be one more library for eight element types. Done here, the files keep the platform's exact
// layout (tab indentation, the DOCTYPE, reals in 17 digits), and a document that declares entities or
// nests deeper than 512 levels is refused before it can cost time or memory.
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/NumberLimits.h"

#include <QStringBuilder>
#include <QStringDecoder>
#include <QTimeZone>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// PlistDict

PlistDict::PlistDict() = default;
// Goes through insert, so a key given twice keeps its first place and takes the later value, and
// the hash is built once the ninth key arrives.
PlistDict::PlistDict(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) {
        insert(key, value);
    }
}
PlistDict::PlistDict(const PlistDict& other) = default;
PlistDict::PlistDict(PlistDict&& other) noexcept = default;
PlistDict& PlistDict::operator=(const PlistDict& other) = default;
PlistDict& PlistDict::operator=(PlistDict&& other) noexcept = default;
PlistDict::~PlistDict() = default;

namespace {

// Up to this many keys are found by comparing each; more are found through a hash of their places.
// Most dictionaries (a preset, a hot key) hold a handful of keys, and a hash for each would cost
// more to build and to free than it saves.
constexpr std::size_t kLinearSearchLimit = 8;

} // namespace

// While m_positions is empty, every key is compared in order. Once the hash holds anything it
// indexes every entry, so a miss in the hash is a miss in m_entries. The hash empties again only
// when the last entry is removed, and then there is nothing left to scan.
std::optional<std::size_t> PlistDict::position(const QString& key) const {
    if (m_positions.isEmpty()) {
        for (std::size_t index = 0; index < m_entries.size(); ++index) {
            if (m_entries[index].first == key) {
                return index;
            }
        }
        return std::nullopt;
    }
    const auto found = m_positions.constFind(key);
    return found == m_positions.cend() ? std::nullopt : std::optional<std::size_t>(*found);
}

const PlistValue* PlistDict::value(const QString& key) const {
    const std::optional<std::size_t> found = position(key);
    return found ? &m_entries[*found].second : nullptr;
}

// An existing key keeps its place and only its value changes, so keys stay in order of first
// insertion. Example: with eight keys stored, adding a ninth hashes the eight at indices 0 to 7
// and the new key at 8; every later lookup goes through the hash.
void PlistDict::insert(const QString& key, PlistValue value) {
    if (const std::optional<std::size_t> found = position(key)) {
        m_entries[*found].second = std::move(value);
        return;
    }
    // Once the hash exists, each new key goes into it at the index its entry is about to take,
    // which keeps the hash aligned with m_entries.
    if (!m_positions.isEmpty()) {
        m_positions.insert(key, m_entries.size());
    } else if (m_entries.size() == kLinearSearchLimit) {
        // Room for twice the linear limit, so the hash does not have to grow again for the next
        // few inserts.
        m_positions.reserve(static_cast<qsizetype>(2 * kLinearSearchLimit));
        for (std::size_t index = 0; index < m_entries.size(); ++index) {
            m_positions.insert(m_entries[index].first, index);
        }
        m_positions.insert(key, m_entries.size());
    }
    m_entries.emplace_back(key, std::move(value));
}

// The remaining keys keep their order. While the hash is in use, every entry after the removed one
// is re-indexed, so a removal costs time linear in the size. The hash is kept even when fewer than
// nine keys remain.
bool PlistDict::remove(const QString& key) {
    const std::optional<std::size_t> found = position(key);
    if (!found) {
        return false;
    }
    const std::size_t removed = *found;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(removed));
    if (!m_positions.isEmpty()) {
        m_positions.remove(key);
        // The entries after it have moved up by one.
        for (std::size_t index = removed; index < m_entries.size(); ++index) {
            m_positions[m_entries[index].first] = index;
        }
    }
    return true;
}

QStringList PlistDict::keys() const {
    QStringList result;
    for (const auto& entry : m_entries) {
        result.append(entry.first);
    }
    return result;
}

// The comparison ignores order: sizes must match, and every key here must be found in the other
// dictionary with an equal value. Because keys are unique, this also covers every key of the
// other.
bool PlistDict::operator==(const PlistDict& other) const {
    if (size() != other.size()) {
        return false;
    }
    return std::all_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        const PlistValue* theirs = other.value(entry.first);
        return theirs != nullptr && *theirs == entry.second;
    });
}

// ---------------------------------------------------------------------------------------------
// PlistValue

namespace {

// INT64_MAX as an unsigned number. Magnitudes are checked against it for positive values and
// against it plus one (2^63) for negative ones.
constexpr quint64 kInt64Max = static_cast<quint64>(std::numeric_limits<qint64>::max());

} // namespace

PlistValue::PlistValue(PlistDict dict) : m_value(std::move(dict)) {}
PlistValue::PlistValue(PlistArray array) : m_value(std::move(array)) {}
PlistValue::PlistValue(QString string) : m_value(std::move(string)) {}
PlistValue::PlistValue(Integer value) : m_value(value) {}
PlistValue::PlistValue(double value) : m_value(value) {}
PlistValue::PlistValue(bool value) : m_value(value) {}
PlistValue::PlistValue(QByteArray data) : m_value(std::move(data)) {}
PlistValue::PlistValue(QDateTime date) : m_value(std::move(date)) {}

// Integers are kept as a sign and a magnitude, so both the signed and the unsigned 64-bit ranges
// fit. Zero is always stored as non-negative. Example: the minimum -9223372036854775808 plus one
// is -9223372036854775807; negating that gives 9223372036854775807, and adding one as an unsigned
// number gives the magnitude 9223372036854775808.
PlistValue PlistValue::integer(qint64 value) {
    if (value >= 0) {
        return PlistValue(Integer{false, static_cast<quint64>(value)});
    }
    // -(value + 1) + 1 avoids negating the minimum.
    return PlistValue(Integer{true, static_cast<quint64>(-(value + 1)) + 1});
}

PlistValue PlistValue::unsignedInteger(quint64 value) {
    return PlistValue(Integer{false, value});
}
PlistValue PlistValue::real(double value) {
    return PlistValue(value);
}
PlistValue PlistValue::boolean(bool value) {
    return PlistValue(value);
}
PlistValue PlistValue::data(const QByteArray& data) {
    return PlistValue(data);
}
PlistValue PlistValue::date(const QDateTime& date) {
    return PlistValue(date);
}

// The Type enumerators must be listed in the same order as the alternatives of m_value, since the
// variant's index is cast straight to Type; the assertion checks only that there are eight.
PlistValue::Type PlistValue::type() const {
    static_assert(std::variant_size_v<decltype(m_value)> == 8);
    return static_cast<Type>(m_value.index());
}

std::optional<QString> PlistValue::asString() const {
    if (const auto* value = std::get_if<QString>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<bool> PlistValue::asBool() const {
    if (const auto* value = std::get_if<bool>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<double> PlistValue::asReal() const {
    if (const auto* value = std::get_if<double>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<QByteArray> PlistValue::asData() const {
    if (const auto* value = std::get_if<QByteArray>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<QDateTime> PlistValue::asDate() const {
    if (const auto* value = std::get_if<QDateTime>(&m_value)) {
        return *value;
    }
    return std::nullopt;
}

// Example: a negative magnitude of 2^63 gives INT64_MIN, while a positive magnitude of 2^63 or
// more gives none and is reachable only through asUInt64.
std::optional<qint64> PlistValue::asInt64() const {
    const auto* value = std::get_if<Integer>(&m_value);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->negative) {
        if (value->magnitude > kInt64Max) {
            return std::nullopt;
        }
        return static_cast<qint64>(value->magnitude);
    }
    // A negative magnitude may reach 2^63, one more than the largest positive value.
    if (value->magnitude > kInt64Max + 1) {
        return std::nullopt;
    }
    // magnitude - 1 fits; negate it and step down once more.
    return -static_cast<qint64>(value->magnitude - 1) - 1;
}

// Any negative integer gives none, and so does a value of any other type.
std::optional<quint64> PlistValue::asUInt64() const {
    const auto* value = std::get_if<Integer>(&m_value);
    if (value == nullptr || value->negative) {
        return std::nullopt;
    }
    return value->magnitude;
}

std::optional<qint64> PlistValue::exactInt64() const {
    if (const auto* real = std::get_if<double>(&m_value)) {
        const double value = *real;
        if (!std::isfinite(value) || std::trunc(value) != value || value < -kTwoTo63 || value >= kTwoTo63) {
            return std::nullopt;
        }
        return static_cast<qint64>(value);
    }
    return asInt64();
}

// The same rule for the unsigned range: -0.0 passes the check against 0.0 and gives 0, while 2^64
// and anything negative give none.
std::optional<quint64> PlistValue::exactUInt64() const {
    if (const auto* real = std::get_if<double>(&m_value)) {
        const double value = *real;
        if (!std::isfinite(value) || std::trunc(value) != value || value < 0.0 || value >= kTwoTo64) {
            return std::nullopt;
        }
        return static_cast<quint64>(value);
    }
    return asUInt64();
}

// Booleans count as 1.0 and 0.0. An integer magnitude above 2^53 is rounded to the nearest double.
std::optional<double> PlistValue::numberAsDouble() const {
    if (const auto* real = std::get_if<double>(&m_value)) {
        return *real;
    }
    if (const auto* boolean = std::get_if<bool>(&m_value)) {
        return *boolean ? 1.0 : 0.0;
    }
    if (const auto* integer = std::get_if<Integer>(&m_value)) {
        const double magnitude = static_cast<double>(integer->magnitude);
        return integer->negative ? -magnitude : magnitude;
    }
    return std::nullopt;
}

namespace {

// Example: negative with magnitude 2^63 gives "-9223372036854775808", which no signed conversion
// would produce from the magnitude alone.
QString integerText(bool negative, quint64 magnitude) {
    const QString digits = QString::number(magnitude);
    return negative ? QLatin1Char('-') + digits : digits;
}

// Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled.
// Example: a"b becomes "a\"b" with the outer quotes.
QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

// A readable one-line text, not the XML form. Dictionary entries appear in stored order, an empty
// dictionary is "[:]", data shows only its byte count, reals use their shortest text and dates are
// shown in UTC.
QString PlistValue::description() const {
    switch (type()) {
    case Type::Dict: {
        const PlistDict& dict = std::get<PlistDict>(m_value);
        if (dict.isEmpty()) {
            return QStringLiteral("[:]");
        }
        QStringList parts;
        for (const auto& [key, value] : dict) {
            parts.append(quoted(key) + QStringLiteral(": ") + value.description());
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Array: {
        QStringList parts;
        for (const auto& value : std::get<PlistArray>(m_value)) {
            parts.append(value.description());
        }
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::String:
        return quoted(std::get<QString>(m_value));
    case Type::Integer: {
        const Integer& integer = std::get<Integer>(m_value);
        return integerText(integer.negative, integer.magnitude);
    }
    case Type::Real:
        return shortestNumberText(std::get<double>(m_value));
    case Type::Boolean:
        return std::get<bool>(m_value) ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Data:
        return QString::number(std::get<QByteArray>(m_value).size()) + QStringLiteral(" bytes");
    case Type::Date:
        return std::get<QDateTime>(m_value).toUTC().toString(Qt::ISODate);
    }
    return {};
}

// This differs from the variant's own comparison only for reals: NaN equals NaN, so a value read
// back from a file compares equal to the one written. Dictionaries and arrays recurse through
// their own operators, with dictionaries ignoring key order.
bool PlistValue::operator==(const PlistValue& other) const {
    if (type() != other.type()) {
        return false;
    }
    if (const auto* real = std::get_if<double>(&m_value)) {
        const double theirs = std::get<double>(other.m_value);
        return (std::isnan(*real) && std::isnan(theirs)) || *real == theirs;
    }
    return m_value == other.m_value;
}

// ---------------------------------------------------------------------------------------------
// XML form

namespace {

// Characters that an XML 1.0 document cannot carry, even as a character reference.
bool isXmlCharacter(char32_t c) {
    // True for the characters XML 1.0 can carry: tab, line feed, carriage return and everything
    // from U+0020 up, except the surrogate range and U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

namespace PropertyList {

std::optional<QString> unwritableCharacter(const QString& text) {
    std::optional<char32_t> first;
    // The text is quoted with each such character shown as U+FFFD: the message goes to terminals
    // and logs, where a raw control character could do harm.
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            length = 2;
        } // a lone surrogate keeps its own code, which is no character
        if (isXmlCharacter(code)) {
            shown += text.mid(i, length);
        } else {
            shown += QChar(QChar::ReplacementCharacter);
            if (!first) {
                first = code;
            }
        }
        // Steps past the second unit of a surrogate pair, so the pair is not looked at twice.
        i += length - 1;
    }
    if (!first) {
        return std::nullopt;
    }
    // The code point is shown in uppercase hexadecimal with at least four digits: 0x1 becomes
    // "0001" and a lone 0xD800 becomes "D800".
    return QStringLiteral("The string \"%1\" holds the character U+%2, which a property list cannot carry.")
        .arg(shown)
        .arg(QStringLiteral("%1").arg(static_cast<uint>(*first), 4, 16, QLatin1Char('0')).toUpper());
}

} // namespace PropertyList

namespace {

// The DOCTYPE the writer emits. Both readers accept it because it only names its DTD and declares
// nothing.
constexpr auto kDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
// The platform writes a real with DBL_DIG + 2 significant digits: always enough to read it back.
constexpr int kRealDigits = 17;
// Base64 lines of data are at most this long, less eight columns for each level of indentation.
constexpr int kDataLineLength = 76;
// Each tab of indentation is counted as eight columns when the data line length is worked out.
constexpr int kDataTabWidth = 8;

// NaN and the infinities get spellings that parseReal reads back through strtod. Finite values use
// 17 significant digits in general format, trailing zeros dropped: 0.1 becomes
// "0.10000000000000001" and 100.0 becomes "100".
QString realText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kRealDigits);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

class Writer {
public:
    explicit Writer(QByteArray* output) : m_xml(output) {}

    // The layout is: XML declaration, line break, DOCTYPE, line break, the plist element with
    // version 1.0, line break, the root at level 0, then the closing tag. The first unwritable
    // string stops the write with its message; whatever was already written is dropped by toXml.
    std::optional<QString> write(const PlistValue& root) {
        m_xml.writeStartDocument();
        m_xml.writeCharacters(QStringLiteral("\n"));
        m_xml.writeDTD(QString::fromLatin1(kDoctype));
        m_xml.writeCharacters(QStringLiteral("\n"));
        m_xml.writeStartElement(QStringLiteral("plist"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        m_xml.writeCharacters(QStringLiteral("\n"));
        if (auto error = writeValue(root, 0)) {
            return error;
        }
        m_xml.writeEndElement();
        m_xml.writeEndDocument(); // ends the document with a line break
        // Also catches failures the stream writer hit on its own, such as text it could not
        // encode.
        if (m_xml.hasError()) {
            return QStringLiteral("The property list could not be encoded.");
        }
        return std::nullopt;
    }

private:
    // All indentation and line breaks are written by hand as character data; the stream writer's
    // own formatting is not used.
    void indent(int level) { m_xml.writeCharacters(QString(level, QLatin1Char('\t'))); }

    // Text content: "<", ">" and "&" are escaped by the stream writer; a carriage return is written
    // as a character reference so that it survives the line-end normalisation of XML readers.
    std::optional<QString> writeText(const QString& name, const QString& text) {
        // Checked before anything is written, so an element holding an unwritable character is
        // never started.
        if (auto error = PropertyList::unwritableCharacter(text)) {
            return error;
        }
        m_xml.writeStartElement(name);
        // Empty character data closes the start tag, so an empty key or string is still written as
        // an opening and a closing tag rather than a self-closing one.
        m_xml.writeCharacters(QString());
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\r')) {
                m_xml.writeCharacters(text.mid(start, i - start));
                // Written as the character reference for 13, so a reader gets the carriage return
                // back instead of a line feed.
                m_xml.writeEntityReference(QStringLiteral("#13"));
                start = i + 1;
            }
        }
        m_xml.writeCharacters(text.mid(start));
        m_xml.writeEndElement();
        m_xml.writeCharacters(QStringLiteral("\n"));
        return std::nullopt;
    }

    void writeLeaf(const QString& name, const QString& text) {
        m_xml.writeTextElement(name, text);
        m_xml.writeCharacters(QStringLiteral("\n"));
    }

    // Every value starts by indenting its own line. A container puts its children at level + 1 and
    // its end tag back at level, and every element ends with a line break.
    std::optional<QString> writeValue(const PlistValue& value, int level) {
        indent(level);
        switch (value.type()) {
        case PlistValue::Type::Dict: {
            const PlistDict& dict = *value.asDict();
            if (dict.isEmpty()) {
                // An empty dictionary is written as a self-closing element on one line.
                m_xml.writeEmptyElement(QStringLiteral("dict"));
                m_xml.writeCharacters(QStringLiteral("\n"));
                return std::nullopt;
            }
            m_xml.writeStartElement(QStringLiteral("dict"));
            m_xml.writeCharacters(QStringLiteral("\n"));
            for (const auto& [key, entry] : dict) {
                // The key gets its own line at the child level; writeValue then indents the value
                // to the same level on the next line.
                indent(level + 1);
                if (auto error = writeText(QStringLiteral("key"), key)) {
                    return error;
                }
                if (auto error = writeValue(entry, level + 1)) {
                    return error;
                }
            }
            indent(level);
            m_xml.writeEndElement();
            m_xml.writeCharacters(QStringLiteral("\n"));
            return std::nullopt;
        }
        case PlistValue::Type::Array: {
            const PlistArray& array = *value.asArray();
            if (array.empty()) {
                m_xml.writeEmptyElement(QStringLiteral("array"));
                m_xml.writeCharacters(QStringLiteral("\n"));
                return std::nullopt;
            }
            m_xml.writeStartElement(QStringLiteral("array"));
            m_xml.writeCharacters(QStringLiteral("\n"));
            for (const auto& element : array) {
                if (auto error = writeValue(element, level + 1)) {
                    return error;
                }
            }
            indent(level);
            m_xml.writeEndElement();
            m_xml.writeCharacters(QStringLiteral("\n"));
            return std::nullopt;
        }
        case PlistValue::Type::String:
            return writeText(QStringLiteral("string"), *value.asString());
        case PlistValue::Type::Integer:
            // Negative values always fit in the signed range as stored, and non-negative ones up
            // to INT64_MAX print the same either way. Larger values take the unsigned branch: 2^64
            // - 1 is written as "18446744073709551615".
            if (const auto signedValue = value.asInt64()) {
                writeLeaf(QStringLiteral("integer"), QString::number(*signedValue));
            } else {
                writeLeaf(QStringLiteral("integer"), QString::number(*value.asUInt64()));
            }
            return std::nullopt;
        case PlistValue::Type::Real:
            writeLeaf(QStringLiteral("real"), realText(*value.asReal()));
            return std::nullopt;
        case PlistValue::Type::Boolean:
            m_xml.writeEmptyElement(*value.asBool() ? QStringLiteral("true") : QStringLiteral("false"));
            m_xml.writeCharacters(QStringLiteral("\n"));
            return std::nullopt;
        case PlistValue::Type::Data: {
            const QByteArray base64 = value.asData()->toBase64();
            // Line length is the room left after the indentation, cut down to a multiple of four
            // so each line holds whole base64 groups, and never below four. Examples: level 0
            // gives 76, level 1 gives 68, level 9 gives 4, and level 10 gives -4, which is raised
            // to 4.
            const int lineLength = std::max(4, (kDataLineLength - kDataTabWidth * level) / 4 * 4);
            // The base64 starts on its own line, each line carries the element's indentation, and
            // the closing tag sits at that indentation after a final line break. Empty data gives
            // just a line break and the tabs.
            QString text = QStringLiteral("\n");
            for (qsizetype offset = 0; offset < base64.size(); offset += lineLength) {
                text += QString(level, QLatin1Char('\t')) + QString::fromLatin1(base64.mid(offset, lineLength)) +
                        QLatin1Char('\n');
            }
            text += QString(level, QLatin1Char('\t'));
            writeLeaf(QStringLiteral("data"), text);
            return std::nullopt;
        }
        case PlistValue::Type::Date:
            // Whole seconds in UTC with a trailing Z; milliseconds and the original time zone are
            // not kept.
            writeLeaf(QStringLiteral("date"), value.asDate()->toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
            return std::nullopt;
        }
        return std::nullopt;
    }

    QXmlStreamWriter m_xml;
};

// ----- reading

std::optional<PlistValue> parseInteger(QStringView text) {
    // The sign is handled here because from_chars on an unsigned type accepts none. A "0x" prefix
    // needs at least one digit after it: "0x" alone is read as decimal and fails. Characters
    // outside Latin-1 become "?", which fails the parse.
    QByteArray bytes = text.trimmed().toLatin1();
    bool negative = false;
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    if (begin != end && (*begin == '-' || *begin == '+')) {
        negative = *begin == '-';
        ++begin;
    }
    int base = 10;
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    quint64 magnitude = 0;
    const auto result = std::from_chars(begin, end, magnitude, base);
    // Empty text, a sign with no digits, trailing characters and magnitudes above 2^64 - 1 (out of
    // range for from_chars) all give none.
    if (begin == end || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    // A non-negative value is kept unsigned, so values up to 2^64 - 1 read without loss.
    if (!negative) {
        return PlistValue::unsignedInteger(magnitude);
    }
    // A magnitude up to 2^63 is allowed for a negative number: "-9223372036854775808" reads,
    // "-9223372036854775809" does not.
    if (magnitude > kInt64Max + 1) {
        return std::nullopt;
    }
    // "-0" gives a plain zero; any other magnitude m becomes -(m - 1) - 1, which never negates an
    // out-of-range value.
    return PlistValue::integer(magnitude == 0 ? 0 : -static_cast<qint64>(magnitude - 1) - 1);
}

std::optional<double> parseReal(QStringView text) {
    // strtod in the C locale: the decimal point is always ".", and "+infinity", "-infinity" and "nan"
    // (the platform's spellings), out-of-range and hexadecimal values read as strtod reads them.
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    // The whole trimmed text must be consumed: "1.5x" and the comma form "1,5" give none.
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    if (end != bytes.constData() + bytes.size()) {
        return std::nullopt;
    }
    return value;
}

// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaximumDepth = 512;

/// The value of a leaf element (string, integer, real, data or date) read from its text; none, with
/// the reason in `failure`, when the text gives no such value or the element is no leaf.
std::optional<PlistValue> leafValue(QAnyStringView name, const QString& text, QString* failure) {
    if (name == QLatin1String("string")) {
        // String text is kept exactly, with its white space.
        return PlistValue(text);
    }
    if (name == QLatin1String("integer")) {
        if (auto value = parseInteger(text)) {
            return value;
        }
        *failure = QStringLiteral("invalid integer \"%1\"").arg(text);
        return std::nullopt;
    }
    if (name == QLatin1String("real")) {
        if (auto value = parseReal(text)) {
            return PlistValue::real(*value);
        }
        *failure = QStringLiteral("invalid real \"%1\"").arg(text);
        return std::nullopt;
    }
    if (name == QLatin1String("data")) {
        QByteArray base64 = text.toLatin1();
        // Line breaks and the writer's indentation are removed first. Any other character outside
        // the base64 alphabet then fails the strict decoding.
        base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            *failure = QStringLiteral("invalid base64 in <data>");
            return std::nullopt;
        }
        return PlistValue::data(*decoded);
    }
    if (name == QLatin1String("date")) {
        QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!date.isValid()) {
            *failure = QStringLiteral("invalid date \"%1\"").arg(text);
            return std::nullopt;
        }
        // Stored in UTC, so the same instant read from different zone notations compares equal.
        return PlistValue::date(date.toUTC());
    }
    *failure = QStringLiteral("unknown element <%1>").arg(name.toString());
    return std::nullopt;
}

class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    // Accepts either a plist wrapper holding exactly one value, or a bare value element as the
    // root. Any failure comes back as one message with the line number and the first error raised.
    std::optional<PlistValue> read(QString* error) {
        std::optional<PlistValue> result;
        if (nextElement()) {
            if (m_xml.name() == QLatin1String("plist")) {
                if (nextElement()) {
                    result = readValue(0);
                    if (result && nextElement()) {
                        fail(QStringLiteral("more than one value inside <plist>"));
                    }
                } else if (!m_xml.hasError()) {
                    fail(QStringLiteral("no value inside <plist>"));
                }
            } else {
                result = readValue(0);
            }
        } else if (!m_xml.hasError()) {
            fail(QStringLiteral("no property list found"));
        }
        // Read to the end so that trailing garbage is noticed.
        while (!m_xml.atEnd() && !m_xml.hasError()) {
            m_xml.readNext();
        }
        if (m_xml.hasError()) {
            if (error != nullptr) {
                *error =
                    QStringLiteral("The data couldn't be read because it isn't in the correct format (line %1: %2).")
                        .arg(m_xml.lineNumber())
                        .arg(m_xml.errorString());
            }
            return std::nullopt;
        }
        return result;
    }

private:
    // Moves to the next start element of the current level; false at the end of the enclosing one.
    bool nextElement() {
        // Comments, processing instructions and white space between elements are passed over. The
        // function gives false at an end tag, at the end of input, on an invalid token, or after
        // raising an error for stray text.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::Invalid:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    fail(QStringLiteral("unexpected text between elements"));
                    return false;
                }
                break;
            case QXmlStreamReader::DTD:
                // A property list has no use for declarations of its own, and expanding entities (or
                // adding declared attributes to every element) could cost far more time and memory
                // than the file's size: a document that declares anything is refused before any of it
                // is used. The platform's DOCTYPE, which only names its DTD, is read as always.
                if (!m_xml.entityDeclarations().isEmpty() || !m_xml.notationDeclarations().isEmpty() ||
                    m_xml.text().contains(QLatin1Char('['))) {
                    fail(QStringLiteral("a property list declares no entities"));
                    return false;
                }
                break;
            default:
                break;
            }
        }
        return false;
    }

    // Only the first error is kept, so the message names the first thing that went wrong rather
    // than a later consequence.
    void fail(const QString& message) {
        if (!m_xml.hasError()) {
            m_xml.raiseError(message);
        }
    }

    std::optional<QString> readText() {
        // ErrorOnUnexpectedElement makes a nested element inside a key or leaf an error; text,
        // CDATA and resolved references are joined into one string.
        const QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) {
            return std::nullopt;
        }
        return text;
    }

    // The root is at depth 0 and each container adds one, so more than 512 levels are refused.
    // DirectReader uses the same limit, so both readers accept the same depths.
    std::optional<PlistValue> readValue(int depth) {
        if (depth > kMaximumDepth) {
            fail(QStringLiteral("nesting too deep"));
            return std::nullopt;
        }
        const QString name = m_xml.name().toString();
        if (name == QLatin1String("dict")) {
            PlistDict dict;
            // A key given twice keeps its first place and takes the later value, as
            // PlistDict::insert does.
            while (nextElement()) {
                if (m_xml.name() != QLatin1String("key")) {
                    fail(QStringLiteral("expected <key> inside <dict>, found <%1>").arg(m_xml.name()));
                    return std::nullopt;
                }
                const auto key = readText();
                if (!key) {
                    return std::nullopt;
                }
                if (!nextElement()) {
                    fail(QStringLiteral("the key \"%1\" has no value").arg(*key));
                    return std::nullopt;
                }
                auto value = readValue(depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                dict.insert(*key, std::move(*value));
            }
            // nextElement gives false both at the dictionary's end tag and on an error, so the
            // error state decides which it was.
            if (m_xml.hasError()) {
                return std::nullopt;
            }
            return PlistValue(std::move(dict));
        }
        if (name == QLatin1String("array")) {
            PlistArray array;
            while (nextElement()) {
                auto value = readValue(depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                array.push_back(std::move(*value));
            }
            if (m_xml.hasError()) {
                return std::nullopt;
            }
            return PlistValue(std::move(array));
        }
        // true and false may hold nothing but white space.
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            const auto text = readText();
            if (!text) {
                return std::nullopt;
            }
            if (!text->trimmed().isEmpty()) {
                fail(QStringLiteral("<%1> must be empty").arg(name));
                return std::nullopt;
            }
            return PlistValue::boolean(name == QLatin1String("true"));
        }
        const auto text = readText();
        if (!text) {
            return std::nullopt;
        }
        QString failure;
        if (auto value = leafValue(name, *text, &failure)) {
            return value;
        }
        fail(failure);
        return std::nullopt;
    }

    QXmlStreamReader m_xml;
};

// ----- reading property lists straight from their bytes

/// Reads the property lists that are met in practice straight from their UTF-8 bytes; Reader, on
/// Qt's general XML reader, spends most of the time of a long list making tokens and strings of
/// its own. It takes what property lists are written with: an XML declaration for UTF-8, a
/// DOCTYPE that only names its DTD, comments, elements with plain attributes (which are ignored,
/// as Reader ignores them), and text with the predefined entities, character references and CDATA
/// sections. Anything else (another encoding, a DTD with declarations, processing instructions,
/// namespaces, entities of its own), and anything that is not a well-formed property list, it
/// leaves to Reader, which reads it or says why it cannot: it never takes a document that Reader
/// refuses, and what it takes it reads as Reader does.
class DirectReader {
public:
    // Works on raw pointers into `xml`, and every Tag name points into the same bytes, so `xml`
    // must outlive the reader and every Tag it returns.
    explicit DirectReader(const QByteArray& xml) : m_next(xml.constData()), m_end(xml.constData() + xml.size()) {}

    /// The value, or none when the document is left to Reader.
    std::optional<PlistValue> read() {
        // Skips these three leading bytes if they open the document.
        if (startsWith("\xEF\xBB\xBF")) {
            m_next += 3;
        }
        if (startsWith("<?xml") && !readXmlDeclaration()) {
            return std::nullopt;
        }
        // At most one DOCTYPE is taken before the root. A second one makes readStartTag fail, and
        // the document goes to Reader.
        bool doctype = false;
        Tag root;
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipComment()) {
                    return std::nullopt;
                }
            } else if (!doctype && startsWith("<!DOCTYPE")) {
                if (!readDoctype()) {
                    return std::nullopt;
                }
                doctype = true;
            } else if (auto tag = readStartTag()) {
                root = *tag;
                break;
            } else {
                return std::nullopt;
            }
        }
        std::optional<PlistValue> value;
        // The same two root shapes as Reader: a plist element holding exactly one value, or a bare
        // value element.
        if (root.name == "plist") {
            Tag tag;
            // A self-closing plist holds no value and is left to Reader, which reports it.
            if (root.empty || nextElement(root.name, tag) != Next::Start) {
                return std::nullopt;
            }
            value = readValue(tag, 0);
            if (!value || nextElement(root.name, tag) != Next::End) {
                return std::nullopt;
            }
        } else {
            value = readValue(root, 0);
            if (!value) {
                return std::nullopt;
            }
        }
        // Only white space and comments may follow.
        for (;;) {
            skipSpace();
            if (m_next == m_end) {
                return value;
            }
            if (!startsWith("<!--") || !skipComment()) {
                return std::nullopt;
            }
        }
    }

private:
    struct Tag {
        QByteArrayView name;
        /// Written as <name/>.
        bool empty = false;
    };
    enum class Next { Start, End, Other };

    // The four white-space characters XML defines.
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    // Only ASCII names. A colon (a namespace) or a non-ASCII letter stops the name, and the
    // document then goes to Reader.
    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool isNameCharacter(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

    /// The length of the UTF-8 encoded character at `p`, from 1 to 4 bytes; 0 when the bytes there
    /// are not strict UTF-8 or encode a character that XML 1.0 cannot carry.
    static int characterLength(const char* p, const char* end) {
        const auto byte = [p](int index) { return static_cast<unsigned char>(p[index]); };
        const auto continues = [&](int count) {
            // Fails when fewer than `count` bytes follow the first one.
            if (end - p <= count) {
                return false;
            }
            for (int index = 1; index <= count; ++index) {
                if ((byte(index) & 0xC0) != 0x80) {
                    return false;
                }
            }
            return true;
        };
        const unsigned char first = byte(0);
        if (first < 0x80) {
            return isXmlCharacter(first) ? 1 : 0;
        }
        if (first >= 0xC2 && first <= 0xDF) {
            return continues(1) ? 2 : 0;
        }
        if (first >= 0xE0 && first <= 0xEF && continues(2)) {
            const char32_t c = (char32_t(first & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
            return c >= 0x800 && isXmlCharacter(c) ? 3 : 0;
        }
        if (first >= 0xF0 && first <= 0xF4 && continues(3)) {
            const char32_t c = (char32_t(first & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                               (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
            return c >= 0x10000 && c <= 0x10FFFF ? 4 : 0;
        }
        return 0;
    }

    // The reverse of characterLength; only called with code points that isXmlCharacter accepted.
    static void appendUtf8(QByteArray& text, char32_t c) {
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += char(0xE0 | (c >> 12));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xF0 | (c >> 18));
            text += char(0x80 | ((c >> 12) & 0x3F));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }

    /// The text of UTF-8 bytes already checked; an empty text is a null string, as Reader gives it.
    /// Unlike QString::fromUtf8 it keeps a byte-order mark at the start, which inside a property
    /// list is part of the text.
    static QString decoded(const char* bytes, qsizetype size) {
        // An empty text must be a null string to match Reader; fromUtf8 and fromLatin1 would give
        // an empty string that is not null.
        if (size == 0) {
            return {};
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(bytes, size));
    }

    // Checks the bytes left before comparing, so reading never runs past m_end.
    bool startsWith(std::string_view text) const {
        return static_cast<std::size_t>(m_end - m_next) >= text.size() &&
               std::memcmp(m_next, text.data(), text.size()) == 0;
    }

    bool skip(std::string_view text) {
        if (!startsWith(text)) {
            return false;
        }
        m_next += text.size();
        return true;
    }

    void skipSpace() {
        while (m_next != m_end && isSpace(*m_next)) {
            ++m_next;
        }
    }

    /// Whether any white space was skipped.
    bool skipRequiredSpace() {
        const char* start = m_next;
        skipSpace();
        return m_next != start;
    }

    /// A name of ASCII letters, digits, ".", "-" and "_"; none for anything else.
    std::optional<QByteArrayView> readName() {
        const char* start = m_next;
        if (m_next == m_end || !isNameStart(*m_next)) {
            return std::nullopt;
        }
        while (m_next != m_end && isNameCharacter(*m_next)) {
            ++m_next;
        }
        return QByteArrayView(start, m_next - start);
    }

    /// A quoted value whose characters all pass `allowed`; "<", "&" and "[" never do.
    template <typename Allowed> bool readQuoted(Allowed allowed) {
        if (m_next == m_end || (*m_next != '"' && *m_next != '\'')) {
            return false;
        }
        const char quote = *m_next++;
        while (m_next != m_end && *m_next != quote) {
            const int length = characterLength(m_next, m_end);
            if (length == 0 || *m_next == '<' || *m_next == '&' || *m_next == '[' || !allowed(*m_next)) {
                return false;
            }
            m_next += length;
        }
        return m_next++ != m_end;
    }

    /// `name` = 'value' inside the XML declaration, the value only of letters, digits, ".", "-", "_".
    std::optional<QByteArrayView> readPseudoAttribute(std::string_view name) {
        if (!skip(name)) {
            return std::nullopt;
        }
        skipSpace();
        if (!skip("=")) {
            return std::nullopt;
        }
        skipSpace();
        // The value starts past the opening quote and ends before the closing one, which
        // readQuoted has passed.
        const char* start = m_next + 1;
        if (!readQuoted(isNameCharacter)) {
            return std::nullopt;
        }
        return QByteArrayView(start, m_next - 1 - start);
    }

    /// <?xml version="1.0" encoding="UTF-8" standalone="yes"?>, the last two optional.
    bool readXmlDeclaration() {
        // Skips "<?xml", which read() already matched. The version must be exactly "1.0", and each
        // later pseudo-attribute must be preceded by white space.
        m_next += 5;
        if (!skipRequiredSpace() || readPseudoAttribute("version") != QByteArrayView("1.0")) {
            return false;
        }
        bool spaced = skipRequiredSpace();
        if (spaced && startsWith("encoding")) {
            const auto encoding = readPseudoAttribute("encoding");
            // Only UTF-8, in any case, is read here; any other encoding goes to Reader, which can
            // decode it.
            if (!encoding || encoding->compare("UTF-8", Qt::CaseInsensitive) != 0) {
                return false;
            }
            spaced = skipRequiredSpace();
        }
        if (spaced && startsWith("standalone")) {
            const auto standalone = readPseudoAttribute("standalone");
            if (standalone != QByteArrayView("yes") && standalone != QByteArrayView("no")) {
                return false;
            }
            skipSpace();
        }
        return skip("?>");
    }

    /// <!DOCTYPE name>, or with a SYSTEM or PUBLIC identifier, but with no declarations.
    bool readDoctype() {
        // Skips "<!DOCTYPE", which read() already matched. An internal subset fails here because
        // readQuoted refuses "[" and the final ">" check does not match it.
        m_next += 9;
        if (!skipRequiredSpace() || !readName()) {
            return false;
        }
        const auto anyCharacter = [](char) { return true; };
        const auto publicIdCharacter = [](char c) {
            // The characters XML allows in a public identifier; the system identifier takes
            // anything but what readQuoted always refuses.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   std::strchr(" \r\n-'()+,./:=?;!*#@$_%", c) != nullptr;
        };
        if (skipRequiredSpace()) {
            if (skip("PUBLIC")) {
                if (!skipRequiredSpace() || !readQuoted(publicIdCharacter) || !skipRequiredSpace() ||
                    !readQuoted(anyCharacter)) {
                    return false;
                }
                skipSpace();
            } else if (skip("SYSTEM")) {
                if (!skipRequiredSpace() || !readQuoted(anyCharacter)) {
                    return false;
                }
                skipSpace();
            }
        }
        return skip(">");
    }

    /// At "<!--": past the end of the comment.
    bool skipComment() {
        // Skips "<!--". Every character inside is checked, and a comment with "--" before its end,
        // or with no end at all, goes to Reader.
        m_next += 4;
        while (m_next != m_end) {
            if (*m_next == '-' && m_end - m_next >= 2 && m_next[1] == '-') {
                // "--" ends a comment; it cannot stand inside one.
                return skip("-->");
            }
            const int length = characterLength(m_next, m_end);
            if (length == 0) {
                return false;
            }
            m_next += length;
        }
        return false;
    }

    /// At "<": a start tag, its attributes checked and passed over.
    std::optional<Tag> readStartTag() {
        if (!skip("<")) {
            return std::nullopt;
        }
        const auto name = readName();
        if (!name) {
            return std::nullopt;
        }
        QVarLengthArray<QByteArrayView, 4> attributes;
        for (;;) {
            const bool spaced = skipRequiredSpace();
            if (skip(">")) {
                return Tag{*name, false};
            }
            if (skip("/>")) {
                return Tag{*name, true};
            }
            // Names in the "xml" space (xmlns among them) are Reader's.
            const auto attribute = readName();
            if (!spaced || !attribute ||
                (attribute->size() >= 3 && attribute->first(3).compare("xml", Qt::CaseInsensitive) == 0) ||
                std::find(attributes.begin(), attributes.end(), *attribute) != attributes.end()) {
                return std::nullopt;
            }
            attributes.append(*attribute);
            skipSpace();
            if (!skip("=")) {
                return std::nullopt;
            }
            skipSpace();
            // Attribute values are ignored, but one holding a carriage return, "<", "&" or "[" is
            // left to Reader.
            if (!readQuoted([](char c) { return c != '\r'; })) {
                return std::nullopt;
            }
        }
    }

    /// At "</": the end tag of `name`.
    bool readEndTag(QByteArrayView name) {
        // Skips "</", which the caller matched; the end tag must name `name` exactly, with
        // optional white space before ">".
        m_next += 2;
        if (readName() != name) {
            return false;
        }
        skipSpace();
        return skip(">");
    }

    /// Inside <dict>, <array> or <plist>: past white space and comments to the next start tag (into
    /// `tag`) or past the end tag of `container`.
    Next nextElement(QByteArrayView container, Tag& tag) {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipComment()) {
                    return Next::Other;
                }
            } else if (startsWith("</")) {
                return readEndTag(container) ? Next::End : Next::Other;
            } else if (auto start = readStartTag()) {
                tag = *start;
                return Next::Start;
            } else {
                return Next::Other;
            }
        }
    }

    /// At "&": a predefined entity or a character reference, appended to `text`.
    bool readReference(QByteArray& text) {
        // Looks for ";" within 12 bytes of "&". The longest plain references, such as the
        // hexadecimal one for 10FFFF, take 10 bytes, so longer forms with leading zeros go to
        // Reader.
        const char* semicolon =
            static_cast<const char*>(std::memchr(m_next, ';', std::min<std::ptrdiff_t>(m_end - m_next, 12)));
        if (semicolon == nullptr) {
            return false;
        }
        const QByteArrayView name(m_next + 1, semicolon - m_next - 1);
        m_next = semicolon + 1;
        static constexpr struct {
            const char* name;
            char character;
        } predefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& entity : predefined) {
            if (name == entity.name) {
                text += entity.character;
                return true;
            }
        }
        // Only the lowercase "#x" is hexadecimal; "#X41" is read as decimal, fails, and goes to
        // Reader.
        const bool hexadecimal = name.startsWith("#x");
        const qsizetype digits = hexadecimal ? 2 : 1;
        if (!name.startsWith("#") || name.size() <= digits) {
            return false;
        }
        std::uint32_t c = 0;
        const auto result = std::from_chars(name.data() + digits, name.data() + name.size(), c, hexadecimal ? 16 : 10);
        // A reference to a character XML cannot carry, such as 0 or a surrogate, and any value
        // beyond 32 bits are refused.
        if (result.ec != std::errc() || result.ptr != name.data() + name.size() || !isXmlCharacter(c)) {
            return false;
        }
        appendUtf8(text, c);
        return true;
    }

    /// At "<![CDATA[": its text, appended to `text`.
    bool readCData(QByteArray& text) {
        // Skips "<![CDATA[", which the caller matched. The text runs to "]]>"; input that ends
        // first goes to Reader.
        m_next += 9;
        const char* start = m_next;
        while (!startsWith("]]>")) {
            if (m_next == m_end) {
                return false;
            }
            // A lone carriage return and a carriage return followed by a line feed both become one
            // line feed.
            if (*m_next == '\r') {
                // XML reads each line end as one line feed.
                text.append(start, m_next - start);
                text += '\n';
                m_next += startsWith("\r\n") ? 2 : 1;
                start = m_next;
                continue;
            }
            const int length = characterLength(m_next, m_end);
            if (length == 0) {
                return false;
            }
            m_next += length;
        }
        text.append(start, m_next - start);
        m_next += 3;
        return true;
    }

    /// After the start tag of `name`: its text, up to and past its end tag. Only text, references,
    /// CDATA sections and comments may stand in it.
    std::optional<QString> readText(QByteArrayView name) {
        // Most texts are one run of plain characters, taken as they are; the others are put
        // together in `pieces`.
        QByteArray pieces;
        bool pieced = false;
        // ASCII text, the most common, is made into a string at less cost.
        bool ascii = true;
        // Start of the current run of plain bytes, copied whole when it ends.
        const char* run = m_next;
        const auto endRun = [&] {
            pieces.append(run, m_next - run);
            pieced = true;
        };
        while (m_next != m_end) {
            const char c = *m_next;
            if (c == '<') {
                if (startsWith("</")) {
                    const char* end = m_next;
                    if (!readEndTag(name)) {
                        return std::nullopt;
                    }
                    if (!pieced) {
                        // Fast path for text that is one plain run. Pure ASCII is the same in
                        // Latin-1 and UTF-8, so fromLatin1 is used; empty and non-ASCII text go
                        // through decoded.
                        return ascii && end != run ? QString::fromLatin1(run, end - run) : decoded(run, end - run);
                    }
                    pieces.append(run, end - run);
                    return decoded(pieces.constData(), pieces.size());
                }
                endRun();
                // A comment is passed over and a CDATA section is read into pieces. Anything else
                // after "<" (a nested element or a processing instruction) goes to Reader.
                if (startsWith("<!--") ? !skipComment() : !startsWith("<![CDATA[") || !readCData(pieces)) {
                    return std::nullopt;
                }
                run = m_next;
            } else if (c == '&') {
                endRun();
                if (!readReference(pieces)) {
                    return std::nullopt;
                }
                run = m_next;
            } else if (c == '\r') {
                endRun();
                pieces += '\n';
                m_next += startsWith("\r\n") ? 2 : 1;
                run = m_next;
            } else if (c == ']' && startsWith("]]>")) {
                return std::nullopt;
            } else if (c >= 0x20 && c < 0x7F) {
                ++m_next;
            } else {
                const int length = characterLength(m_next, m_end);
                if (length == 0) {
                    return std::nullopt;
                }
                ascii = ascii && length == 1;
                m_next += length;
            }
        }
        // Input that ends before the closing tag goes to Reader.
        return std::nullopt;
    }

    std::optional<PlistValue> readValue(const Tag& tag, int depth) {
        // Too deep a document goes to Reader, which refuses it with its own message.
        if (depth > kMaximumDepth) {
            return std::nullopt;
        }
        if (tag.name == "dict") {
            PlistDict dict;
            Tag key;
            while (!tag.empty) {
                switch (nextElement(tag.name, key)) {
                case Next::End:
                    return PlistValue(std::move(dict));
                case Next::Other:
                    return std::nullopt;
                case Next::Start:
                    break;
                }
                // A self-closing key gives an empty key, as Reader reads it.
                const std::optional<QString> text = key.empty ? std::optional<QString>(QString()) : readText(key.name);
                Tag valueTag;
                // The element name is checked only after its text is read, so a non-key element
                // here is refused then. A key with no value element after it goes to Reader.
                if (key.name != "key" || !text || nextElement(tag.name, valueTag) != Next::Start) {
                    return std::nullopt;
                }
                auto value = readValue(valueTag, depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                // A repeated key is handled as in Reader: its first place stays, with the later
                // value.
                dict.insert(*text, std::move(*value));
            }
            return PlistValue(std::move(dict));
        }
        if (tag.name == "array") {
            PlistArray array;
            Tag element;
            while (!tag.empty) {
                switch (nextElement(tag.name, element)) {
                case Next::End:
                    return PlistValue(std::move(array));
                case Next::Other:
                    return std::nullopt;
                case Next::Start:
                    break;
                }
                auto value = readValue(element, depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                array.push_back(std::move(*value));
            }
            return PlistValue(std::move(array));
        }
        // Names are ASCII here, so Latin-1 reading of the view is exact. Unknown names go to
        // Reader before any text is read.
        const QLatin1StringView name(tag.name.data(), tag.name.size());
        if (name != QLatin1String("true") && name != QLatin1String("false") && name != QLatin1String("string") &&
            name != QLatin1String("integer") && name != QLatin1String("real") && name != QLatin1String("data") &&
            name != QLatin1String("date")) {
            return std::nullopt;
        }
        const std::optional<QString> text = tag.empty ? std::optional<QString>(QString()) : readText(tag.name);
        if (!text) {
            return std::nullopt;
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            if (!text->trimmed().isEmpty()) {
                return std::nullopt;
            }
            return PlistValue::boolean(name == QLatin1String("true"));
        }
        QString failure;
        // The failure text is dropped: a leaf with bad content returns none, so Reader reads the
        // document again and reports the error with its line number.
        return leafValue(name, *text, &failure);
    }

    const char* m_next;
    const char* const m_end;
};

} // namespace

namespace PropertyList {

std::optional<QByteArray> toXml(const PlistValue& value, QString* error) {
    QByteArray output;
    // The writer appends to `output` as it goes; on failure the partial bytes are dropped and only
    // the message is passed on.
    Writer writer(&output);
    if (auto failure = writer.write(value)) {
        if (error != nullptr) {
            *error = *failure;
        }
        return std::nullopt;
    }
    return output;
}

std::optional<PlistValue> fromXml(const QByteArray& xml, QString* error) {
    // The fast reader goes first. When it gives none, Reader reads the whole document again,
    // either accepting what the fast reader left aside or giving the error, which is only ever set
    // on that path.
    if (std::optional<PlistValue> value = DirectReader(xml).read()) {
        return value;
    }
    return Reader(xml).read(error);
}

} // namespace PropertyList
