// Test entry for non-widget tests: a QCoreApplication, and HOME / XDG folders that point at a
// temporary folder for the whole run, so that no test can reach the real home folder.
#include "tests/support/TempEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TempEnvironment environment;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
