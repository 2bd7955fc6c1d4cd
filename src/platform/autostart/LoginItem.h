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

/// The launcher that an entry starts, as an absolute path: `kelvaro` next to the running program
/// (build tree) or in the installed program folder.
QString launcherPath();

/// Whether the entry exists and the session would start it (not hidden, not switched off).
bool isEnabled(const QString& applicationId);

/// Switches launch at login on or off. An entry this program wrote (marked
/// `X-Kelvaro-Generated=true` and unchanged since) is written whole (through a temporary file) to
/// start `launcher` by its absolute path, or removed. Any other entry (the user's, ours edited,
/// or a link) keeps every line: only its `Hidden` and `X-GNOME-Autostart-enabled` keys change,
/// written through a link to its target. Switching off an entry that is not there succeeds. On
/// failure `error` says why and nothing changed.
bool setEnabled(const QString& applicationId, bool enabled, const QString& launcher, QString* error = nullptr);

} // namespace LoginItem
