/*
 * The launcher's entry point. It takes at most one argument and answers help and version itself.
 * Otherwise it either claims the per-user instance lock, or hands the request to the instance that
 * holds it over that instance's socket in the runtime folder: a kelvaro: address, or, with no
 * argument, a request to reopen the window. When it wins the lock, it keeps the lock open across
 * exec and replaces itself with the application program, found beside the launcher or in an
 * installed folder below it. On a Wayland session with an X display, it adds platform arguments.
 * Exit codes are 0 for a delivered request, help or version, 1 for failures and 2 for bad
 * arguments.
 */
#include "platform/urlevents/KelvaroLauncher.h"

#include "platform/urlevents/UrlHandOff.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <kelvaro/version.h>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a request waits for an instance that holds the lock but does not listen yet (it is
// still starting); an instance listens before it builds its window.
constexpr std::chrono::seconds startingInstancePatience{10};
// With 10 seconds of patience, this allows about 200 tries at most.
constexpr std::chrono::milliseconds retryInterval{50};

void printError(const std::string& message) {
    const std::string line = "kelvaro: " + message + "\n";
    std::fputs(line.c_str(), stderr);
}

/// The folder of this program's file.
std::string programFolder() {
    char path[PATH_MAX];
    // readlink does not terminate the path, so its length is used explicitly. On failure the
    // folder is empty.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    const std::string file(path, static_cast<std::size_t>(length));
    return file.substr(0, file.rfind('/'));
}

// An empty value counts as unset.
bool isSet(const KelvaroLauncher::EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}

/// A Wayland session as the desktop announces it to its programs (the same test as the hot-key
/// service's).
bool isWaylandSession(const KelvaroLauncher::EnvironmentLookup& environment) {
    const char* sessionType = environment("XDG_SESSION_TYPE");
    return isSet(environment, "WAYLAND_DISPLAY") ||
           (sessionType != nullptr && ::strcasecmp(sessionType, "wayland") == 0);
}

bool isKelvaroAddress(const std::string& argument) {
    static constexpr char scheme[] = "kelvaro:";
    return argument.size() >= sizeof(scheme) - 1 && ::strncasecmp(argument.c_str(), scheme, sizeof(scheme) - 1) == 0;
}

} // namespace

namespace KelvaroLauncher {

Arguments parseArguments(const std::vector<std::string>& arguments) {
    Arguments result;
    // No argument leaves the Arguments as default-built, with no address.
    if (arguments.empty()) {
        return result;
    }
    if (arguments.size() > 1) {
        result.action = Arguments::Action::Invalid;
        result.problem = "too many arguments";
        return result;
    }
    const std::string& argument = arguments.front();
    if (argument == "-h" || argument == "--help") {
        result.action = Arguments::Action::Help;
    } else if (argument == "--version") {
        result.action = Arguments::Action::Version;
    } else if (isKelvaroAddress(argument)) {
        result.url = argument;
    } else {
        result.action = Arguments::Action::Invalid;
        result.problem = "not an option or a kelvaro: address: " + argument;
    }
    return result;
}

std::string usage() {
    return "Usage: kelvaro [kelvaro://COMMAND?OPTIONS]\n"
           "       kelvaro -h | --help | --version\n"
           "\n"
           "Without an argument, starts Kelvaro, or shows the window of the Kelvaro that\n"
           "runs. With a kelvaro:// address, hands the request to the Kelvaro that runs\n"
           "(starting it when none does), for example:\n"
           "  kelvaro 'kelvaro://preset?name=Meeting'\n"
           "  kelvaro 'kelvaro://update?name=Focus&color=00FF00&save'\n"
           "\n"
           "Commands: preset (p) lights the first preset that matches the name, or else\n"
           "the emoji, or else the colour; update (u) does the same, or lights a new preset\n"
           "of the colour when none matches; help and status (s) change nothing.\n"
           "Options: name (n), any part of the name in any case; color (c), RRGGBB;\n"
           "emoji (e); save, update keeps the preset it makes; noweb, changes nothing.\n"
           "\n"
           "  -h, --help   show this help and exit\n"
           "  --version    show the version and exit\n";
}

std::vector<std::string> platformArguments(const EnvironmentLookup& environment) {
    // Only when QT_QPA_PLATFORM is not set, the session is Wayland and an X display is named.
    // "xcb;wayland" has Qt try xcb first, then fall back to Wayland.
    if (isSet(environment, "QT_QPA_PLATFORM") || !isWaylandSession(environment) || !isSet(environment, "DISPLAY")) {
        return {};
    }
    // Given on the command line rather than in the environment, so that the programs the
    // application starts (a browser, for one) keep the desktop's own choice.
    return {"-platform", "xcb;wayland"};
}

std::variant<InstanceLock, int> claimInstance(const std::optional<std::string>& url, bool adoptInherited) {
    std::string error;
    const std::optional<std::string> folder = InstanceLock::runtimeFolder(&error);
    if (!folder) {
        printError(error);
        return 1;
    }
    const std::string socket = *folder + "/" + UrlHandOff::socketName;
    const auto deadline = std::chrono::steady_clock::now() + startingInstancePatience;
    for (;;) {
        InstanceLock lock;
        const InstanceLock::Result locked =
            adoptInherited ? lock.adoptOrAcquire(*folder, &error) : lock.acquire(*folder, &error);
        // Only the first try may adopt an inherited lock; every retry acquires afresh.
        adoptInherited = false;
        switch (locked) {
        case InstanceLock::Result::Acquired:
            // The lock moves to the caller still held.
            return lock;
        case InstanceLock::Result::Failed:
            printError(error);
            return 1;
        case InstanceLock::Result::HeldByAnother:
            break;
        }

        const UrlHandOff::Result handedOver =
            url ? UrlHandOff::handOff(socket, *url, &error) : UrlHandOff::requestReopen(socket, &error);
        switch (handedOver) {
        case UrlHandOff::Result::Delivered:
            return 0;
        case UrlHandOff::Result::Failed:
            printError((url ? "Unable to hand the address to the running Kelvaro: "
                            : "Unable to reach the running Kelvaro: ") +
                       error);
            return 1;
        case UrlHandOff::Result::NoRunningInstance:
            // The holder of the lock is still starting, or has just ended: ask again.
            break;
        }
        // The deadline is checked only after a handoff finds no listener, so a slow but answering
        // instance is never cut off here.
        if (std::chrono::steady_clock::now() >= deadline) {
            printError("the running Kelvaro does not take requests");
            return 1;
        }
        std::this_thread::sleep_for(retryInterval);
    }
}

int run(int argc, char** argv, const char* applicationName, const char* installedFolder) {
    // argv[0] is skipped when present; argc 0 leaves every argument in place.
    const Arguments arguments = parseArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (arguments.action) {
    case Arguments::Action::Help:
        std::fputs(usage().c_str(), stdout);
        return 0;
    case Arguments::Action::Version:
        std::fputs("kelvaro " KELVARO_VERSION_STRING "\n", stdout);
        return 0;
    case Arguments::Action::Invalid:
        printError(arguments.problem);
        std::fputs(usage().c_str(), stderr);
        return 2;
    case Arguments::Action::Start:
        break;
    }

    // The launcher itself never adopts an inherited lock.
    std::variant<InstanceLock, int> claim = claimInstance(arguments.url, false);
    if (const int* exitCode = std::get_if<int>(&claim)) {
        return *exitCode;
    }
    // The application holds on to this very lock, so that no other start slips in between.
    std::string error;
    // On failure the lock is dropped with `claim` as run returns.
    if (!std::get<InstanceLock>(claim).passAcrossExec(&error)) {
        printError(error);
        return 1;
    }

    // The application's arguments: this program's, with the platform arguments after the name.
    std::vector<std::string> applicationArguments(argv, argv + argc);
    const std::vector<std::string> platform = platformArguments(::getenv);
    applicationArguments.insert(applicationArguments.begin() + (argc > 0 ? 1 : 0), platform.begin(), platform.end());
    std::vector<char*> applicationArgv;
    for (std::string& argument : applicationArguments) {
        // The pointers point into applicationArguments, which has to stay unchanged until execv;
        // the list ends with a null pointer, as execv needs.
        applicationArgv.push_back(argument.data());
    }
    applicationArgv.push_back(nullptr);

    const std::string folder = programFolder();
    for (const std::string& candidate :
         {folder + "/" + applicationName, folder + "/" + installedFolder + "/" + applicationName}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            ::execv(candidate.c_str(), applicationArgv.data());
            // execv returns only when it fails, with errno telling why.
            printError("cannot start " + candidate + ": " + std::strerror(errno));
            return 1;
        }
    }
    // Reached when neither candidate is an executable file.
    printError(std::string("cannot find the application program ") + applicationName);
    return 1;
}

} // namespace KelvaroLauncher
