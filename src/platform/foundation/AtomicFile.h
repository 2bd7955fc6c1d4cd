#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

/// Whether a replacement waits until the new content is on the disk before it takes the file's name
/// (`OnDisk`: a power loss leaves the old content or the new one), or leaves the writing to the
/// system's cache (`Cached`: no waiting for the disk, for a file whose loss in a power cut costs
/// nothing). Either way a reader sees the old content or the new one, never a part.
enum class AtomicWriteSync { OnDisk, Cached };

/// Writes a whole file through a temporary file in the same folder and a rename, so that a
/// crash mid-write leaves either the old content or the new one, never a truncated file. The
/// temporary is named `fileName` + ".saving-" + six letters or digits (isAtomicWriteTemporaryName).
///
/// A link to a regular file is followed (the file it points at is replaced); a link to anything
/// else (a device, a FIFO, a folder) is itself replaced, never what it points at. Without
/// `permissions` an existing file keeps its permissions and a new one gets those of the umask.
/// Returns false on failure, with the error's description in `error`.
/// `sync` says whether it waits for the disk (AtomicWriteSync).
bool writeFileAtomically(const QString& path, const QByteArray& contents,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt, QString* error = nullptr,
                         AtomicWriteSync sync = AtomicWriteSync::OnDisk);

/// Whether `name` is a temporary name that writeFileAtomically gives beside `fileName`.
bool isAtomicWriteTemporaryName(const QString& name, const QString& fileName);
