// The grid's focus ring as a keyboard user meets it: the application's own window on a real X
// server (Xvfb, see run-under-xvfb.sh), real key presses and clicks from xdotool, a simulated sign
// on a pseudo-terminal and real files in temporary XDG folders. The ring is found in the pixels
// the grid draws.
#include "tests/e2e/GridTest.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/SignPresetCollectionViewController.h"
#include "views/SignPresetCollectionView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <string>

namespace {

using e2e::patienceMs;

// The ring is drawn light over the grid's dark background, just inside each cell's edge.
constexpr int ringInset = 2;
constexpr int lightness = 150;

std::string describe(const QList<int>& tiles) {
    std::string text = "ringed tiles:";
    for (const int tile : tiles) {
        text += ' ' + std::to_string(tile);
    }
    return text;
}

class GridFocusRing : public e2e::GridTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(launchWith({"Apple", "Berry", "Cherry", "Date", "Elder", "Fig"}));
        ASSERT_TRUE(QTest::qWaitForWindowActive(windowController->window()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &grid(); }, patienceMs));
    }
    /// The tiles around which the grid, as drawn now, shows a ring: the top edge of their cell is
    /// drawn light on all its length that lies clear of the rounded corners.
    QList<int> ringedTiles() {
        const QImage image = grid().viewport()->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        QList<int> ringed;
        for (int row = 0; row < grid().numberOfItems(); ++row) {
            const QRect cell = grid().visualRect(grid().model()->index(row, 0));
            const int y = int((cell.top() + ringInset) * scale);
            bool light = true;
            for (int x = cell.left() + cell.width() / 4; x <= cell.right() - cell.width() / 4; ++x) {
                light = light && image.pixelColor(int(x * scale), y).lightness() > lightness;
            }
            if (light) {
                ringed.append(row);
            }
        }
        return ringed;
    }
    /// Waits until the ring shows around these tiles only.
    bool waitForRingAround(const QList<int>& tiles) {
        return QTest::qWaitFor([&] { return ringedTiles() == tiles; }, patienceMs);
    }
};

} // namespace

TEST_F(GridFocusRing, ShowsWhereTheKeyboardActsFromLaunchOnAndHidesOnAClick) {
    // At launch the grid has the keyboard: the ring shows on the tile that Space would light.
    EXPECT_TRUE(waitForRingAround({0})) << describe(ringedTiles());

    // Typing a name's first letter moves the focus to that tile, and the ring with it.
    ASSERT_NO_FATAL_FAILURE(e2e::pressKeys("d"));
    EXPECT_TRUE(waitForRingAround({3})) << describe(ringedTiles());

    // A click lights its tile; the pointer is in use, so no ring shows.
    ASSERT_NO_FATAL_FAILURE(e2e::click(grid().viewport(), grid().frameForItem({0, 4}).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().selectedIndex() == IndexPath{0, 4}; }, patienceMs));
    EXPECT_EQ(ringedTiles(), QList<int>()) << describe(ringedTiles());

    // Space acts on the clicked tile (it darkens it) and shows the ring around it.
    ASSERT_NO_FATAL_FAILURE(e2e::pressKeys("space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().selectedIndex(); }, patienceMs));
    EXPECT_TRUE(waitForRingAround({4})) << describe(ringedTiles());
}
