#pragma once

#include "platform/urlevents/InstanceLock.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

/// What `kelvaro` does before anything else. It loads no user-interface library, so that a
/// request reaches the running instance quickly.
///
/// One instance runs per user: the holder of the instance lock. `kelvaro` alone starts the
/// application, or asks the running instance to reopen (show its window); `kelvaro URL` hands the
/// URL to the running instance, or starts the application, which then handles the URL once it
/// has launched. Either way a process that hands its request over ends with 0 once the instance
/// has accepted it.
namespace KelvaroLauncher {

/// The command line, read.
struct Arguments {
    enum class Action {
        /// Become the instance, or hand `url` (none: a reopen request) to it.
        Start,
        Help,
        Version,
        /// Not something `kelvaro` understands; `problem` says what.
        Invalid,
    };
    Action action = Action::Start;
    std::optional<std::string> url;
    std::string problem;
};

/// Reads the arguments after the program's name: nothing, one `kelvaro:` address, -h / --help or
/// --version. Anything else is invalid.
Arguments parseArguments(const std::vector<std::string>& arguments);

/// The short help text, ending with a line feed.
std::string usage();

/// Reads an environment variable; none when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

/// The arguments that choose the application's Qt platform, to go right after its program name.
/// Global keys need Qt's xcb platform, so on a Wayland session that offers an X display
/// (XWayland) the application runs there, falling back to Wayland if the X display cannot be
/// reached. A platform chosen in QT_QPA_PLATFORM, or any other session, gets no arguments: Qt
/// decides as usual.
std::vector<std::string> platformArguments(const EnvironmentLookup& environment);

/// Makes this process the instance, or hands `url` (none: a reopen request) to the instance that
/// holds the lock, waiting a while for one that is still starting. `adoptInherited` takes over a
/// lock that the launcher kept across exec. Returns the held lock, or the exit code to end with
/// (0 when the running instance accepted the request).
std::variant<InstanceLock, int> claimInstance(const std::optional<std::string>& url, bool adoptInherited);

/// `applicationName` is looked for next to this program, then in `installedFolder` relative to
/// this program's folder. Returns only when this process does not become the application, with
/// the exit code.
int run(int argc, char** argv, const char* applicationName, const char* installedFolder);

} // namespace KelvaroLauncher
