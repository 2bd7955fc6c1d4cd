/*
 * Tests a horizontal hue strip widget through its public queries and through mouse, key and paint
 * events sent to it directly. The fixture owns one strip sized 330 by 30. It counts each
 * actionTriggered emission and records where the cursor stood at that moment, as a fraction of the
 * 25..305 hue range. Mouse tests send press, then drags, then release, because the drags carry the
 * held left button. Timing tests wait on the event loop with bounded waits, then drain it with
 * waitUntilIdle before recounting, so a late action cannot slip past the count.
 */
#include "tests/support/EventLoopIdle.h"
#include "tests/support/QtPrinters.h"
#include "views/ColorStripView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// A strip 330 wide and 30 high: the hue range runs from 25 to 305.
constexpr int stripWidth = 330;
constexpr int stripHeight = 30;
// These are the edges of the hue range in widget x coordinates. The margins 0..25 and 305..330 lie
// outside it, and hueOfCursor maps x=165 to (165-25)/280 = 0.5.
constexpr qreal lo = 25;
constexpr qreal hi = 305;

class ColorStripViewTest : public ::testing::Test {
protected:
    ColorStripViewTest() {
        strip.resize(stripWidth, stripHeight);
        // The handler runs inside the emission, on the same thread, so actionHue holds the cursor
        // at the moment of sending and not where later events move it.
        QObject::connect(&strip, &ColorStripView::actionTriggered, [this](ColorStripView* sender) {
            EXPECT_EQ(sender, &strip);
            ++actions;
            actionHue = hueOfCursor();
        });
    }
    // Every event lands at mid-height. A move names no triggering button, while press and release
    // name the left one. The buttons argument gives what is held after the event, which is why
    // release passes NoButton.
    void send(QEvent::Type type, qreal x, Qt::MouseButtons buttons) {
        const QPointF position(x, stripHeight / 2.0);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, position, strip.mapToGlobal(position), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&strip, &event);
    }
    void press(qreal x) { send(QEvent::MouseButtonPress, x, Qt::LeftButton); }
    void drag(qreal x) { send(QEvent::MouseMove, x, Qt::LeftButton); }
    void release(qreal x) { send(QEvent::MouseButtonRelease, x, Qt::NoButton); }
    /// Where the cursor stands along the hue range, 0 to 1.
    std::optional<qreal> hueOfCursor() const {
        // With no selection this returns nullopt rather than a hue. With a selection at x=95 it
        // returns (95-25)/280 = 0.25.
        if (!strip.selectedPoint()) {
            return std::nullopt;
        }
        return (strip.selectedPoint()->x() - lo) / (hi - lo);
    }
    // Renders offscreen into a transparent premultiplied image, so any pixel the strip leaves
    // unpainted keeps alpha 0.
    QImage rendered() {
        QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        strip.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }

    ColorStripView strip;
    int actions = 0;
    std::optional<qreal> actionHue; // where the cursor stood at the latest action
};

// One sample of colorAt. When clear is set, the test expects alpha 0 and skips the hue check.
// Otherwise it expects an opaque, fully saturated, full-value colour with the given hue.
struct HueCase {
    qreal x;
    bool clear;
    float hue; // Qt's hue, 0..1; red is 0
};

TEST_F(ColorStripViewTest, ColourAtEachPlaceOfTheStrip) {
    // lo+140 is the middle of the 280-wide range, giving hue 0.5, and lo+70 is a quarter, giving
    // 0.25. Half a pixel outside either end is already transparent, so the range is closed at
    // exactly lo and hi.
    const HueCase cases[] = {
        {0, true, 0},   {lo - 0.5, true, 0}, {lo, false, 0},        {lo + 140, false, 0.5f},
        {hi, false, 0}, {hi + 0.5, true, 0}, {stripWidth, true, 0}, {lo + 70, false, 0.25f},
    };
    for (const HueCase& c : cases) {
        const QColor color = strip.colorAt(QPointF(c.x, 7));
        if (c.clear) {
            EXPECT_EQ(color.alpha(), 0) << "x = " << c.x;
            continue;
        }
        EXPECT_EQ(color.alphaF(), 1.0f) << "x = " << c.x;
        EXPECT_EQ(color.hsvSaturationF(), 1.0f) << "x = " << c.x;
        EXPECT_EQ(color.valueF(), 1.0f) << "x = " << c.x;
        EXPECT_NEAR(color.hsvHueF(), c.hue, 0.001) << "x = " << c.x;
    }
    // Both ends are red.
    EXPECT_EQ(strip.colorAt({lo, 0}).rgb(), QColor(Qt::red).rgb());
    // hi is fraction 1.0 of the range, which as a Qt hue wraps back to red and so matches lo.
    EXPECT_EQ(strip.colorAt({hi, 0}).rgb(), QColor(Qt::red).rgb());
}

TEST_F(ColorStripViewTest, TheCursorStaysInTheHueRangeAndKeepsItsY) {
    EXPECT_FALSE(strip.selectedPoint());
    // Each pair is a given x and the kept x. Values outside 25..305 clamp to the nearer end and
    // values inside pass through unchanged.
    const std::pair<qreal, qreal> cases[] = {{-40, lo}, {lo, lo}, {100, 100}, {hi, hi}, {1000, hi}};
    for (const auto& [given, kept] : cases) {
        strip.setSelectedPoint(QPointF(given, 9));
        ASSERT_TRUE(strip.selectedPoint());
        EXPECT_EQ(strip.selectedPoint()->x(), kept) << "given " << given;
        EXPECT_EQ(strip.selectedPoint()->y(), 9);
    }
}

TEST_F(ColorStripViewTest, TheCursorSquareIsCentredOnTheClampedXAtBothEnds) {
    // Side = height - 4, two points below the top.
    const std::pair<qreal, qreal> cases[] = {
        {-50, 0}, {0, 0}, {lo, lo}, {200, 200}, {stripWidth, stripWidth}, {stripWidth + 50, stripWidth}};
    // Unlike setSelectedPoint, cursorRectForPoint clamps to the widget width 0..330 and not to the
    // hue range. A square at either end therefore hangs half outside the strip; at x=0 it spans
    // -13..13.
    for (const auto& [given, centre] : cases) {
        const QRectF square = strip.cursorRectForPoint(QPointF(given, 0));
        EXPECT_EQ(square.size(), QSizeF(26, 26)) << "given " << given;
        EXPECT_EQ(square.top(), 2) << "given " << given;
        EXPECT_EQ(square.center().x(), centre) << "given " << given;
    }
}

TEST_F(ColorStripViewTest, MovingTheCursorRedrawsOnlyTheOldAndTheNewCursor) {
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    strip.setSelectedPoint({60, 0});
    QApplication::processEvents();

    // Collects the region of each paint event and returns false, so the widget still receives and
    // handles the paint.
    struct PaintRecorder : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } recorder;
    strip.installEventFilter(&recorder);
    strip.setSelectedPoint({250, 0});
    // Waits for the first paint after the move. A repaint of the whole widget here would make
    // painted larger than the expected region.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.painted.isEmpty(); }, 2000));
    strip.removeEventFilter(&recorder);

    // Each dirty area is the cursor square grown by 10 on every side and then clipped to the
    // widget. At x=60 the square is 47..73 by 2..28, and the grown area is 37..83 by -8..38 before
    // clipping.
    const QRect oldArea = strip.cursorRectForPoint({60, 0}).adjusted(-10, -10, 10, 10).toAlignedRect();
    const QRect newArea = strip.cursorRectForPoint({250, 0}).adjusted(-10, -10, 10, 10).toAlignedRect();
    const QRegion expected = (QRegion(oldArea) + QRegion(newArea)) & QRegion(strip.rect());
    EXPECT_EQ(recorder.painted, expected);
    // x=150 lies in the gap between the old area, which ends at 83, and the new one, which starts
    // at 250-13-10 = 227. So the strip between the two cursors was not repainted.
    EXPECT_FALSE(recorder.painted.contains(QPoint(150, 15)));
}

TEST_F(ColorStripViewTest, AHeldButtonKeepsSendingEveryTenMilliseconds) {
    press(100);
    EXPECT_EQ(actions, 0) << "a press alone sends nothing";
    drag(120);
    EXPECT_EQ(actions, 0) << "the drag event itself sends nothing";
    // The press only places the cursor, and the first drag starts the repeating timer whose ticks
    // emit the action.
    EXPECT_TRUE(strip.isActionTimerActive());
    // Held still: the action keeps coming (at most one per 10 ms).
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return actions >= 4; }, 2000));
    EXPECT_GE(clock.elapsed(), 30);
    // This is the upper bound on the rate. After 40 ms it allows at most 40/10+1 = 5 actions.
    EXPECT_LE(actions, clock.elapsed() / 10 + 1);
    EXPECT_EQ(strip.selectedPoint()->x(), 120);

    const int beforeRelease = actions;
    release(130);
    EXPECT_EQ(actions, beforeRelease + 1) << "the release sends exactly one more";
    EXPECT_FALSE(strip.isActionTimerActive());
    // Draining pending events shows that no timer tick that was already queued emits after the
    // release.
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(actions, beforeRelease + 1);
    EXPECT_EQ(strip.selectedPoint()->x(), 130);
}

TEST_F(ColorStripViewTest, AFastDragSendsNothingUntilItPauses) {
    press(lo);
    // Movements that follow each other without a pause hold the action back.
    for (int x = 30; x <= 300; x += 5) {
        drag(x);
    }
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(strip.selectedPoint()->x(), 300);
    // The pause lets it go.
    EXPECT_TRUE(QTest::qWaitFor([&] { return actions >= 1; }, 2000));
    release(300);
    EXPECT_FALSE(strip.isActionTimerActive());
}

TEST_F(ColorStripViewTest, AClickWithoutDragPlacesTheCursorAndSendsOnce) {
    press(200);
    release(200);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(strip.selectedPoint()->x(), 200);
    // No action is on its way.
    EXPECT_FALSE(strip.isActionTimerActive());
    EXPECT_FALSE(strip.isKeyActionPending());
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(actions, 1);
}

// Without a held button, a move neither creates a selection nor starts the timer.
TEST_F(ColorStripViewTest, MovingWithoutAButtonDoesNothing) {
    send(QEvent::MouseMove, 150, Qt::NoButton);
    EXPECT_FALSE(strip.selectedPoint());
    EXPECT_FALSE(strip.isActionTimerActive());
}

// startHue is the cursor's fraction of the range before the key, and hue is the expected fraction
// after it.
struct KeyCase {
    std::optional<qreal> startHue; // none: no cursor yet
    Qt::Key key;
    qreal hue;
};

TEST_F(ColorStripViewTest, KeysMoveTheCursorInStepsOfHueAndToTheEnds) {
    // Arrow keys step 0.01 of the range, page keys step 0.1, and Home and End jump to 0 and 1.
    // Steps clamp at the ends, so 0.995 plus 0.01 stops at 1.0. Without a cursor, stepping starts
    // from 0, so Right gives 0.01 and PageUp gives 0.1.
    const KeyCase cases[] = {
        {0.5, Qt::Key_Left, 0.49},           {0.5, Qt::Key_Right, 0.51},        {0.5, Qt::Key_PageDown, 0.4},
        {0.5, Qt::Key_PageUp, 0.6},          {0.5, Qt::Key_Home, 0.0},          {0.5, Qt::Key_End, 1.0},
        {0.995, Qt::Key_Right, 1.0},         {0.05, Qt::Key_PageDown, 0.0},     {0.95, Qt::Key_PageUp, 1.0},
        {std::nullopt, Qt::Key_Right, 0.01}, {std::nullopt, Qt::Key_Left, 0.0}, {std::nullopt, Qt::Key_PageUp, 0.1},
        {std::nullopt, Qt::Key_End, 1.0},
    };
    for (const KeyCase& c : cases) {
        // Each case gets a fresh strip, so a cursor left by one case cannot seed the next.
        ColorStripView keyed;
        keyed.resize(stripWidth, stripHeight);
        // Without a cursor, the key creates one at mid-height, 15. With a cursor, its y of 7 must
        // survive the key.
        const qreal y = c.startHue ? 7 : stripHeight / 2.0;
        if (c.startHue) {
            keyed.setSelectedPoint({lo + *c.startHue * (hi - lo), y});
        }
        QTest::keyClick(&keyed, c.key);
        ASSERT_TRUE(keyed.selectedPoint()) << "key " << c.key;
        EXPECT_NEAR((keyed.selectedPoint()->x() - lo) / (hi - lo), c.hue, 1e-9)
            << "from " << c.startHue.value_or(-1) << " key " << c.key;
        EXPECT_EQ(keyed.selectedPoint()->y(), y);
    }
}

TEST_F(ColorStripViewTest, KeysSendTheActionOncePerPeriodFromWhereTheCursorEnded) {
    EXPECT_EQ(strip.focusPolicy(), Qt::StrongFocus) << "Tab reaches the strip";
    strip.setSelectedPoint({lo + 0.5 * (hi - lo), 7});
    // A held key repeats faster than the period: the presses move the cursor, one action follows.
    for (int press = 0; press < 5; ++press) {
        QTest::keyClick(&strip, Qt::Key_Right);
    }
    EXPECT_EQ(actions, 0) << "sent once the period has passed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions >= 1; }, 2000));
    // Nothing may remain pending after the one emission, so the five presses collapse into a
    // single action.
    EXPECT_FALSE(strip.isKeyActionPending()) << "a second action is on its way";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(actions, 1);
    ASSERT_TRUE(actionHue);
    // Five Right steps from 0.5 end at 0.55, and the action reports that final position rather
    // than an intermediate one.
    EXPECT_NEAR(*actionHue, 0.55, 1e-9);

    // Another key after the period sends again; keys the strip does not use send nothing.
    QTest::keyClick(&strip, Qt::Key_Home);
    // The letter and Up leave the cursor alone, so only the move made by Home reaches the action,
    // which reports hue 0.
    QTest::keyClick(&strip, Qt::Key_A);
    QTest::keyClick(&strip, Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions >= 2; }, 2000));
    EXPECT_FALSE(strip.isKeyActionPending()) << "a third action is on its way";
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(*actionHue, 0.0);
}

TEST_F(ColorStripViewTest, TheFocusedStripShowsALightRingAroundIt) {
    strip.show();
    strip.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&strip));
    strip.clearFocus();
    // This point is one pixel below the top edge, at the middle of the range (hue 0.5), where the
    // plain hue has a zero red channel.
    const QPoint onTheEdge(int(lo + 140), 1);
    const QRgb hue = strip.colorAt(QPointF(onTheEdge)).rgb();
    EXPECT_EQ(rendered().pixel(onTheEdge), hue) << "no ring without the focus";

    strip.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(strip.hasFocus());
    const QColor ring = rendered().pixelColor(onTheEdge);
    // Cyan under a light ring: the red channel rises from nothing.
    EXPECT_EQ(qRed(hue), 0);
    EXPECT_GT(ring.red(), 150);
    // Mid-height keeps the plain hue, so the ring covers only the edge.
    EXPECT_EQ(rendered().pixel(int(lo + 140), stripHeight / 2), hue) << "the inside keeps its hue";

    strip.clearFocus();
    EXPECT_EQ(rendered().pixel(onTheEdge), hue);
}

TEST_F(ColorStripViewTest, PaintsHuesInTheRangeAndNothingAtTheEnds) {
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    strip.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // x=5 and x=325 lie in the margins outside 25..305, which stay transparent.
    EXPECT_EQ(qAlpha(image.pixel(5, 15)), 0) << "left end";
    EXPECT_EQ(qAlpha(image.pixel(stripWidth - 5, 15)), 0) << "right end";
    EXPECT_EQ(image.pixelColor(int(lo + 140), 15).rgb(), strip.colorAt({lo + 140, 0}).rgb());

    // The cursor: the hue inside, a white ring at its edge.
    strip.setSelectedPoint({lo + 70, 0});
    image.fill(Qt::transparent);
    strip.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    const QRectF square = strip.cursorRectForPoint({lo + 70, 0});
    const QColor centre = image.pixelColor(square.center().toPoint());
    EXPECT_EQ(centre.rgb(), strip.colorAt({lo + 70, 0}).rgb());
    // One pixel below the top of the cursor square lies on its ring. A channel sum above 2.8 out
    // of 3.0 means nearly white.
    const QColor ring = image.pixelColor(QPoint(int(square.center().x()), int(square.top()) + 1));
    EXPECT_GT(ring.redF() + ring.greenF() + ring.blueF(), 2.8f) << "white ring";
}

} // namespace
