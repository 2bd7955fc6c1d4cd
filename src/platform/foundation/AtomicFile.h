#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

/// Writes a whole file through a temporary file in the same folder and a rename, so that a
/// crash mid-write leaves either the old content or the new one, never a truncated file.
/// Returns the error's description on failure, nothing on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& contents,
                                           std::optional<QFileDevice::Permissions> permissions = std::nullopt);
