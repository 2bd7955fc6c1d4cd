#pragma once

#include <QIcon>
#include <QString>

/// The application's own images by name ("checked", "refresh", "kelvaro"), drawn for this program
/// and compiled into its resources. The same name gives the same icon (equal cache keys).
namespace NamedImage {

QIcon icon(const QString& name);

/// A template image: drawn in two inks of its own, #26272b for its body and #ffffff for what is
/// drawn on the body, which the application palette's window text and window colours replace
/// each time it is drawn. So it is dark on a light window and light on a dark one, and follows the
/// desktop's theme. Its other colours are kept.
QIcon templateIcon(const QString& name);

} // namespace NamedImage
