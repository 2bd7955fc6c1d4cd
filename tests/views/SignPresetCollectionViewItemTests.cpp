/*
 * Tests the preset tile widget: the colours, widths and radii of its circle and ring layers, the
 * attributed label it builds from a preset's emoji and name, and the label's wrapping and elision.
 * It also tests the label layout the tile keeps between paints. Tests that check the ring call
 * setOn before setPreset, because a change of lit state shows only once the views are redrawn.
 * Label tests install a static font-availability stub, and their TearDown resets it to an empty
 * function so later tests do not inherit it.
 */
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "views/AttributedLabel.h"
#include "views/LayerView.h"
#include "views/SignPresetCollectionViewItem.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Two thirds white.
const QColor lightGrey = QColor(0xAA, 0xAA, 0xAA);
const QColor white = QColor(Qt::white);

// One tile state: the preset colour and lit state go in, and the expected circle border, whether
// the ring shows and its border come out.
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
    // A corner radius of half the width makes the square layer draw as a circle.
    EXPECT_EQ(circle->cornerRadius(), tile.circleView()->width() * 0.5);

    EXPECT_EQ(!tile.selectionCircleView()->isHidden(), c.ringShown);
    if (c.ringShown) {
        const Layer* ring = tile.selectionCircleView()->layer();
        EXPECT_EQ(ring->borderColor(), c.ringBorder);
        EXPECT_EQ(ring->borderWidth(), 2);
        EXPECT_EQ(ring->cornerRadius(), tile.selectionCircleView()->width() * 0.5);
        // The ring has a transparent fill, so the disc shows through it.
        EXPECT_EQ(ring->backgroundColor().alpha(), 0);
    }
}

// Only pure white gets the light grey border, while 255,255,254 already gets white. So the choice
// is exact equality with white, not a brightness threshold. The ring shows only when the tile is
// lit.
INSTANTIATE_TEST_SUITE_P(
    Tiles, TileBorderTest,
    ::testing::Values(BorderCase{"whiteUnlit", QColor(255, 255, 255), false, lightGrey, false, {}},
                      BorderCase{"whiteLit", QColor(255, 255, 255), true, lightGrey, true, lightGrey},
                      BorderCase{"almostWhiteLit", QColor(255, 255, 254), true, white, true, white},
                      BorderCase{"almostWhiteUnlit", QColor(255, 255, 254), false, white, false, {}},
                      BorderCase{"greenLit", QColor(25, 255, 0), true, white, true, white},
                      BorderCase{"blackUnlit", QColor(0, 0, 0), false, white, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// symbolaLength counts the UTF-16 code units, from the start of the label, that must use the
// stubbed family. When it is 0, every position keeps the label's own font.
struct LabelCase {
    const char* name;
    QString emoji;
    bool symbolaInstalled;
    QString expectedText;
    int symbolaLength; // 0: the whole text keeps the label's own font
};

// Two surrogate pairs make four code units.
const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7"); // two regional indicators
// Four surrogate pairs and three joiners make 11 code units.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"); // joined by ZWJ
// A digit followed by two combining marks makes three code units.
const QString keycap = QStringLiteral("1\uFE0F\u20E3");

void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class TileLabelTest : public ::testing::TestWithParam<LabelCase> {
protected:
    // Resets the static stub so tests outside this suite get the normal availability check.
    void TearDown() override { SignPresetCollectionViewItem::setFontAvailabilityForTesting({}); }
};

TEST_P(TileLabelTest, LabelIsEmojiSpaceNameWithSymbolaOnTheWholeFirstCharacter) {
    const LabelCase& c = GetParam();
    // The stub reports only the one family, and only when the case marks it installed.
    SignPresetCollectionViewItem::setFontAvailabilityForTesting(
        [installed = c.symbolaInstalled](const QString& family) { return installed && family == "Symbola"; });
    SignPresetCollectionViewItem tile;
    tile.setPreset(makePreset(QStringLiteral("Focus"), QColor(0, 0, 255), c.emoji));

    const AttributedString text = tile.statusLabel()->attributedStringValue();
    EXPECT_EQ(text.string, c.expectedText);
    EXPECT_EQ(text.alignment, Qt::AlignHCenter);
    const QString ownFamily = tile.statusLabel()->font().family();
    // Checks the font at every code unit, so splitting a sequence, or letting the font leak onto
    // the space, fails at that position.
    for (int position = 0; position < text.string.size(); ++position) {
        const QString expected = position < c.symbolaLength ? QStringLiteral("Symbola") : ownFamily;
        EXPECT_EQ(tile.statusLabel()->fontAt(position).family(), expected) << "at " << position;
    }
    if (c.symbolaLength > 0) {
        // The emoji run is sized at 14 points, whatever the label's own size.
        EXPECT_EQ(tile.statusLabel()->fontAt(0).pointSize(), 14);
    }
}

// With the family missing, the emoji keeps the label's font but the text is still emoji, space,
// name. An empty emoji still leaves the leading space.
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

// lines is the exact line count the label's layout must have.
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
    // Joining the lines must rebuild the label text, so lineText has to keep the spaces at line
    // breaks.
    for (int line = 0; line < layout->lineCount(); ++line) {
        shown += layout->lineText(line);
    }
    const QString ellipsis = QStringLiteral("\u2026");
    EXPECT_EQ(shown.endsWith(ellipsis), c.cut) << shown.toStdString();
    if (c.cut) {
        shown.chop(1);
        // With the ellipsis dropped, what remains must be a prefix of the label text, which starts
        // with a space even when the preset has no emoji.
        EXPECT_TRUE((QStringLiteral(" ") + c.presetName).startsWith(shown)) << shown.toStdString();
        // It must be strictly shorter than the full label of name.size()+1 units, so something
        // really was cut.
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

// The parameter says whether the emoji family is reported as installed.
class TileAlignmentTest : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { SignPresetCollectionViewItem::setFontAvailabilityForTesting({}); }
};

TEST_P(TileAlignmentTest, LabelsLineUpWithOrWithoutEmoji) {
    SignPresetCollectionViewItem::setFontAvailabilityForTesting(
        [installed = GetParam()](const QString& family) { return installed && family == "Symbola"; });
    std::vector<qreal> firstBaselines;
    std::vector<qreal> secondBaselines;
    // The four labels have no emoji, a two-unit emoji, a flag and a one-unit symbol. Each must
    // wrap to two lines whose baselines match the first label's, so an emoji run in another font
    // does not shift the text.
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

// Clearing the preset turns only the disc fill transparent. The border becomes white, the ring
// stays shown from the lit state, and the label keeps its earlier text.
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

// setOn only records the state. The ring's visibility follows it, in both directions, when
// updateViews runs.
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
    // The black window background fills automatically, so pixels outside the circles read as black
    // in grab().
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
        // The painter is scoped so that it finishes before the image is read.
        QPainter painter(&painted);
        tile.paint(painter, tile.rect(), tile.palette().color(QPalette::WindowText));
    }
    for (const QPoint& point :
         {circle.center(), circle.topLeft() + QPoint(2, 2), QPoint(circle.center().x(), circle.top() + 1),
          QPoint(ring.center().x(), ring.top() + 1)}) {
        EXPECT_EQ(painted.pixelColor(point), image.pixelColor(point)) << point.x() << "," << point.y();
    }
}

struct CachedLabelCase {
    const char* name;
    QString presetName;
    QString emoji;
    QColor color;
    bool isOn;
};

void PrintTo(const CachedLabelCase& c, std::ostream* out) {
    *out << c.name;
}

// Each parameter pairs a tile case with a device pixel ratio of 1 or 2.
class TileLabelCacheTest : public ::testing::TestWithParam<std::tuple<CachedLabelCase, qreal>> {};

TEST_P(TileLabelCacheTest, ATileDrawnFromItsKeptLabelLooksAsOneDrawnAfresh) {
    const CachedLabelCase& c = std::get<0>(GetParam());
    const qreal ratio = std::get<1>(GetParam());
    const SignPresetPtr preset = makePreset(c.presetName, c.color, c.emoji);
    SignPresetCollectionViewItem tile;
    tile.setOn(c.isOn);
    tile.setPreset(preset);
    const QColor textColor = tile.palette().color(QPalette::WindowText);
    const QRect tileRect(QPoint(), SignPresetCollectionViewItem::itemSize);
    const auto blank = [&] {
        // The image is sized in device pixels and tagged with the ratio, so the painter draws in
        // the tile's logical coordinates. Its fill matches the colour that later blanks the label
        // area.
        QImage image(SignPresetCollectionViewItem::itemSize * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(38, 39, 43));
        return image;
    };

    // The way the grid draws: one tile shows one preset after another, so the label of the
    // second drawing of this preset comes from what the first one kept.
    {
        QImage earlier = blank();
        QPainter painter(&earlier);
        tile.paint(painter, tileRect, textColor);
        // Showing another preset between the two drawings means the next paint of the first preset
        // must come from the layout kept for it.
        tile.setPreset(makePreset(QStringLiteral("Another preset in between"), QColor(0, 0, 255), "\U0001F3B5"));
        tile.paint(painter, tileRect, textColor);
    }
    QImage kept = blank();
    {
        QPainter painter(&kept);
        tile.setPreset(preset);
        // labelLayout returns a shared handle. Getting the same handle before and after paint
        // shows that paint reused the kept layout rather than laying out again.
        const auto first = tile.labelLayout(ratio);
        tile.paint(painter, tileRect, textColor);
        EXPECT_EQ(tile.labelLayout(ratio), first) << "the label's lines were kept";
    }

    // The same tile with its label laid out for this drawing alone, as before lines were kept.
    QImage afresh = blank();
    {
        QPainter painter(&afresh);
        const QRect label = tile.statusLabel()->geometry();
        tile.paint(painter, tileRect, textColor);
        // Blanks the label area and draws its text directly with paintText, giving the reference
        // that the kept layout must match pixel for pixel.
        painter.fillRect(label, QColor(38, 39, 43));
        tile.statusLabel()->paintText(painter, label, textColor);
    }
    // The label area is clear of the circles.
    const QRect ring = tile.selectionCircleView()->geometry();
    // The blank must not cover circle pixels, or the two images would differ for reasons other
    // than the label.
    ASSERT_GE(tile.statusLabel()->geometry().top(), ring.bottom() + 1);
    EXPECT_EQ(kept, afresh);
}

INSTANTIATE_TEST_SUITE_P(
    Tiles, TileLabelCacheTest,
    ::testing::Combine(
        ::testing::Values(CachedLabelCase{"emojiAndName", "Focus", "\U0001F3A7", QColor(255, 0, 0), false},
                          CachedLabelCase{"nameAlone", "Lunch", "", QColor(0, 200, 90), false},
                          CachedLabelCase{"litWhite", "Away", "\U0001F334", QColor(255, 255, 255), true},
                          CachedLabelCase{"elided", "A name far too long to show on two short lines of a tile",
                                          "\U0001F1E9\U0001F1EA", QColor(40, 80, 255), false}),
        ::testing::Values(1.0, 2.0)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 1.0 ? "AtScale1" : "AtScale2");
    });

TEST(TileLabelCacheTest, TheLabelIsLaidOutAgainOnlyWhenItsTextOrTheScaleChanges) {
    SignPresetCollectionViewItem tile;
    const SignPresetPtr first = makePreset(QStringLiteral("First"));
    const SignPresetPtr second = makePreset(QStringLiteral("Second"));
    tile.setPreset(first);
    // Layouts are kept per preset and per scale. The same preset and ratio give the same handle,
    // while another ratio, name or font gives a new one.
    const auto firstLines = tile.labelLayout(1.0);
    EXPECT_EQ(tile.labelLayout(1.0), firstLines);

    tile.setPreset(second);
    const auto secondLines = tile.labelLayout(1.0);
    EXPECT_NE(secondLines, firstLines);
    EXPECT_EQ(secondLines->lineText(0), " Second");
    tile.setPreset(first);
    EXPECT_EQ(tile.labelLayout(1.0), firstLines) << "each preset keeps its own";

    // Another scale, or a preset renamed elsewhere (shown at its next configuration), gets new lines.
    const auto doubled = tile.labelLayout(2.0);
    EXPECT_NE(doubled, firstLines);
    EXPECT_EQ(tile.labelLayout(2.0), doubled);
    first->setName(QStringLiteral("Renamed"));
    // Setting the preset again is what picks up the new name.
    tile.setPreset(first);
    const auto renamed = tile.labelLayout(2.0);
    EXPECT_NE(renamed, doubled);
    EXPECT_EQ(renamed->lineText(0), " Renamed");

    // So does a change of the label's font.
    QFont larger = tile.statusLabel()->font();
    larger.setPointSize(larger.pointSize() + 2);
    // A change of the label font must replace the kept layout, even with the same text and scale.
    tile.statusLabel()->setFont(larger);
    EXPECT_NE(tile.labelLayout(2.0), renamed);
}

} // namespace
