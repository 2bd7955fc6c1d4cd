#include "KelvaroLauncher.h"

#include "UrlHandOff.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void printError(const std::string& message) {
    const std::string line = "kelvaro: " + message + "\n";
    std::fputs(line.c_str(), stderr);
}

/// The folder of this program's file.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    const std::string file(path, static_cast<std::size_t>(length));
    return file.substr(0, file.rfind('/'));
}

} // namespace

namespace KelvaroLauncher {

int run(int argc, char** argv, const char* applicationName, const char* installedFolder) {
    const std::vector<std::string> arguments(argv, argv + argc);
    const std::optional<std::string> url = UrlHandOff::urlFromArguments(arguments);
    // Without a runtime folder in the environment the application finds the socket itself.
    const std::optional<std::string> socket = UrlHandOff::socketPathFromEnvironment();
    if (url && socket) {
        std::string error;
        switch (UrlHandOff::handOff(*socket, *url, &error)) {
        case UrlHandOff::Result::Delivered:
            return 0;
        case UrlHandOff::Result::Failed:
            printError("Unable to hand the address to the running Kelvaro: " + error);
            return 1;
        case UrlHandOff::Result::NoRunningInstance:
            break;
        }
    }

    const std::string folder = programFolder();
    for (const std::string& candidate :
         {folder + "/" + applicationName, folder + "/" + installedFolder + "/" + applicationName}) {
        if (::access(candidate.c_str(), X_OK) == 0) {
            ::execv(candidate.c_str(), argv);
            printError("cannot start " + candidate + ": " + std::strerror(errno));
            return 1;
        }
    }
    printError(std::string("cannot find the application program ") + applicationName);
    return 1;
}

} // namespace KelvaroLauncher
