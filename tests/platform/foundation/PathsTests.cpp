/*
 * Uses TempEnvironment to set up a home folder and XDG variables, checks that each Paths base
 * directory follows them and that the defaults file and crash folder sit at fixed places beneath
 * them, then changes variables to check the fallbacks.
 */
#include "platform/foundation/Paths.h"
#include "tests/support/TempEnvironment.h"

#include <gtest/gtest.h>

TEST(Paths, FollowTheXdgVariablesAndTheirDefaults) {
    TempEnvironment env;
    EXPECT_EQ(Paths::configHome(), env.configHome());
    EXPECT_EQ(Paths::dataHome(), env.dataHome());
    EXPECT_EQ(Paths::stateHome(), env.stateHome());
    EXPECT_EQ(Paths::runtimeDirectory(), env.runtimeDirectory());
    EXPECT_EQ(Paths::userDefaultsFile(), env.configHome() + "/Kelvaro/defaults.plist");
    EXPECT_EQ(Paths::crashReportsDirectory(), env.stateHome() + "/kelvaro/crashes");

    // Unset or relative values fall back to the home folder.
    env.set("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(Paths::dataHome(), env.home() + "/.local/share");
    // An empty value is treated like an unset one.
    env.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(Paths::configHome(), env.home() + "/.config");
}
