#pragma once
// The preset grid of the main window, launched in the test's own process on a display of its own,
// over a saved list of presets and against a simulated sign.
#include "tests/e2e/InProcessApplication.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/SignPresetCollectionViewController.h"
#include "views/SignPresetCollectionView.h"

#include <QGuiApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace e2e {

class GridTest : public ::testing::Test {
protected:
    /// Saves `presetNames` as the list and launches the main window with the sign connected.
    void launchWith(const QStringList& presetNames) {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run-under-xvfb.sh";
        environment.savePresets(presetNames);
        ASSERT_TRUE(sign.start());
        environment.setSignPorts({sign.portPath()});
        ASSERT_NO_FATAL_FAILURE(launchMainWindow(delegate, windowController));
    }
    void TearDown() override {
        windowController.reset();
        sign.stop();
    }
    SignPresetCollectionViewController& controller() {
        return *windowController->signControlViewController()->presetCollectionViewController();
    }
    SignPresetCollectionView& grid() { return *controller().collectionView(); }

    UiTestEnvironment environment;
    SimulatedSign sign;
    std::unique_ptr<MainWindowController> windowController;
    AppDelegate delegate;
};

} // namespace e2e
