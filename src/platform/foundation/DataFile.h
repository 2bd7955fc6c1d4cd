#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

/// Reading and keeping aside the program's own data and settings files, which live in the user's
/// folders where anything (a FIFO, a link to a device, a huge file) may stand in their place.
namespace DataFile {

/// Far above any real preset list or settings file; a larger file is not ours.
inline constexpr qint64 kMaximumSize = 16 * 1024 * 1024;

/// What reading a data file gave.
struct ReadResult {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    /// The whole file, when it was read.
    QByteArray contents;
    /// Why it could not be read, when it is unreadable.
    QString reason;
};

/// Reads a whole file, but only a regular file (a link to one is followed) of at most `maximumSize`
/// bytes. Anything else (a FIFO, a device, a folder, a larger file) is unreadable without being
/// waited for or read: opening never blocks. A missing file or a dangling link is missing.
ReadResult readRegularFile(const QString& path, qint64 maximumSize = kMaximumSize);

/// Renames `path` (whatever it is) to the first free one of `path` + ".unreadable",
/// ".unreadable.1", ".unreadable.2" ..., never replacing an earlier backup. Returns the backup's
/// path, or none with the reason in `error`.
std::optional<QString> keepAside(const QString& path, QString* error = nullptr);

/// Removes the regular files beside `path` that carry the temporary names of writeFileAtomically
/// for it (`path` + ".saving-" + six letters or digits): what a write killed before its rename
/// leaves behind. Nothing else is touched, not even a link or a folder of such a name. Returns how
/// many were removed.
int removeAbandonedTemporaries(const QString& path);

} // namespace DataFile
