/*
 * Drives a ColorStripViewController through its widgets and delegate calls, with a RecordingOwner
 * as delegate that captures every add, close and colour preview it receives. Each test gets a
 * fresh fixture. SetUp wires the delegate and sizes and lays out the view so that strip
 * coordinates map to stable hues. Clicks are then sent to the strip as a press and release pair.
 * The tests cover the enabling of Add, the hint and refusal messages, what add passes on, the
 * narrow-strip case, closing, and the emoji popup, whose top-level widgets TearDown deletes by
 * object name.
 */
#include "emoji_picker/PIEmojiKeyboardView.h"
#include "emoji_picker/PIEmojiPageView.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/color_strip/ColorStripViewController.h"
#include "views/ColorStripView.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

/// The panel's owner, recording what it hears.
class RecordingOwner final : public QObject, public ColorStripViewControllerDelegate {
public:
    // One call to add, kept in order so a test can compare every argument, including which
    // controller sent it.
    struct Added {
        QColor color;
        QString name;
        QString emoji;
        ViewController* from;
    };
    void add(const QColor& color, const QString& name, const QString& emoji, ViewController* from) override {
        added.push_back({color, name, emoji, from});
    }
    void colorStripViewControllerShouldBeClosed(ViewController* panel) override { closed.push_back(panel); }
    // The non-null sender check runs on every preview, so any test that previews a colour can fail
    // here, not only the tests that read previewed.
    void color(const QColor& color, ViewController* selectedIn) override {
        previewed.push_back(color);
        EXPECT_NE(selectedIn, nullptr);
    }
    std::vector<Added> added;
    std::vector<ViewController*> closed;
    std::vector<QColor> previewed;
};

class ColorStripViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.setDelegate(&owner);
        // A fixed 330 by 88 size, with the layout activated at once rather than on a later event,
        // gives the strip its geometry before the first click, so x 165 and x 100 land on the same
        // hues in every run.
        panel.view()->resize(330, 88);
        panel.view()->layout()->activate();
    }
    // Popups are top-level widgets that the panel does not parent, so they are deleted by object
    // name to keep them from leaking into the next test.
    void TearDown() override { deleteTopLevelWidgets(QStringLiteral("emojiPopup")); }
    /// A click on the strip at x.
    void clickStrip(qreal x) {
        ColorStripView* strip = panel.colorStripView();
        const QPointF position(x, 10);
        // Both events use y 10 and a global position mapped from the strip, and both are sent
        // synchronously; the release reports NoButton as still held, since none remains down after
        // it.
        QMouseEvent press(QEvent::MouseButtonPress, position, strip->mapToGlobal(position), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, position, strip->mapToGlobal(position), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &press);
        QApplication::sendEvent(strip, &release);
    }
    static QWidget* popup() { return shownTopLevelWidget(QStringLiteral("emojiPopup")); }

    UiTestEnvironment environment;
    RecordingOwner owner;
    // Declared after environment and owner, so it is built after them and destroyed before them,
    // while its delegate still exists.
    ColorStripViewController panel;
};

TEST_F(ColorStripViewControllerTest, UntilAHueIsChosenAddIsDisabledAndThePanelAsksForOne) {
    const QString hint = "Choose a colour on the strip";
    // Taken before any hue is chosen, to show later that hiding the message does not shrink the
    // panel.
    const int panelHeight = panel.view()->sizeHint().height();
    EXPECT_FALSE(panel.addButton()->isEnabled());
    EXPECT_FALSE(panel.messageLabel()->isHidden());
    EXPECT_EQ(panel.messageLabel()->text(), hint);
    // Kept so the refusal's text colour can be told apart from the hint's at the end.
    const QColor hintColour = panel.messageLabel()->palette().color(QPalette::WindowText);

    // Enter in the name, or Add reached some other way, still adds nothing.
    panel.textField()->setText("Lunch");
    emit panel.textField()->returnPressed();
    // Calling add directly with a null sender gets past the disabled button, which shows that add
    // itself refuses while no hue is chosen.
    panel.add(nullptr);
    EXPECT_TRUE(owner.added.empty());
    EXPECT_EQ(panel.messageLabel()->text(), hint);

    clickStrip(165);
    EXPECT_TRUE(panel.addButton()->isEnabled());
    EXPECT_TRUE(panel.messageLabel()->isHidden());
    EXPECT_EQ(panel.view()->sizeHint().height(), panelHeight) << "the panel keeps its height";
    panel.addButton()->click();
    EXPECT_EQ(owner.added.size(), 1u);

    // A refusal reads differently from the hint.
    panel.textField()->setText("Tab\fFeed");
    panel.addButton()->click();
    EXPECT_FALSE(panel.messageLabel()->isHidden());
    EXPECT_NE(panel.messageLabel()->palette().color(QPalette::WindowText), hintColour);
}

TEST_F(ColorStripViewControllerTest, AddPassesTheHueTheNameOrUntitledAndTheEmojiAsTyped) {
    clickStrip(165); // the middle of the hue range: cyan
    ASSERT_EQ(owner.previewed.size(), 1u);
    // The expected colour is read back from the strip rather than written out, so the test does
    // not depend on how the strip maps x to hue.
    const QColor cyan = panel.colorStripView()->colorAt({165, 0});
    EXPECT_EQ(owner.previewed.front(), cyan);

    struct Case {
        QString name;
        QString emoji;
        QString expectedName;
    };
    // An empty name becomes Untitled, but a name made only of spaces passes as it is: only an
    // empty name is replaced.
    const Case cases[] = {
        {"Lunch", "\U0001F354", "Lunch"},
        {"", "", "Untitled"},
        {"  ", "\U0001F600", "  "},
    };
    for (const Case& c : cases) {
        // Cleared on each pass so that front() is this case's add.
        owner.added.clear();
        panel.textField()->setText(c.name);
        panel.symbolTextField()->setText(c.emoji);
        panel.addButton()->click();
        ASSERT_EQ(owner.added.size(), 1u) << c.name.toStdString();
        EXPECT_EQ(owner.added.front().color, cyan);
        EXPECT_EQ(owner.added.front().name, c.expectedName);
        EXPECT_EQ(owner.added.front().emoji, c.emoji);
        EXPECT_EQ(owner.added.front().from, &panel);
        // The panel keeps its fields.
        EXPECT_EQ(panel.textField()->text(), c.name);
    }
    // Enter in the name field adds too.
    owner.added.clear();
    emit panel.textField()->returnPressed();
    EXPECT_EQ(owner.added.size(), 1u);
}

TEST_F(ColorStripViewControllerTest, ATextThePresetsFileCannotHoldIsRefusedWithAMessage) {
    clickStrip(100);
    // One row has a bad name, the other a bad emoji, so each field's check is exercised on its
    // own.
    const QString unwritable[][2] = {{QString("Tab\fFeed"), QString()}, {QString("Fine"), QString(QChar(0xD800))}};
    for (const auto& [name, emoji] : unwritable) {
        panel.textField()->setText(name);
        panel.symbolTextField()->setText(emoji);
        panel.addButton()->click();
        EXPECT_TRUE(owner.added.empty());
        EXPECT_FALSE(panel.messageLabel()->isHidden());
        EXPECT_FALSE(panel.messageLabel()->text().isEmpty());
    }
    // Mended, it goes through and the message goes away.
    panel.textField()->setText("Fine");
    panel.symbolTextField()->clear();
    panel.addButton()->click();
    EXPECT_EQ(owner.added.size(), 1u);
    EXPECT_TRUE(panel.messageLabel()->isHidden());
}

TEST_F(ColorStripViewControllerTest, TheClearColourOfANarrowStripIsNeverAddedOrPreviewed) {
    // Narrower than its height plus 20: the hue range is empty, so no hue can be picked.
    panel.colorStripView()->setMinimumWidth(0);
    // The minimum width is dropped first so the fixed width of 40 can take effect; at 40 the strip
    // is narrower than its height plus 20.
    panel.colorStripView()->setFixedWidth(40);
    clickStrip(20);
    // The click still selects a point, yet nothing is previewed and Add stays disabled: a selected
    // point alone does not count as a hue.
    EXPECT_TRUE(panel.colorStripView()->selectedPoint());
    EXPECT_TRUE(owner.previewed.empty());
    EXPECT_FALSE(panel.addButton()->isEnabled());
    panel.add(nullptr);
    EXPECT_TRUE(owner.added.empty());
}

TEST_F(ColorStripViewControllerTest, ThePanelKeepsItsStripWideEnoughForAHueRange) {
    ColorStripView* strip = panel.colorStripView();
    // The real layout keeps the case above from arising: the panel's minimum width already exceeds
    // the strip height plus 20.
    EXPECT_GT(panel.view()->minimumSizeHint().width(), strip->height() + 20);
    EXPECT_GE(strip->minimumWidth(), ColorStripView::minimumWidthForHeight(strip->height()));
}

TEST_F(ColorStripViewControllerTest, CloseAsksTheOwnerAndNothingHappensWithoutOne) {
    panel.closeButton()->click();
    ASSERT_EQ(owner.closed.size(), 1u);
    EXPECT_EQ(owner.closed.front(), &panel);

    // With no delegate, the clicks that would preview, close or add must do nothing, and the
    // owner's lists stay as they were.
    panel.setDelegate(nullptr);
    clickStrip(100);
    panel.closeButton()->click();
    panel.addButton()->click();
    EXPECT_EQ(owner.closed.size(), 1u);
    EXPECT_TRUE(owner.added.empty());
    EXPECT_TRUE(owner.previewed.empty());
}

TEST_F(ColorStripViewControllerTest, ChosenEmojiReplacesTheFieldAndBackSpaceEmptiesIt) {
    panel.symbolTextField()->setText("abc");
    // Each chosen emoji replaces the whole field rather than being appended to it.
    panel.emojiKeyDidUseEmoji("\U0001F600");
    EXPECT_EQ(panel.symbolTextField()->text(), "\U0001F600");
    panel.emojiKeyDidUseEmoji("\U0001F436");
    EXPECT_EQ(panel.symbolTextField()->text(), "\U0001F436");
    panel.emojiKeyBoardViewDidPressBackSpace();
    EXPECT_TRUE(panel.symbolTextField()->text().isEmpty());
}

TEST_F(ColorStripViewControllerTest, WithoutAWindowOnScreenTheEmojiButtonShowsNothing) {
    // The panel's view was never shown, so there is no window for the popup to open from.
    panel.emojiButton()->click();
    EXPECT_EQ(popup(), nullptr);
}

TEST_F(ColorStripViewControllerTest, TheEmojiPopupOpensBelowTheButtonAndStaysOpenWhileEmojisAreChosen) {
    panel.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.view()));
    panel.emojiButton()->click();
    QWidget* shown = popup();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->size(), QSize(200, 150));
    const QRect button(panel.emojiButton()->mapToGlobal(QPoint()), panel.emojiButton()->size());
    // QRect::bottom() is the button's last pixel row, so this allows the popup to start on that
    // row but not above it.
    EXPECT_GE(shown->geometry().top(), button.bottom());

    auto* keyboard = shown->findChild<PIEmojiKeyboardView*>();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->delegate(), &panel);
    keyboard->segmentsBar()->setSelectedSegment(1);
    // The handler is called directly after selecting segment 1, so the keyboard loads that
    // category's page before the test inspects it.
    keyboard->categoryChangedViaSegmentsBar(keyboard->segmentsBar());
    ASSERT_GT(keyboard->currentPage()->buttons().size(), 10);
    // The page fits the scroll view: four columns across, no sideways scrolling.
    EXPECT_EQ(keyboard->currentPage()->columns(), 4u);
    EXPECT_LE(keyboard->currentPage()->width(), keyboard->scrollView()->viewport()->width());

    PIEmojiButton* second = keyboard->currentPage()->buttons().at(1);
    second->click();
    // The click reaches the panel through the keyboard's delegate, fills the symbol field and
    // becomes the first recent emoji.
    EXPECT_EQ(panel.symbolTextField()->text(), second->text());
    EXPECT_EQ(PIEmojiKeyboardView::recentEmojis().value(0), second->text());
    EXPECT_EQ(popup(), shown) << "it stays open";

    // Escape closes it.
    QTest::keyClick(shown, Qt::Key_Escape);
    // Closing may happen on a later event, so the test polls for up to 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup() == nullptr; }, 2000));
}

} // namespace
