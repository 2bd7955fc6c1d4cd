// Test entry for widget tests: a QApplication on the offscreen platform unless a display
// platform was asked for, and HOME / XDG folders in a temporary folder for the whole run.
#include "tests/support/TempEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TempEnvironment environment;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        environment.set("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
