#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QFlags>
#include <QString>
#include <optional>

/// Choices for writeFileAtomically; none is the usual write.
enum class AtomicWriteOption {
    /// Whatever stands at the path, a link to a regular file included, is itself replaced and
    /// never followed (a list of our own that must never be written through a link).
    ReplaceLink = 0x1,
    /// The new content is left to the system's cache instead of waiting for the disk before the
    /// rename and the folder after it: for a file whose loss in a power cut costs nothing. A
    /// reader still sees the old content or the new one, never a part.
    Cached = 0x2,
};
Q_DECLARE_FLAGS(AtomicWriteOptions, AtomicWriteOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(AtomicWriteOptions)

/// Writes a whole file through a temporary file in the same folder and a rename, so that a
/// crash mid-write leaves either the old content or the new one, never a truncated file. The
/// temporary is named `fileName` + ".saving-" + six letters or digits (isAtomicWriteTemporaryName).
///
/// A link to a regular file is followed (the file it points at is replaced); a link to anything
/// else (a device, a FIFO, a folder) is itself replaced, never what it points at. Without
/// `permissions` an existing file keeps its permissions and a new one gets those of the umask.
/// Unless `options` hold Cached, the file's data is synced before the rename and its folder after it, so that the new
/// content and its name both survive a power loss. A write that fails or falls short (a full disk) never replaces
/// anything. Returns false on failure, with the error's description in `error`.
bool writeFileAtomically(const QString& path, const QByteArray& contents,
                         std::optional<QFileDevice::Permissions> permissions = std::nullopt, QString* error = nullptr,
                         AtomicWriteOptions options = {});

/// Whether `name` is a temporary name that writeFileAtomically gives beside `fileName`.
bool isAtomicWriteTemporaryName(const QString& name, const QString& fileName);
