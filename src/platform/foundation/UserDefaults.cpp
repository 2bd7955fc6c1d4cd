#include "UserDefaults.h"

#include "AtomicFile.h"
#include "Log.h"
#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <mutex>

namespace {

constexpr auto kUnreadableSuffix = ".unreadable";
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// 2^63 as a double: the first value beyond the signed 64-bit range.
constexpr double kTwoTo63 = 9223372036854775808.0;

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The text-to-number rules of the platform's strings: leading white space is skipped, the longest
// numeric prefix counts, anything else reads as 0.
qint64 integerPrefix(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll_l(bytes.constData(), &end, 10, cLocale());
    return end == bytes.constData() ? 0 : static_cast<qint64>(value); // out of range saturates
}

double doublePrefix(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    return end == bytes.constData() ? 0.0 : value;
}

bool boolFromString(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) {
        ++i;
    }
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        ++i;
    }
    while (i < text.size() && text.at(i) == QLatin1Char('0')) {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    const QChar c = text.at(i);
    return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
           (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

qint64 saturatingInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kTwoTo63) {
        return std::numeric_limits<qint64>::max();
    }
    if (value < -kTwoTo63) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(value);
}

} // namespace

struct UserDefaults::Private {
    mutable std::mutex mutex;
    PlistDict registered;
    PlistDict user;
    // The file held something that could not be read; it is kept aside before it is replaced.
    bool unreadableFilePending = false;

    void load() {
        user = PlistDict();
        unreadableFilePending = false;
        const QString path = Paths::userDefaultsFile();
        if (!QFileInfo::exists(path)) {
            return;
        }
        QFile file(path);
        std::optional<PlistValue> value;
        if (file.open(QIODevice::ReadOnly)) {
            value = PropertyList::fromXml(file.readAll());
        }
        if (value && value->isDict()) {
            user = *value->asDict();
        } else {
            unreadableFilePending = true;
        }
    }

    std::optional<PlistValue> lookup(const QString& key) const {
        if (const PlistValue* value = user.value(key)) {
            return *value;
        }
        if (const PlistValue* value = registered.value(key)) {
            return *value;
        }
        return std::nullopt;
    }

    void save() {
        const QString path = Paths::userDefaultsFile();
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            Log::systemLog(QStringLiteral("unable to save the user defaults: cannot create ") +
                           QFileInfo(path).absolutePath());
            return;
        }
        if (unreadableFilePending) {
            const QString backup = path + QLatin1String(kUnreadableSuffix);
            if (QFileInfo::exists(path) &&
                std::rename(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) != 0) {
                Log::systemLog(QStringLiteral("unable to save the user defaults: ") +
                               QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            unreadableFilePending = false;
            Log::standardOutput(QStringLiteral("unable to read ") + path + QStringLiteral("; kept it as ") + backup);
        }
        QString error;
        const QByteArray xml = PropertyList::toXml(PlistValue(user), &error);
        if (xml.isEmpty()) {
            Log::systemLog(QStringLiteral("unable to save the user defaults: ") + error);
            return;
        }
        if (auto failure = writeFileAtomically(path, xml, kOwnerOnly)) {
            Log::systemLog(QStringLiteral("unable to save the user defaults: ") + *failure);
        }
    }
};

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults() : m_d(std::make_unique<Private>()) {
    m_d->load();
}

UserDefaults::~UserDefaults() = default;

std::optional<PlistValue> UserDefaults::objectForKey(const QString& key) const {
    std::lock_guard lock(m_d->mutex);
    return m_d->lookup(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    if (const auto number = value->numberAsDouble()) {
        return *number != 0.0;
    }
    if (const auto text = value->asString()) {
        return boolFromString(*text);
    }
    return false;
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0;
    }
    if (const auto integer = value->asInt64()) {
        return *integer;
    }
    if (value->isInteger()) {
        // Above the signed range: the platform's integer read wraps; saturate instead.
        return std::numeric_limits<qint64>::max();
    }
    if (const auto number = value->numberAsDouble()) {
        return saturatingInteger(*number);
    }
    if (const auto text = value->asString()) {
        return integerPrefix(*text);
    }
    return 0;
}

double UserDefaults::doubleForKey(const QString& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return 0.0;
    }
    if (const auto number = value->numberAsDouble()) {
        return *number;
    }
    if (const auto text = value->asString()) {
        return doublePrefix(*text);
    }
    return 0.0;
}

float UserDefaults::floatForKey(const QString& key) const {
    const double value = doubleForKey(key);
    // Beyond the float range the conversion is not defined; such values read as infinity.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const auto value = objectForKey(key);
    return value ? value->asString() : std::nullopt;
}

std::optional<PlistArray> UserDefaults::arrayForKey(const QString& key) const {
    const auto value = objectForKey(key);
    if (value && value->isArray()) {
        return *value->asArray();
    }
    return std::nullopt;
}

std::optional<PlistDict> UserDefaults::dictionaryForKey(const QString& key) const {
    const auto value = objectForKey(key);
    if (value && value->isDict()) {
        return *value->asDict();
    }
    return std::nullopt;
}

void UserDefaults::setObject(const PlistValue& value, const QString& key) {
    std::lock_guard lock(m_d->mutex);
    m_d->user.insert(key, value);
    m_d->save();
}

void UserDefaults::setBool(bool value, const QString& key) {
    setObject(PlistValue::boolean(value), key);
}
void UserDefaults::setInteger(qint64 value, const QString& key) {
    setObject(PlistValue::integer(value), key);
}
void UserDefaults::setFloat(float value, const QString& key) {
    setObject(PlistValue::real(value), key);
}
void UserDefaults::setDouble(double value, const QString& key) {
    setObject(PlistValue::real(value), key);
}
void UserDefaults::setString(const QString& value, const QString& key) {
    setObject(PlistValue(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key) {
    std::lock_guard lock(m_d->mutex);
    if (m_d->user.remove(key)) {
        m_d->save();
    }
}

void UserDefaults::registerDefaults(const PlistDict& defaults) {
    std::lock_guard lock(m_d->mutex);
    for (const auto& [key, value] : defaults) {
        m_d->registered.insert(key, value);
    }
}

void UserDefaults::resetForTesting() {
    std::lock_guard lock(m_d->mutex);
    m_d->registered = PlistDict();
    m_d->load();
}
