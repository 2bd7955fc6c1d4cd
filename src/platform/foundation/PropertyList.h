#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class PlistValue;

/// A property-list array.
using PlistArray = std::vector<PlistValue>;

/// A property-list dictionary. Keys keep the order in which they were first inserted, so that a
/// file is written back in the order it was read or built. Finding a key takes constant time, so
/// that reading a dictionary of many keys costs time in proportion to its size.
class PlistDict final {
public:
    using Entry = std::pair<QString, PlistValue>;

    PlistDict();
    PlistDict(std::initializer_list<Entry> entries);
    PlistDict(const PlistDict& other);
    PlistDict(PlistDict&& other) noexcept;
    PlistDict& operator=(const PlistDict& other);
    PlistDict& operator=(PlistDict&& other) noexcept;
    ~PlistDict();

    // Bodies that touch the entries follow PlistValue: an entry needs it complete.
    bool isEmpty() const;
    qsizetype size() const;
    bool contains(const QString& key) const { return value(key) != nullptr; }
    /// The value under `key`, or null when there is none.
    const PlistValue* value(const QString& key) const;
    /// Replaces the value of an existing key in place, or appends a new entry.
    void insert(const QString& key, PlistValue value);
    /// Returns whether there was an entry to remove.
    bool remove(const QString& key);
    QStringList keys() const;
    const std::vector<Entry>& entries() const { return m_entries; }
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    /// Same keys with equal values; the order of the keys does not matter.
    bool operator==(const PlistDict& other) const;

private:
    std::optional<std::size_t> position(const QString& key) const;

    std::vector<Entry> m_entries;
    /// Where each key stands in m_entries, once there are more than a few keys (a few are found by
    /// comparing each); empty before.
    QHash<QString, std::size_t> m_positions;
};

/// One property-list value: a dictionary, an array, a string, an integer (any value from -2^63 to
/// 2^64 - 1), a real, a Boolean, data or a date.
class PlistValue final {
public:
    enum class Type { Dict, Array, String, Integer, Real, Boolean, Data, Date };

    PlistValue(PlistDict dict);
    PlistValue(PlistArray array);
    PlistValue(QString string);

    static PlistValue string(const QString& string) { return PlistValue(string); }
    static PlistValue integer(qint64 value);
    static PlistValue unsignedInteger(quint64 value);
    static PlistValue real(double value);
    static PlistValue boolean(bool value);
    static PlistValue data(const QByteArray& data);
    static PlistValue date(const QDateTime& date);

    Type type() const;
    bool isDict() const { return type() == Type::Dict; }
    bool isArray() const { return type() == Type::Array; }
    bool isString() const { return type() == Type::String; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isBoolean() const { return type() == Type::Boolean; }
    /// Integer, real or Boolean: what the platform keeps as a number object.
    bool isNumber() const { return isInteger() || isReal() || isBoolean(); }

    const PlistDict* asDict() const { return std::get_if<PlistDict>(&m_value); }
    const PlistArray* asArray() const { return std::get_if<PlistArray>(&m_value); }
    std::optional<QString> asString() const;
    std::optional<bool> asBool() const;
    std::optional<double> asReal() const;
    std::optional<QByteArray> asData() const;
    std::optional<QDateTime> asDate() const;
    /// An integer value that fits a signed 64-bit integer.
    std::optional<qint64> asInt64() const;
    /// An integer value that is not negative.
    std::optional<quint64> asUInt64() const;
    /// An integer, or a real holding a whole number, that converts exactly (Booleans do not count).
    std::optional<qint64> exactInt64() const;
    std::optional<quint64> exactUInt64() const;
    /// The value of an integer, a real or a Boolean (1 or 0) as a double.
    std::optional<double> numberAsDouble() const;

    /// A one-line textual description, as a debugger would show it:
    /// ["keyCode": 31, "modifierFlags": 1704234].
    QString description() const;

    /// Same type and value; integers compare by value, reals bit for bit apart from NaN == NaN.
    bool operator==(const PlistValue& other) const;

private:
    struct Integer {
        bool negative = false;
        quint64 magnitude = 0;
        bool operator==(const Integer&) const = default;
    };
    explicit PlistValue(Integer value);
    explicit PlistValue(double value);
    explicit PlistValue(bool value);
    explicit PlistValue(QByteArray data);
    explicit PlistValue(QDateTime date);

    std::variant<PlistDict, PlistArray, QString, Integer, double, bool, QByteArray, QDateTime> m_value;
};

inline bool PlistDict::isEmpty() const {
    return m_entries.empty();
}
inline qsizetype PlistDict::size() const {
    return static_cast<qsizetype>(m_entries.size());
}
inline std::vector<PlistDict::Entry>::const_iterator PlistDict::begin() const {
    return m_entries.begin();
}
inline std::vector<PlistDict::Entry>::const_iterator PlistDict::end() const {
    return m_entries.end();
}

/// The XML property-list format of the platform (XML header, the Apple DOCTYPE, <plist version="1.0">,
/// tab indentation), written with Qt's XML stream writer. Reading takes the usual form of the format
/// straight from its UTF-8 bytes and leaves any other XML to Qt's XML stream reader.
namespace PropertyList {

/// Says why a text cannot be written into a property list (a character that XML 1.0 cannot carry,
/// such as U+000C or a lone surrogate), or none when it can. The message names the first such
/// character and quotes the text with each of them shown as U+FFFD.
std::optional<QString> unwritableCharacter(const QString& text);

/// Encodes a value as an XML property list. None on failure (a string holding a character that XML
/// cannot carry), with the reason in `error`.
std::optional<QByteArray> toXml(const PlistValue& value, QString* error = nullptr);

/// Decodes an XML property list. Returns none, with a description in `error`, when the data is
/// not a well-formed property list.
std::optional<PlistValue> fromXml(const QByteArray& xml, QString* error = nullptr);

} // namespace PropertyList
