/*
 * Finds the application folder and reads and replaces whole files in it, property lists through
 * their XML form. Reading and replacing both first call removeAbandonedTemporariesOnce, so each
 * path is swept of leftover temporaries before its first use in the process. The record of swept
 * paths is process-wide and guarded by a mutex. Failures come back as an empty optional or false,
 * with a line printed through Log.
 */
#include "model/ApplicationFolder.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DataFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <QFile>
#include <QSet>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {

constexpr auto kApplicationFolderName = "Kelvaro";

// The first read or write of a file in a run removes what a killed write of an earlier run left.
// Under the lock, so that no write of this run can be under way while that happens.
void removeAbandonedTemporariesOnce(const QString& path) {
    // Function-local statics are built once, safely across threads. The set gains one entry per
    // distinct path and is never cleared.
    static std::mutex mutex;
    static QSet<QString> swept;
    std::lock_guard lock(mutex);
    if (!swept.contains(path)) {
        // The path is marked before the sweep, so a sweep that fails is not tried again in this
        // run.
        swept.insert(path);
        DataFile::removeAbandonedTemporaries(path);
    }
}

} // namespace

std::optional<QString> findOrCreateApplicationFolder() {
    const QString base = Paths::applicationSupportDirectory();
    if (base.isEmpty()) {
        return std::nullopt;
    }
    const QString folder = base + QLatin1Char('/') + QLatin1String(kApplicationFolderName);
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and a folder that already
    // exists is not an error. encodeName gives the path in the file system's own byte form.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error) {
        Log::standardOutput(QStringLiteral("unable to create directory") +
                            QStringLiteral("The folder \"%1\" could not be created: %2.")
                                .arg(folder, QString::fromStdString(error.message())));
        return std::nullopt;
    }
    return folder;
}

std::optional<PlistValue> readPropertyListFile(const QString& path, QString* unreadableReason) {
    removeAbandonedTemporariesOnce(path);
    const DataFile::ReadResult file = DataFile::readRegularFile(path);
    // Any status other than Read returns none, with the reason copied as DataFile gives it.
    if (file.status != DataFile::ReadResult::Status::Read) {
        if (unreadableReason != nullptr) {
            *unreadableReason = file.reason;
        }
        return std::nullopt;
    }
    return PropertyList::fromXml(file.contents, unreadableReason);
}

std::optional<QByteArray> encodePropertyList(const PlistValue& value) {
    QString error;
    std::optional<QByteArray> xml = PropertyList::toXml(value, &error);
    if (!xml) {
        Log::standardOutput(error);
    }
    return xml;
}

bool replaceFile(const QString& path, const QByteArray& contents, AtomicWriteOptions options) {
    removeAbandonedTemporariesOnce(path);
    QString error;
    if (!writeFileAtomically(path, contents, std::nullopt, &error, options)) {
        Log::standardOutput(QStringLiteral("unable to save ") + path + QStringLiteral(": ") + error);
        return false;
    }
    return true;
}

bool writePropertyListFile(const QString& path, const PlistValue& value, AtomicWriteOptions options) {
    const auto xml = encodePropertyList(value);
    // This short-circuits: when encoding fails nothing is written, and the old file stays as it
    // was.
    return xml && replaceFile(path, *xml, options);
}
