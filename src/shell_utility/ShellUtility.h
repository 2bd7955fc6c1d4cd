#pragma once

#include <QString>
#include <optional>

/// Where installing the shell utility puts its link: KELVARO_COMMAND_INSTALLATION_PATH when set
/// (tests point it at a temporary folder), "/usr/local/bin/kelvaro" otherwise.
QString KelvaroCommandInstallationPath();

/// The shell utility "kelv" that ships with the application, and the file operations that install
/// and remove its link. Errors come back as finished texts that name the path, the system's own
/// message and the error number.
namespace ShellUtility {

/// The installed default of KelvaroCommandInstallationPath().
inline constexpr char defaultInstallationPath[] = "/usr/local/bin/kelvaro";
/// The command that the link installs, as typed in a terminal.
inline constexpr char commandName[] = "kelvaro";
/// The utility's file name inside the shared-support folder.
inline constexpr char utilityFileName[] = "kelv";

/// The application's shared-support folder: "lib/kelvaro" next to the executable in the build
/// tree, or the installed one relative to the executable's folder; none when neither exists.
std::optional<QString> sharedSupportDirectory();

/// Creates a symbolic link at `path` whose destination is `destination`; false, with the error text
/// in `error`, when the system refuses (the path is taken, its folder is missing or not writable, ...).
bool createSymbolicLink(const QString& path, const QString& destination, QString* error = nullptr);

/// Whether `path` itself is a symbolic link whose destination is the file `destination` (the
/// same path, or the same file name in the same folder reached another way).
bool isSymbolicLinkTo(const QString& path, const QString& destination);

/// Removes the item at `path` (a link, not what it points to); false, with the error text in
/// `error`, on failure.
bool removeItem(const QString& path, QString* error = nullptr);

} // namespace ShellUtility
