#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

/// Writes a whole file through a temporary file in the same folder and a rename, so that a
/// crash mid-write leaves either the old content or the new one, never a truncated file. The
/// temporary is named `fileName` + ".saving-" + six letters or digits (isAtomicWriteTemporaryName).
///
/// A link to a regular file is followed (the file it points at is replaced); a link to anything
/// else (a device, a FIFO, a folder) is itself replaced, never what it points at. Without
/// `permissions` an existing file keeps its permissions and a new one gets those of the umask.
/// Returns false on failure, with the error's description in `error`.
bool writeFileAtomically(const QString& path, const QByteArray& contents,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt, QString* error = nullptr);

/// Whether `name` is a temporary name that writeFileAtomically gives beside `fileName`.
bool isAtomicWriteTemporaryName(const QString& name, const QString& fileName);
