#include "AttributedLabel.h"
#include "LayerView.h"
#include "QtPrinters.h"
#include "SignPresetCollectionViewItem.h"
#include "UiTestEnvironment.h"

#include <QImage>
#include <QPainter>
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

const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7"); // two regional indicators
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"); // joined by ZWJ
const QString keycap = QStringLiteral("1\uFE0F\u20E3");

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class TileLabelTest : public ::testing::TestWithParam<LabelCase> {
protected:
    void TearDown() override { SignPresetCollectionViewItem::setFontAvailabilityForTesting({}); }
};

TEST_P(TileLabelTest, LabelIsEmojiSpaceNameWithSymbolaOnTheWholeFirstCharacter) {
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
        LabelCase{"plain", QStringLiteral("\U0001F3A7"), true, QStringLiteral("\U0001F3A7 Focus"), 2},
        // One code unit: the emoji alone, not the space after it.
        LabelCase{"singleUnit", QStringLiteral("\u2605"), true, QStringLiteral("\u2605 Focus"), 1},
        // Sequences that draw as one character keep one font throughout, so they are not split.
        LabelCase{"flag", flag, true, flag + QStringLiteral(" Focus"), 4},
        LabelCase{"family", family, true, family + QStringLiteral(" Focus"), 11},
        LabelCase{"keycap", keycap, true, keycap + QStringLiteral(" Focus"), 3},
        LabelCase{"technologist", QStringLiteral("\U0001F469\u200D\U0001F4BB"), true,
                  QStringLiteral("\U0001F469\u200D\U0001F4BB Focus"), 5},
        // Two emoji: the font covers the first only.
        LabelCase{"twoEmoji", QStringLiteral("\U0001F3A7\U0001F3B5"), true,
                  QStringLiteral("\U0001F3A7\U0001F3B5 Focus"), 2},
        LabelCase{"emptyEmoji", QString(), true, QStringLiteral(" Focus"), 0},
        LabelCase{"symbolaMissing", QStringLiteral("\U0001F3A7"), false, QStringLiteral("\U0001F3A7 Focus"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct ElisionCase {
    const char* name;
    QString presetName;
    int lines;
    bool cut; // the last line ends in "…" and the rest of the name is left out
};

void PrintTo(const ElisionCase& c, std::ostream* out) {
    *out << c.name;
}

class TileElisionTest : public ::testing::TestWithParam<ElisionCase> {};

TEST_P(TileElisionTest, LabelShowsAtMostTwoLinesAndEndsInAnEllipsisWhenCut) {
    const ElisionCase& c = GetParam();
    SignPresetCollectionViewItem tile;
    tile.setPreset(makePreset(c.presetName, QColor(0, 0, 255)));
    const auto layout = tile.statusLabel()->textLayout();
    ASSERT_EQ(layout->lineCount(), c.lines);
    QString shown;
    for (int line = 0; line < layout->lineCount(); ++line) {
        shown += layout->lineText(line);
    }
    const QString ellipsis = QStringLiteral("\u2026");
    EXPECT_EQ(shown.endsWith(ellipsis), c.cut) << shown.toStdString();
    if (c.cut) {
        shown.chop(1);
        EXPECT_TRUE((QStringLiteral(" ") + c.presetName).startsWith(shown)) << shown.toStdString();
        EXPECT_LT(shown.size(), c.presetName.size() + 1);
    } else {
        EXPECT_EQ(shown, QStringLiteral(" ") + c.presetName);
    }
    // What is shown fits the tile.
    EXPECT_LE(tile.statusLabel()->y() + layout->height(), SignPresetCollectionViewItem::itemSize.height());
}

INSTANTIATE_TEST_SUITE_P(Tiles, TileElisionTest,
                         ::testing::Values(ElisionCase{"oneLine", "Lunch", 1, false},
                                           ElisionCase{"twoLines", "Back in five minutes", 2, false},
                                           ElisionCase{"cutAfterTwoLines", "Out of the office until Monday morning", 2,
                                                       true},
                                           ElisionCase{"oneLongWord", "Supercalifragilisticexpialidocious", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class TileAlignmentTest : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { SignPresetCollectionViewItem::setFontAvailabilityForTesting({}); }
};

TEST_P(TileAlignmentTest, LabelsLineUpWithOrWithoutEmoji) {
    SignPresetCollectionViewItem::setFontAvailabilityForTesting(
        [installed = GetParam()](const QString& family) { return installed && family == "Symbola"; });
    std::vector<qreal> firstBaselines;
    std::vector<qreal> secondBaselines;
    for (const QString& emoji : {QString(), QStringLiteral("\U0001F3A7"), flag, QStringLiteral("\u2605")}) {
        SignPresetCollectionViewItem tile;
        tile.setPreset(makePreset(QStringLiteral("Deep work in progress"), QColor(0, 0, 255), emoji));
        const auto layout = tile.statusLabel()->textLayout();
        ASSERT_EQ(layout->lineCount(), 2);
        firstBaselines.push_back(layout->baseline(0));
        secondBaselines.push_back(layout->baseline(1));
    }
    for (size_t index = 1; index < firstBaselines.size(); ++index) {
        EXPECT_EQ(firstBaselines[index], firstBaselines.front()) << "label " << index;
        EXPECT_EQ(secondBaselines[index], secondBaselines.front()) << "label " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, TileAlignmentTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "withSymbola" : "withoutSymbola"; });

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

    // A view that paints its tiles draws the same tile from the same state.
    QImage painted(tile.size(), QImage::Format_RGB32);
    painted.fill(Qt::black);
    {
        QPainter painter(&painted);
        tile.paint(painter, tile.rect(), tile.palette().color(QPalette::WindowText));
    }
    for (const QPoint& point :
         {circle.center(), circle.topLeft() + QPoint(2, 2), QPoint(circle.center().x(), circle.top() + 1),
          QPoint(ring.center().x(), ring.top() + 1)}) {
        EXPECT_EQ(painted.pixelColor(point), image.pixelColor(point)) << point.x() << "," << point.y();
    }
}

} // namespace
