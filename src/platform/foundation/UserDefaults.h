#pragma once

#include "platform/foundation/PropertyList.h"

#include <QString>
#include <memory>
#include <optional>

/// The application's defaults: a volatile registered domain (the values handed to
/// registerDefaults, answering for keys the user has not set) under the user's own domain, which
/// is kept as an XML property list at Paths::userDefaultsFile() (mode 0600, replaced whole through
/// a temporary file on every change). Reads look in the user's domain first. Thread-safe.
///
/// The typed reads convert as the platform's defaults do: a Boolean read of an absent key is false,
/// of a string "YES", "true" or "1" true; number reads convert numbers and numeric strings; a string
/// read of a number gives the number's text.
///
/// A file that cannot be read (not a property list, not a regular file, too large) is reported at
/// load and counts as empty; it is kept aside under a numbered backup name before it is first
/// replaced.
class UserDefaults final {
public:
    static UserDefaults& standard();

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    std::optional<PlistValue> objectForKey(const QString& key) const;
    /// Booleans and numbers (non-zero is true); strings by their first significant character
    /// (Y, y, T, t or a digit 1-9 is true). Anything else, or no value, is false.
    bool boolForKey(const QString& key) const;
    /// Numbers (whole values truncated toward zero, clamped to the 64-bit range) and strings that
    /// begin with a decimal integer; 0 otherwise.
    qint64 integerForKey(const QString& key) const;
    /// Numbers and strings that begin with a decimal number; 0 otherwise.
    double doubleForKey(const QString& key) const;
    float floatForKey(const QString& key) const;
    /// Strings, and numbers as their text ("42", "1.5", a Boolean as "1" or "0"); none otherwise.
    std::optional<QString> stringForKey(const QString& key) const;
    std::optional<PlistArray> arrayForKey(const QString& key) const;
    std::optional<PlistDict> dictionaryForKey(const QString& key) const;

    /// Each write changes the user's domain and saves it at once. A key or value that a property
    /// list cannot hold (see PropertyList::unwritableCharacter) is refused with a line in the
    /// system log and changes nothing, so that it cannot stop the saves of everything else.
    void setObject(const PlistValue& value, const QString& key);
    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setFloat(float value, const QString& key);
    void setDouble(double value, const QString& key);
    void setString(const QString& value, const QString& key);
    void removeObjectForKey(const QString& key);

    /// Adds to the registered domain (replacing values of the same keys). Never saved.
    void registerDefaults(const PlistDict& defaults);

    /// Forgets the registered domain and reloads the user's domain from the file that
    /// Paths::userDefaultsFile() names now (tests point it at a temporary folder).
    void resetForTesting();

private:
    UserDefaults();
    struct Private;
    std::unique_ptr<Private> m_d;
};
