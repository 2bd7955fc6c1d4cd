// The Qt platform that `kelvaro` starts the application on: xcb on a Wayland session that offers
// an X display, so that the global keys can be taken; otherwise whatever Qt picks.
#include "platform/urlevents/KelvaroLauncher.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// One row of the table: the name that SCOPED_TRACE shows on failure, the only variables the
// launcher can see (any name not listed reads as unset), and the arguments it must return, where
// an empty list means Qt is left to pick.
struct PlatformCase {
    const char* what;
    std::map<std::string, std::string> environment;
    std::vector<std::string> arguments;
};

// The expected answer in every xcb row, with wayland listed after xcb.
const std::vector<std::string> onXcb{"-platform", "xcb;wayland"};

// Cases that pin the edge rules: the session type is matched whatever its letter case ("Wayland"),
// and an empty QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY counts as unset.
const PlatformCase platformCases[] = {
    {"a Wayland session with XWayland",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}},
     onXcb},
    {"only the Wayland display says so", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, onXcb},
    {"only the session type says so, in any case", {{"XDG_SESSION_TYPE", "Wayland"}, {"DISPLAY", ":0"}}, onXcb},
    {"an empty platform counts as none",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}},
     onXcb},
    {"the user chose a platform",
     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
     {}},
    {"no X display", {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}}, {}},
    {"an empty X display", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, {}},
    {"an X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, {}},
    {"an empty Wayland display on an X11 session", {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}}, {}},
    {"nothing at all", {}, {}},
};

TEST(LauncherPlatform, TheApplicationRunsOnXcbOnlyOnAWaylandSessionWithAnXDisplayAndNoChoiceOfTheUser) {
    for (const PlatformCase& c : platformCases) {
        SCOPED_TRACE(c.what);
        // Stands in for getenv: null for a name the row lacks, otherwise a pointer into the row's
        // own string, which stays valid while `c` lives.
        const auto lookup = [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(KelvaroLauncher::platformArguments(lookup), c.arguments);
    }
}

} // namespace
