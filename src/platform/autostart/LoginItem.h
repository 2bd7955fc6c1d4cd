#pragma once

#include <QString>

/// Launch at login through an XDG autostart entry: `$XDG_CONFIG_HOME/autostart/<desktop id>.desktop`,
/// which the desktop session reads when the user logs in.
namespace LoginItem {

/// The application's desktop id: the name of its installed desktop file without ".desktop"
/// ("kelvaro" when the application sets none).
QString applicationId();

/// The autostart entry of a desktop id.
QString entryPath(const QString& applicationId);

/// The launcher that an entry starts: `kelvaro` next to the running program (build tree) or in
/// the installed program folder.
QString launcherPath();

/// Whether the entry exists and the session would start it (not hidden, not switched off).
bool isEnabled(const QString& applicationId);

/// Writes the entry whole (through a temporary file) to start `launcher`, or removes it. Removing
/// an entry that is not there succeeds. On failure `error` says why and nothing changed.
bool setEnabled(const QString& applicationId, bool enabled, const QString& launcher, QString* error = nullptr);

} // namespace LoginItem
