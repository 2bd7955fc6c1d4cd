#pragma once

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/PropertyList.h"

#include <QString>
#include <optional>

/// The folder "Kelvaro" in the user's Application Support folder, created (with its parents) when
/// missing. None when it cannot be created; then the line "unable to create directory" followed
/// directly by the reason has been printed. Looked up afresh for every read and write.
std::optional<QString> findOrCreateApplicationFolder();

/// Reads a whole property-list file; none when it is missing, unreadable, not a regular file, larger
/// than any real list, or not a property list. Reading never waits (a FIFO is not opened). When the
/// file is there but cannot be read, why is put in `unreadableReason` (left empty when it is missing).
std::optional<PlistValue> readPropertyListFile(const QString& path, QString* unreadableReason = nullptr);

/// Encodes a property list as XML; on failure prints the error's description as one line.
std::optional<QByteArray> encodePropertyList(const PlistValue& value);

/// Replaces a file whole through a temporary file and a rename (on the disk before the rename
/// unless `options` say Cached); on failure prints one line, "unable to save ", the path, ": "
/// and the error's description.
///
/// The first read or replacement of a file in a run removes the temporaries of its own naming
/// that a replacement killed in an earlier run left beside it.
bool replaceFile(const QString& path, const QByteArray& contents, AtomicWriteOptions options = {});

/// Both of the above.
bool writePropertyListFile(const QString& path, const PlistValue& value, AtomicWriteOptions options = {});
