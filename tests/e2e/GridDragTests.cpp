// Reordering the grid as a user does it: a real drag from xdotool in the application's own window
// on a real X server (Xvfb, see run-under-xvfb.sh), a simulated sign on a pseudo-terminal and real
// files in temporary XDG folders.
#include "model/PresetController.h"
#include "tests/e2e/InProcessApplication.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/SignPresetCollectionViewController.h"
#include "views/SignPresetCollectionView.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using e2e::patienceMs;

class GridDrag : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run-under-xvfb.sh";
        for (int index = 0; index < presetCount; ++index) {
            names << QStringLiteral("P%1").arg(index);
        }
        environment.savePresets(names);
        ASSERT_TRUE(sign.start());
        environment.setSignPorts({sign.portPath()});
        ASSERT_NO_FATAL_FAILURE(e2e::launchMainWindow(delegate, windowController));
    }
    void TearDown() override {
        windowController.reset();
        sign.stop();
    }
    SignPresetCollectionView& grid() {
        return *windowController->signControlViewController()->presetCollectionViewController()->collectionView();
    }
    /// The xdotool words that move the pointer to a point of the grid's visible area.
    QStringList to(QPoint point) { return e2e::at(grid().viewport(), point) + QStringList{"sleep", "0.05"}; }

    static constexpr int presetCount = 20;
    QStringList names;
    UiTestEnvironment environment;
    SimulatedSign sign;
    std::unique_ptr<MainWindowController> windowController;
    AppDelegate delegate;
};

} // namespace

TEST_F(GridDrag, ATileHeldAtTheBottomEdgeScrollsTheGridToRowsOutOfSight) {
    QScrollBar* bar = grid().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list fits: nothing to scroll to";
    ASSERT_EQ(bar->value(), 0);
    const QModelIndex first = grid().model()->index(0, 0);
    const QModelIndex last = grid().model()->index(presetCount - 1, 0);
    const QPoint start = grid().visualRect(first).center();
    // Where the last tile shows once the grid has scrolled to its end.
    const QPoint end = grid().visualRect(last).center() - QPoint(0, bar->maximum());
    const int bottomEdge = grid().viewport()->height() - 4;

    // One xdotool run for the whole gesture: the drag holds this process in its own event loop
    // until the button is released.
    QStringList gesture = to(start) + QStringList{"mousedown", "1"};
    for (int y = start.y() + 10; y < bottomEdge; y += 20) {
        gesture += to({start.x(), y});
    }
    // Held at the edge (small moves, as a hand makes them) until the end is reached.
    for (int step = 0; step < 60; ++step) {
        gesture += to({start.x() + (step % 2), bottomEdge});
    }
    gesture += QStringList{"sleep", "0.5"} + to({end.x(), end.y() + 10}) + to(end) + QStringList{"mouseup", "1"};
    ASSERT_NO_FATAL_FAILURE(e2e::xdotool(gesture));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return PresetController::shared().presets().size() == presetCount &&
                   PresetController::shared().presets().last()->name() == "P0";
        },
        patienceMs))
        << namesOf(PresetController::shared().presets()).join(' ').toStdString();
    QStringList expected = names.mid(1);
    expected << "P0";
    EXPECT_EQ(namesOf(PresetController::shared().presets()), expected);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the grid stays where the drop was";
}
