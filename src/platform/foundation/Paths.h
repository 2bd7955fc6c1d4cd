#pragma once

#include <QString>

/// The program's folders, each under its XDG base directory, so that tests can point every one
/// of them at a temporary folder through the environment.
namespace Paths {

/// $XDG_CONFIG_HOME, or ~/.config.
QString configHome();
/// $XDG_DATA_HOME, or ~/.local/share.
QString dataHome();
/// $XDG_STATE_HOME, or ~/.local/state.
QString stateHome();
/// $XDG_RUNTIME_DIR, or a private folder under the temporary directory when it is not set.
QString runtimeDirectory();

/// The Application Support folder of the user: $XDG_DATA_HOME. "Kelvaro" lives inside it.
QString applicationSupportDirectory();
/// $XDG_CONFIG_HOME/Kelvaro/defaults.plist: the user's defaults domain.
QString userDefaultsFile();
/// $XDG_STATE_HOME/kelvaro/crashes.
QString crashReportsDirectory();
/// $XDG_CONFIG_HOME/autostart.
QString autostartDirectory();

/// The program's shared-support folder, "share/kelvaro" in the nearest of the executable's folder
/// and its three parents that holds one: <prefix>/share/kelvaro for a program installed in
/// <prefix>/bin or <prefix>/libexec/kelvaro, <build>/share/kelvaro for the programs of a build
/// tree. An empty text when there is none.
QString sharedSupportDirectory();
/// The same search, starting from the given folder.
QString sharedSupportDirectory(const QString& executableFolder);

} // namespace Paths
