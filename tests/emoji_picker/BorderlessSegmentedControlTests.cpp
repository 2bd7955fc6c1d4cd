/*
 * Checks how the borderless segmented control places and paints its images. A table test traces
 * the static image-fitting rule. The TabPaintingTest fixture fills a 240 × 30 bar with the
 * keyboard's tab icons, renders it into a transparent image with paint, and reads each segment's
 * glyph colour with inkOf, so the colour tests compare averages rather than single pixels. Each
 * test gets a freshly built bar, so selection, palette or enabled state set in one test never
 * reaches another. A last test checks that drawAsTemplate hands the painter back in the state it
 * received it.
 */
#include "emoji_picker/DrawAsTemplate.h"
#include "emoji_picker/PIEmojiKeyboardView.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace {

// One fitting case: the image's natural size, the segment frame it must fit, and the whole-pixel
// rectangle expected back.
struct FitCase {
    const char* name;
    QSizeF image;
    QRectF frame;
    QRectF expected;
};

TEST(BorderlessSegmentedCell, FitsCentresAndLowersTheImageByOnePoint) {
    // Traced for the first case: 24 × 24 scales to 27 × 27 and is centred at x = (60 − 27) / 2 =
    // 16.5, then lowered to y = 1. Widening 16.5…43.5 outwards to whole pixels gives x = 16 and
    // width 28.
    const FitCase cases[] = {
        // A square icon in a wide segment: as high as the segment, centred across.
        {"square in wide", {24, 24}, {0, 0, 60, 27}, {16, 1, 28, 27}},
        // A wide icon in a narrow segment: as wide as the segment, centred top to bottom.
        {"wide in narrow", {40, 20}, {10, 0, 20, 27}, {10, 9, 20, 11}},
        {"same shape", {20, 10}, {0, 0, 40, 20}, {0, 1, 40, 20}},
        // Made whole: fractions grow outwards.
        {"fractional", {24, 24}, {33.3, 0, 33.3, 27}, {36, 1, 28, 27}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(RPBorderlessSegmentedCell::imageRect(c.image, c.frame), c.expected) << c.name;
    }
}

/// The keyboard's six tabs in a bar 240 × 30, painted into an image.
class TabPaintingTest : public ::testing::Test {
protected:
    // The segment count is taken from the icon list, so the bar has exactly one segment per icon
    // and setImage never gets an index past the end.
    TabPaintingTest() {
        bar.resize(240, 30);
        const QList<QIcon> images = PIEmojiKeyboardView::imagesForSelectedSegments();
        bar.setSegmentCount(int(images.size()));
        for (int i = 0; i < images.size(); ++i) {
            bar.setImage(images.at(i), i);
        }
    }
    QImage paint(qreal ratio = 1.0) {
        // The image is ratio times the bar's size in device pixels, while setDevicePixelRatio lets
        // the bar keep painting in its 240 × 30 logical coordinates; at ratio 2 that is 480 × 60
        // pixels.
        QImage image((QSizeF(bar.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Starting transparent makes every pixel the bar leaves alone read as alpha 0, which inkOf
        // skips.
        image.fill(Qt::transparent);
        // Empty render flags leave out the window background, so only what the bar paints itself
        // lands in the image.
        bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
    // The colour of the segment's glyph: the average of its most opaque pixels.
    struct Ink {
        double red = 0, green = 0, blue = 0, alpha = 0;
        int pixels = 0;
    };
    // Two passes over the frame's device pixels: the first finds the highest alpha, and the second
    // averages the colour of the pixels within 2 of it, so anti-aliased edges do not dilute the
    // glyph's colour. With nothing painted, the averages stay 0 and pixels is 0.
    static Ink inkOf(const QImage& image, const QRectF& frame, qreal ratio = 1.0) {
        Ink ink;
        // The frame is in logical points; scaling it by ratio gives the matching pixel rectangle
        // in an image made by paint(ratio).
        const QRect pixels((frame.topLeft() * ratio).toPoint(), (frame.size() * ratio).toSize());
        int maxAlpha = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                maxAlpha = std::max(maxAlpha, qAlpha(image.pixel(x, y)));
            }
        }
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor color = image.pixelColor(x, y);
                // The alpha() > 0 test matters when maxAlpha is 2 or less: maxAlpha − 2 is then 0
                // or below, and without it every transparent pixel would be counted.
                if (color.alpha() > 0 && color.alpha() >= maxAlpha - 2) {
                    ink.red += color.redF();
                    ink.green += color.greenF();
                    ink.blue += color.blueF();
                    ink.alpha += color.alphaF();
                    ++ink.pixels;
                }
            }
        }
        if (ink.pixels > 0) {
            ink.red /= ink.pixels;
            ink.green /= ink.pixels;
            ink.blue /= ink.pixels;
            ink.alpha /= ink.pixels;
        }
        return ink;
    }

    RPBorderlessSegmentedControl bar;
};

TEST_F(TabPaintingTest, TheSelectedTabIsBlueAndTheOthersGrey) {
    // The first, a middle and the last segment, so the check is not tied to one position.
    for (int selected : {0, 3, 5}) {
        bar.setSelectedSegment(selected);
        const QImage image = paint();
        for (int i = 0; i < bar.segmentCount(); ++i) {
            const Ink ink = inkOf(image, bar.frameForSegment(i));
            // ASSERT stops the test here, because the colour checks below mean nothing for a
            // segment with 10 or fewer glyph pixels.
            ASSERT_GT(ink.pixels, 10) << "segment " << i << " draws its glyph";
            EXPECT_NEAR(ink.alpha, 1.0, 0.02) << i;
            if (i == selected) {
                EXPECT_GT(ink.blue, ink.red + 0.4) << i;
                EXPECT_GT(ink.blue, ink.green + 0.2) << i;
            } else {
                // Unselected glyphs are neutral, with red, green and blue within 0.02 of each
                // other, and mid-dark, between 0.2 and 0.5.
                EXPECT_NEAR(ink.red, ink.green, 0.02) << i;
                EXPECT_NEAR(ink.green, ink.blue, 0.02) << i;
                EXPECT_GT(ink.red, 0.2) << i;
                EXPECT_LT(ink.red, 0.5) << i;
            }
        }
    }
}

TEST_F(TabPaintingTest, OnADarkPaletteTheUnselectedGlyphsAreLight) {
    // As a dark desktop theme sets it: light text on a dark grey window.
    QPalette dark = bar.palette();
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    bar.setPalette(dark);
    bar.setSelectedSegment(0);
    const QImage image = paint();
    // The window's lightness is the yardstick the unselected glyphs must clear by 0.3.
    const double window = dark.color(QPalette::Window).lightnessF();
    // The loop starts at segment 1 because segment 0 is the selected one, checked on its own
    // below.
    for (int i = 1; i < bar.segmentCount(); ++i) {
        const Ink ink = inkOf(image, bar.frameForSegment(i));
        ASSERT_GT(ink.pixels, 10) << i;
        EXPECT_NEAR(ink.red, ink.blue, 0.03) << "grey, " << i;
        // Well apart from the window behind it, on the light side.
        EXPECT_GT(ink.red, window + 0.3) << i;
    }
    const Ink selected = inkOf(image, bar.frameForSegment(0));
    EXPECT_GT(selected.blue, selected.red + 0.4) << "the selected tab stays blue";
}

TEST_F(TabPaintingTest, ADisabledBarLetsTheEmbossShowThroughItsHalfTransparentFill) {
    bar.setSelectedSegment(1);
    const QImage enabled = paint();
    bar.setEnabled(false);
    const QImage disabled = paint();
    // Segment 1 is blue, segment 0 grey; at half opacity the dark emboss under the fill shows.
    const Ink blueOn = inkOf(enabled, bar.frameForSegment(1));
    const Ink blueOff = inkOf(disabled, bar.frameForSegment(1));
    // Once disabled, both glyphs must lose colour strength and opacity while keeping their hue.
    EXPECT_LT(blueOff.blue, blueOn.blue - 0.08);
    EXPECT_LT(blueOff.alpha, blueOn.alpha - 0.04);
    EXPECT_GT(blueOff.blue, blueOff.red + 0.2) << "still blue";
    const Ink greyOn = inkOf(enabled, bar.frameForSegment(0));
    const Ink greyOff = inkOf(disabled, bar.frameForSegment(0));
    EXPECT_LT(greyOff.red, greyOn.red - 0.015);
    EXPECT_LT(greyOff.alpha, greyOn.alpha - 0.04);
    EXPECT_NEAR(greyOff.red, greyOff.blue, 0.02) << "still grey";
}

TEST_F(TabPaintingTest, ASegmentWithoutImageStaysEmptyWhileTheOthersDraw) {
    bar.setImage(QIcon(), 2);
    bar.setSelectedSegment(2);
    const QImage image = paint();
    // Segment 2 is selected on purpose: even in the selected state it paints nothing without an
    // image, while its neighbours still draw.
    EXPECT_EQ(inkOf(image, bar.frameForSegment(2)).pixels, 0);
    EXPECT_GT(inkOf(image, bar.frameForSegment(1)).pixels, 10);
    EXPECT_GT(inkOf(image, bar.frameForSegment(3)).pixels, 10);
}

TEST_F(TabPaintingTest, AtScaleTwoTheGlyphHasTwiceTheDetail) {
    bar.setSelectedSegment(0);
    // The glyph's edge at scale 2: half-covered pixels only along a thin rim, as crisp as at
    // scale 1 (a glyph drawn at scale 1 and scaled up would have rims twice as wide).
    const auto rimShare = [&](qreal ratio) {
        const QImage image = paint(ratio);
        const QRectF frame = bar.frameForSegment(1);
        const QRect pixels((frame.topLeft() * ratio).toPoint(), (frame.size() * ratio).toSize());
        int partial = 0;
        int opaque = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                // Alpha between 20 and 235 counts as rim and 235 or more as solid; pixels of 20 or
                // less count as neither.
                partial += alpha > 20 && alpha < 235;
                opaque += alpha >= 235;
            }
        }
        // Partial pixels per opaque pixel, with max(opaque, 1) to avoid dividing by zero. At scale
        // 2 a glyph's area grows four times but its rim only twice, so the share should roughly
        // halve; an upscaled scale-1 glyph would keep it and fail the 0.75 bound.
        return double(partial) / std::max(opaque, 1);
    };
    EXPECT_LT(rimShare(2.0), rimShare(1.0) * 0.75);
}

TEST(DrawAsTemplate, LeavesThePaintersStateAsItFoundIt) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Opacity, composition mode and clip all differ from a painter's defaults, so a reset to
    // defaults would be caught as well as leftover changes.
    painter.setOpacity(0.7);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setClipRect(0, 0, 30, 30);
    drawAsTemplate(painter, PIEmojiKeyboardView::imagesForSelectedSegments().at(1), QRectF(4, 4, 24, 24), nullptr, true,
                   true);
    EXPECT_DOUBLE_EQ(painter.opacity(), 0.7);
    EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Plus);
    EXPECT_EQ(painter.clipBoundingRect(), QRectF(0, 0, 30, 30));
}

} // namespace
