/*
 * Keeps the application's settings in two layers under one mutex: values handed to
 * registerDefaults, held only in memory, and the user's own values, read from the property-list
 * file when the singleton is built and written back whole after every change. Reads look in the
 * user layer first, then the registered one. The typed getters convert what they find with the
 * string and number helpers in the anonymous namespace. A file that could not be parsed is
 * reported at load and counts as empty, and the first save sets it aside before the new contents
 * replace it. Each setter checks that its key and value can be written before it touches the
 * layer.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DataFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NumberLimits.h"
#include "platform/foundation/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <mutex>
#include <system_error>

namespace {

// Read and write for the owner only, with no group or other bits; applied to each rewritten file.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The text-to-number rules of the platform's strings: leading white space is skipped, the longest
// numeric prefix counts, anything else reads as 0.
qint64 integerPrefix(const QString& text) {
    // Parses base 10 in the C locale from the UTF-8 bytes, so " 42abc" gives 42, while "abc"
    // leaves end at the start and gives 0.
    const QByteArray bytes = text.toUtf8();
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll_l(bytes.constData(), &end, 10, cLocale());
    return end == bytes.constData() ? 0 : static_cast<qint64>(value); // out of range saturates
}

// Same prefix rule for reals: "1.5e3x" reads as 1500 and "x1" as 0.
double doublePrefix(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale());
    return end == bytes.constData() ? 0.0 : value;
}

// Reads a string as a Boolean by its first significant character, after skipping white space, one
// sign and leading zeros. So "  +007" is true at the 7, "000" and "-0" run out and are false, and
// "no" is false.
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

// Truncates toward zero, so -3.7 gives -3. NaN gives 0, and values at or beyond the kTwoTo63
// bounds clamp to the type's limits rather than reaching the cast.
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

// State behind the public class. The mutex guards both layers and the pending flag, and load and
// save expect it to be held or the object not yet shared.
struct UserDefaults::Private {
    mutable std::mutex mutex;
    PlistDict registered;
    PlistDict user;
    // The file held something that could not be read; it is kept aside before it is replaced.
    bool unreadableFilePending = false;

    // Rebuilds the user layer from the file, starting empty and with no pending backup, so a
    // reload never keeps old values. A missing file is the normal first run and is neither logged
    // nor marked.
    void load() {
        user = PlistDict();
        unreadableFilePending = false;
        const QString path = Paths::userDefaultsFile();
        DataFile::removeAbandonedTemporaries(path);
        const DataFile::ReadResult file = DataFile::readRegularFile(path);
        if (file.status == DataFile::ReadResult::Status::Missing) {
            return;
        }
        QString reason = file.reason;
        // Only a file that was read gets parsed; other statuses keep DataFile's reason and fall
        // through to the report.
        if (file.status == DataFile::ReadResult::Status::Read) {
            const std::optional<PlistValue> value = PropertyList::fromXml(file.contents, &reason);
            if (value && value->isDict()) {
                user = *value->asDict();
                return;
            }
            // Valid XML of another type, such as an array at the top, still counts as unreadable.
            if (value) {
                reason = QStringLiteral("it does not hold a dictionary");
            }
        }
        // A hand-edited file with a typo would otherwise turn settings off without a word.
        unreadableFilePending = true;
        Log::standardOutput(QStringLiteral("unable to read ") + path + QStringLiteral(": ") + reason +
                            QStringLiteral("; the default settings are used"));
    }

    // The user layer wins over the registered one. A copy is returned, so the caller holds nothing
    // that the lock protects.
    std::optional<PlistValue> lookup(const QString& key) const {
        if (const PlistValue* value = user.value(key)) {
            return *value;
        }
        if (const PlistValue* value = registered.value(key)) {
            return *value;
        }
        return std::nullopt;
    }

    // Writes the whole user layer. The setters and removal call it with the mutex held. A failure
    // is only logged, so memory keeps the change while the file does not.
    void save() {
        const QString path = Paths::userDefaultsFile();
        const QString folder = QFileInfo(path).absolutePath();
        std::error_code folderError;
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()),
                                            folderError);
        // Returning here leaves the pending flag set, so the next save tries the backup again.
        if (folderError) {
            Log::systemLog(QStringLiteral("unable to save the user defaults: cannot create ") + folder +
                           QStringLiteral(": ") + QString::fromStdString(folderError.message()));
            return;
        }
        if (unreadableFilePending) {
            // If the file is gone since load, there is nothing to keep and the flag is simply
            // cleared.
            if (QFileInfo::exists(path)) {
                QString error;
                const std::optional<QString> backup = DataFile::keepAside(path, &error);
                if (!backup) {
                    // Writing now would lose the unreadable file for good.
                    Log::systemLog(QStringLiteral("unable to save the user defaults: cannot keep ") + path +
                                   QStringLiteral(" aside: ") + error);
                    return;
                }
                Log::standardOutput(QStringLiteral("unable to read ") + path + QStringLiteral("; kept it as ") +
                                    *backup);
            }
            // Cleared only once the old file is kept or gone, so it is set aside at most once.
            unreadableFilePending = false;
        }
        QString error;
        const std::optional<QByteArray> xml = PropertyList::toXml(PlistValue(user), &error);
        // When toXml fails the write is skipped and its error is logged. Otherwise
        // writeFileAtomically replaces the file with owner-only permissions.
        if (!xml || !writeFileAtomically(path, *xml, kOwnerOnly, &error)) {
            Log::systemLog(QStringLiteral("unable to save the user defaults: ") + path + QStringLiteral(": ") + error);
        }
    }
};

// Built on first call; the function-local static makes that construction thread-safe and loads the
// file once.
UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults() : m_d(std::make_unique<Private>()) {
    // No lock here: nothing else can reach the object before its constructor returns.
    m_d->load();
}

// Defined here because the unique_ptr's deleter needs Private complete, which it is only in this
// file.
UserDefaults::~UserDefaults() = default;

std::optional<PlistValue> UserDefaults::objectForKey(const QString& key) const {
    // Each typed getter takes the lock once through this call and converts its copy outside it.
    std::lock_guard lock(m_d->mutex);
    return m_d->lookup(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return false;
    }
    // Any number counts by being non-zero, so 0.5 is true. Strings go through boolFromString, and
    // other types such as arrays read as false.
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
    // Tried in order: a value that fits 64 bits, then an integer too large for it, then reals
    // through saturatingInteger (2.9 gives 2), then a string prefix ("-12px" gives -12).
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
    // Numbers first, then a string's numeric prefix; any other value reads as 0.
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
        // NaN and infinities fail isfinite and reach the cast unchanged. 1e39 becomes positive
        // infinity and -1e39 negative infinity.
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const auto value = objectForKey(key);
    if (!value) {
        return std::nullopt;
    }
    // Checked in order: string, signed integer, unsigned integer, Boolean, real. So 42 gives "42",
    // true gives "1", and an array or dictionary gives none.
    if (const auto text = value->asString()) {
        return text;
    }
    // A number reads as its text, as the platform's defaults give it: a hand-edited <integer>
    // under a text key still counts.
    if (const auto integer = value->asInt64()) {
        return QString::number(*integer);
    }
    if (const auto unsignedInteger = value->asUInt64()) {
        return QString::number(*unsignedInteger);
    }
    if (const auto boolean = value->asBool()) {
        return *boolean ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (const auto real = value->asReal()) {
        return shortestNumberText(*real);
    }
    return std::nullopt;
}

std::optional<PlistArray> UserDefaults::arrayForKey(const QString& key) const {
    const auto value = objectForKey(key);
    // Returns a copy of the container. A value of any other type, such as a string, yields none
    // rather than a conversion.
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
    // A value the file cannot hold is refused here: taken in, it would make every later save of
    // the whole domain fail, and every change after it would be lost at quit.
    if (const std::optional<QString> reason = PropertyList::unwritableCharacter(key)) {
        Log::systemLog(QStringLiteral("unable to store a setting: ") + *reason);
        return;
    }
    // The value is serialized alone only to test it. The result is discarded, and save()
    // serializes the whole layer again.
    QString error;
    if (!PropertyList::toXml(value, &error)) {
        Log::systemLog(QStringLiteral("unable to store ") + key + QStringLiteral(": ") + error);
        return;
    }
    // Both checks run before the lock. The insert replaces any earlier value of the key, and the
    // save runs under the same lock, so readers wait for the file write.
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
    // The float is widened to double before it is stored as a real.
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
    // Saves only when the key was present, so removing an absent key leaves the file untouched.
    if (m_d->user.remove(key)) {
        m_d->save();
    }
}

void UserDefaults::registerDefaults(const PlistDict& defaults) {
    std::lock_guard lock(m_d->mutex);
    // Later registrations replace earlier ones key by key; nothing here touches the user layer or
    // the file.
    for (const auto& [key, value] : defaults) {
        m_d->registered.insert(key, value);
    }
}

void UserDefaults::resetForTesting() {
    std::lock_guard lock(m_d->mutex);
    // Dropping the registered layer and reloading under the lock leaves the object as if freshly
    // built for the current path.
    m_d->registered = PlistDict();
    m_d->load();
}
