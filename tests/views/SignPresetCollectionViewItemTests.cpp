#include "AttributedLabel.h"
#include "LayerView.h"
#include "QtPrinters.h"
#include "SignPresetCollectionViewItem.h"
#include "UiTestEnvironment.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Two thirds white.
const QColor lightGrey = QColor(0xAA, 0xAA, 0xAA);
const QColor white = QColor(Qt::white);

struct BorderCase {
    const char* name;
    QColor color;
    bool isOn;
    QColor circleBorder;
    bool ringShown;
    QColor ringBorder; // checked only when the ring is shown
};

void PrintTo(const BorderCase& c, std::ostream* out) {
    *out << c.name;
}

class TileBorderTest : public ::testing::TestWithParam<BorderCase> {};

TEST_P(TileBorderTest, BordersAndRingFollowColourAndLitState) {
    const BorderCase& c = GetParam();
    SignPresetCollectionViewItem tile;
    tile.setOn(c.isOn);
    tile.setPreset(makePreset(QStringLiteral("Tile"), c.color));

    const Layer* circle = tile.circleView()->layer();
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->backgroundColor(), c.color);
    EXPECT_EQ(circle->borderColor(), c.circleBorder);
    EXPECT_EQ(circle->borderWidth(), 2);
    EXPECT_EQ(circle->cornerRadius(), tile.circleView()->width() * 0.5);

    EXPECT_EQ(!tile.selectionCircleView()->isHidden(), c.ringShown);
    if (c.ringShown) {
        const Layer* ring = tile.selectionCircleView()->layer();
        EXPECT_EQ(ring->borderColor(), c.ringBorder);
        EXPECT_EQ(ring->borderWidth(), 2);
        EXPECT_EQ(ring->cornerRadius(), tile.selectionCircleView()->width() * 0.5);
        EXPECT_EQ(ring->backgroundColor().alpha(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, TileBorderTest,
    ::testing::Values(BorderCase{"whiteUnlit", QColor(255, 255, 255), false, lightGrey, false, {}},
                      BorderCase{"whiteLit", QColor(255, 255, 255), true, lightGrey, true, lightGrey},
                      BorderCase{"almostWhiteLit", QColor(255, 255, 254), true, white, true, white},
                      BorderCase{"almostWhiteUnlit", QColor(255, 255, 254), false, white, false, {}},
                      BorderCase{"greenLit", QColor(25, 255, 0), true, white, true, white},
                      BorderCase{"blackUnlit", QColor(0, 0, 0), false, white, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LabelCase {
    const char* name;
    QString emoji;
    bool symbolaInstalled;
    QString expectedText;
    int symbolaLength; // 0: the whole text keeps the label's own font
};

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class TileLabelTest : public ::testing::TestWithParam<LabelCase> {
protected:
    void TearDown() override { SignPresetCollectionViewItem::setFontAvailabilityForTesting({}); }
};

TEST_P(TileLabelTest, LabelIsEmojiSpaceNameWithSymbolaOnTheFirstTwoUnits) {
    const LabelCase& c = GetParam();
    SignPresetCollectionViewItem::setFontAvailabilityForTesting(
        [installed = c.symbolaInstalled](const QString& family) { return installed && family == "Symbola"; });
    SignPresetCollectionViewItem tile;
    tile.setPreset(makePreset(QStringLiteral("Focus"), QColor(0, 0, 255), c.emoji));

    const AttributedString text = tile.statusLabel()->attributedStringValue();
    EXPECT_EQ(text.string, c.expectedText);
    EXPECT_EQ(text.alignment, Qt::AlignHCenter);
    const QString ownFamily = tile.statusLabel()->font().family();
    for (int position = 0; position < text.string.size(); ++position) {
        const QString expected = position < c.symbolaLength ? QStringLiteral("Symbola") : ownFamily;
        EXPECT_EQ(tile.statusLabel()->fontAt(position).family(), expected) << "at " << position;
    }
    if (c.symbolaLength > 0) {
        EXPECT_EQ(tile.statusLabel()->fontAt(0).pointSize(), 14);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, TileLabelTest,
    ::testing::Values(
        // One emoji outside the basic plane: two code units, the emoji alone in Symbola.
        LabelCase{"surrogatePair", QStringLiteral("\U0001F3A7"), true, QStringLiteral("\U0001F3A7 Focus"), 2},
        // One code unit: the emoji and the space.
        LabelCase{"singleUnit", QStringLiteral("\u2605"), true, QStringLiteral("\u2605 Focus"), 2},
        // A longer sequence: only its first two code units.
        LabelCase{"sequence", QStringLiteral("\U0001F469\u200D\U0001F4BB"), true,
                  QStringLiteral("\U0001F469\u200D\U0001F4BB Focus"), 2},
        LabelCase{"emptyEmoji", QString(), true, QStringLiteral(" Focus"), 0},
        LabelCase{"symbolaMissing", QStringLiteral("\U0001F3A7"), false, QStringLiteral("\U0001F3A7 Focus"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileTest, WithoutPresetOnlyTheCircleFillIsCleared) {
    SignPresetCollectionViewItem tile;
    tile.setOn(true);
    tile.setPreset(makePreset(QStringLiteral("Lit"), QColor(255, 0, 0), QStringLiteral("\U0001F3A7")));
    const AttributedString labelBefore = tile.statusLabel()->attributedStringValue();

    tile.setPreset(nullptr);

    EXPECT_EQ(tile.circleView()->layer()->backgroundColor().alpha(), 0);
    EXPECT_EQ(tile.circleView()->layer()->borderColor(), white);
    EXPECT_FALSE(tile.selectionCircleView()->isHidden());
    EXPECT_EQ(tile.statusLabel()->stringValue(), labelBefore.string);
}

TEST(TileTest, LitStateShowsOnlyAfterRedraw) {
    SignPresetCollectionViewItem tile;
    tile.setPreset(makePreset(QStringLiteral("A")));
    tile.setOn(true);
    EXPECT_TRUE(tile.selectionCircleView()->isHidden());
    tile.updateViews();
    EXPECT_FALSE(tile.selectionCircleView()->isHidden());
    tile.setOn(false);
    EXPECT_FALSE(tile.selectionCircleView()->isHidden());
    tile.updateViews();
    EXPECT_TRUE(tile.selectionCircleView()->isHidden());
}

TEST(TileTest, DrawsARoundDiscInThePresetColourInsideAWhiteRing) {
    SignPresetCollectionViewItem tile;
    QPalette palette = tile.palette();
    palette.setColor(QPalette::Window, Qt::black);
    tile.setPalette(palette);
    tile.setAutoFillBackground(true);
    tile.setOn(true);
    tile.setPreset(makePreset(QStringLiteral("Red"), QColor(255, 0, 0)));
    tile.resize(SignPresetCollectionViewItem::itemSize);

    const QImage image = tile.grab().toImage();
    const QRect circle = tile.circleView()->geometry();
    const QRect ring = tile.selectionCircleView()->geometry();
    EXPECT_EQ(image.pixelColor(circle.center()), QColor(255, 0, 0));
    // A disc, not a square: the corner of its square stays background.
    EXPECT_EQ(image.pixelColor(circle.topLeft() + QPoint(2, 2)), QColor(Qt::black));
    // The circle's own border is white, and so is the ring at the top of its square.
    EXPECT_EQ(image.pixelColor(circle.center().x(), circle.top() + 1), white);
    EXPECT_EQ(image.pixelColor(ring.center().x(), ring.top() + 1), white);
    // Between the ring and the circle there is background.
    EXPECT_EQ(image.pixelColor(ring.center().x(), (ring.top() + circle.top()) / 2 + 1), QColor(Qt::black));
}

} // namespace
