#pragma once

/// What `kelvaro` does before anything else: `kelvaro URL` offers the URL to a running instance
/// and ends at once when it took it; otherwise the process becomes the application program
/// (same arguments, same process), which then handles the URL once it has launched. It loads
/// no user-interface library, so that a request reaches the running instance quickly.
namespace KelvaroLauncher {

/// `applicationName` is looked for next to this program, then in `installedFolder` relative to
/// this program's folder. Returns only on failure, with the exit code.
int run(int argc, char** argv, const char* applicationName, const char* installedFolder);

} // namespace KelvaroLauncher
