#pragma once

#include <QIcon>
#include <QString>

/// The application's own images by name ("checked", "refresh", "kelvaro"), drawn for this program
/// and compiled into its resources. The same name gives the same icon (equal cache keys).
namespace NamedImage {

QIcon icon(const QString& name);

} // namespace NamedImage
