/*
 * Drives the emoji keyboard view end to end. Each test writes an emoji list file into a temporary
 * folder and builds a keyboard with a 28-high tab bar over a scroll view. It then selects tabs,
 * clicks buttons, or reads geometry, pixels and accessibility data. A RecordingDelegate collects
 * what the keyboard reports. Recent emojis persist in UserDefaults, so the fixture resets them
 * around every test. Some tests call build more than once; each call rewrites the list file and
 * replaces the keyboard.
 */
#include "emoji_picker/EmojiCatalog.h"
#include "emoji_picker/PIEmojiKeyboardView.h"
#include "emoji_picker/PIEmojiPageView.h"
#include "emoji_picker/PIEmojiScrollView.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

/// What the keyboard reports.
class RecordingDelegate final : public QObject, public PIEmojiViewDelegate {
public:
    // Emojis are appended in the order they are reported, so tests can check both content and
    // order.
    void emojiKeyDidUseEmoji(const QString& emoji) override { used << emoji; }
    void emojiKeyBoardViewDidPressBackSpace() override { ++backSpaces; }
    QStringList used;
    int backSpaces = 0;
};

/// A keyboard as the popup builds it, with its floating scroll bar always shown, but with a scroll
/// view exactly `width` wide and an emoji list of our own.
class EmojiKeyboardTest : public ::testing::Test {
protected:
    // Recents persist in UserDefaults; resetting before and after each test keeps one test's
    // choices out of the next.
    void SetUp() override { UserDefaults::standard().resetForTesting(); }
    void TearDown() override { UserDefaults::standard().resetForTesting(); }

    // Writes the list as a property list, then assembles the keyboard the way the popup does. The
    // scroll view's width sets the page's columns: width 200 gives 4, width 40 none. ASSERT_TRUE
    // inside this helper only leaves build, not the test that called it.
    void build(const QHash<QString, QStringList>& list, int width = 200, const QHash<QString, QString>& names = {}) {
        listPath = environment.root() + "/EmojisList.plist";
        QList<std::pair<QString, QStringList>> entries;
        // QHash order is unspecified, so the categories' order in the file follows the hash; every
        // test here passes a single category.
        for (auto it = list.begin(); it != list.end(); ++it) {
            entries.append({it.key(), it.value()});
        }
        QFile file(listPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(EmojiCatalog::toPropertyList(entries, names).value());
        file.close();

        // make_unique replaces any keyboard from an earlier build, destroying it together with the
        // bar and scroll view it parents.
        keyboard = std::make_unique<PIEmojiKeyboardView>();
        keyboard->setEmojiListPath(listPath);
        auto* layout = new QVBoxLayout(keyboard.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new RPBorderlessSegmentedControl(keyboard.get());
        bar->setFixedHeight(28);
        layout->addWidget(bar);
        auto* scroll = new PIEmojiScrollView(keyboard.get());
        scroll->resize(width, 120);
        layout->addWidget(scroll);
        keyboard->setSegmentsBar(bar);
        keyboard->setScrollView(scroll);
        keyboard->setDelegate(&delegate);
        // Called last, once path, bar, scroll view and delegate are set; right after it the tests
        // read six tabs and the Recent page.
        keyboard->awakeFromNib();
    }
    // Selects the tab and calls the keyboard's handler for the bar directly, switching category
    // without a mouse event.
    void chooseTab(int index) {
        keyboard->segmentsBar()->setSelectedSegment(index);
        keyboard->categoryChangedViaSegmentsBar(keyboard->segmentsBar());
    }
    // Dereferences the current page, which is null when the scroll view is too narrow for one
    // column; such tests read currentPage() instead.
    PIEmojiPageView& page() { return *keyboard->currentPage(); }
    QStringList pageTexts() {
        QStringList texts;
        for (PIEmojiButton* button : page().buttons()) {
            texts << button->text();
        }
        return texts;
    }

    TempEnvironment environment;
    QString listPath;
    RecordingDelegate delegate;
    std::unique_ptr<PIEmojiKeyboardView> keyboard;
};

/// The pixels of the button, drawn as it is now, that its glyph accounts for: those that differ
/// from the same button drawn without its text.
int glyphPixels(PIEmojiButton& button) {
    const QImage drawn = button.grab().toImage();
    const QString text = button.text();
    // Both grabs are of the same button at the same size, so they compare pixel for pixel; the
    // text is put back so later checks see the button unchanged.
    button.setText(QString());
    const QImage bare = button.grab().toImage();
    button.setText(text);
    int count = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            count += drawn.pixel(x, y) != bare.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

QStringList numbered(int count) {
    QStringList emojis;
    for (int i = 0; i < count; ++i) {
        // Consecutive code points from U+1F600, so numbered(51) yields 51 distinct emojis and
        // numbered(50) is the first 50 of numbered(60).
        const char32_t codePoint = 0x1F600 + char32_t(i);
        emojis << QString::fromUcs4(&codePoint, 1);
    }
    return emojis;
}

TEST_F(EmojiKeyboardTest, AFreshKeyboardOpensOnAnEmptyRecentPageWithOneEmptyRow) {
    build({{"People", numbered(3)}});
    EXPECT_EQ(keyboard->category(), "Recent");
    EXPECT_EQ(keyboard->segmentsBar()->selectedSegment(), 0);
    EXPECT_EQ(keyboard->segmentsBar()->segmentCount(), 6);
    EXPECT_TRUE(page().buttons().isEmpty());
    // Even an empty page keeps its trailing empty row, 37 high.
    EXPECT_EQ(page().rows(), 1u);
    EXPECT_EQ(page().height(), 37);
}

TEST_F(EmojiKeyboardTest, AChosenEmojiIsReportedAndComesFirstInRecent) {
    build({{"People", numbered(6)}});
    chooseTab(1);
    EXPECT_EQ(keyboard->category(), "People");
    EXPECT_EQ(pageTexts(), numbered(6));
    page().buttons().at(4)->click();
    page().buttons().at(2)->click();
    // The delegate hears clicks in click order, 4 then 2; Recent then lists the latest first, 2
    // then 4.
    EXPECT_EQ(delegate.used, (QStringList{numbered(6).at(4), numbered(6).at(2)}));

    chooseTab(0);
    EXPECT_EQ(pageTexts(), (QStringList{numbered(6).at(2), numbered(6).at(4)}));
    // The recents persist under this UserDefaults key, two entries after two distinct clicks.
    const auto stored = UserDefaults::standard().arrayForKey("RecentUsedEmojiCharactersKey");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
}

TEST_F(EmojiKeyboardTest, TheRecentListMovesToTheFrontKeepsNoRepeatsAndHoldsFifty) {
    const QStringList emojis = numbered(51);
    struct Step {
        QStringList chosen;
        QStringList expected;
    };
    // Each step's chosen emojis are added in order, and expected is the whole list afterwards,
    // newest first.
    const Step steps[] = {
        {{emojis[0]}, {emojis[0]}},
        {{emojis[1], emojis[2]}, {emojis[2], emojis[1], emojis[0]}},
        {{emojis[0]}, {emojis[0], emojis[2], emojis[1]}}, // moved, not repeated
        {{emojis[0]}, {emojis[0], emojis[2], emojis[1]}},
    };
    for (const Step& step : steps) {
        for (const QString& emoji : step.chosen) {
            PIEmojiKeyboardView::setInRecentsEmoji(emoji);
        }
        EXPECT_EQ(PIEmojiKeyboardView::recentEmojis(), step.expected);
    }

    // Clearing the list starts the capacity check from nothing.
    PIEmojiKeyboardView::setRecentEmojis({});
    for (const QString& emoji : emojis.mid(0, 50)) {
        PIEmojiKeyboardView::setInRecentsEmoji(emoji);
    }
    EXPECT_EQ(PIEmojiKeyboardView::recentEmojis().size(), 50);
    // After fifty additions the first one added is the oldest, so it sits last.
    EXPECT_EQ(PIEmojiKeyboardView::recentEmojis().last(), emojis[0]);
    // The 51st distinct emoji drops the oldest.
    PIEmojiKeyboardView::setInRecentsEmoji(emojis[50]);
    const QStringList recent = PIEmojiKeyboardView::recentEmojis();
    EXPECT_EQ(recent.size(), 50);
    EXPECT_EQ(recent.first(), emojis[50]);
    EXPECT_EQ(recent.last(), emojis[1]);
    EXPECT_FALSE(recent.contains(emojis[0]));
    // A longer list handed in is cut to fifty.
    PIEmojiKeyboardView::setRecentEmojis(numbered(60));
    // Trimming keeps the front of the list: the first 50 of the 60 handed in.
    EXPECT_EQ(PIEmojiKeyboardView::recentEmojis(), numbered(50));
}

TEST_F(EmojiKeyboardTest, PageGeometrySpreadsTheColumnsAndEndsWithAnEmptyRow) {
    struct Case {
        int count;
        quint64 rows;
    };
    // Rows are whole rows of 4 plus the trailing empty one: 0 → 1; 1 and 4 → 2; 8 → 3; 9 → 3 + 1 =
    // 4.
    const Case cases[] = {{0, 1}, {1, 2}, {4, 2}, {8, 3}, {9, 4}};
    for (const Case& c : cases) {
        // Each case rebuilds the keyboard, so every page starts fresh.
        build({{"Objects", numbered(c.count)}});
        chooseTab(2);
        EXPECT_EQ(page().columns(), 4u) << c.count;
        EXPECT_EQ(page().rows(), c.rows) << c.count;
        EXPECT_EQ(page().size(), QSize(200, int(c.rows) * 37)) << c.count;
        EXPECT_EQ(page().buttons().size(), c.count);
    }

    // 200 wide, 4 columns of 45: a spacing of 5, half of it at each outer edge.
    build({{"Nature", numbered(9)}});
    chooseTab(3);
    // 200 − 4 × 45 leaves 20, or 5 per column, so x = 2.5 + 50 × column.
    const qreal expectedX[] = {2.5, 52.5, 102.5, 152.5};
    for (quint64 column = 0; column < 4; ++column) {
        EXPECT_EQ(page().XMarginForButtonInColumn(column), expectedX[column]);
    }
    // Row 2 starts at 2 × 37 = 74.
    EXPECT_EQ(page().YMarginForButtonInRow(2), 74);
    // Made whole: each frame grows to the pixels it touches.
    const QRect expectedFrames[] = {{2, 0, 46, 37},   {52, 0, 46, 37}, {102, 0, 46, 37},
                                    {152, 0, 46, 37}, {2, 37, 46, 37}, {2, 74, 46, 37}};
    // Buttons 4 and 8 start rows 1 and 2. The first column's 2.5…47.5 widens to 2…48, giving width
    // 46.
    const int indexes[] = {0, 1, 2, 3, 4, 8};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(page().buttons().at(indexes[i])->geometry(), expectedFrames[i]) << indexes[i];
    }
}

TEST_F(EmojiKeyboardTest, TheAlwaysShownScrollBarFloatsOverThePageAndScrollsIt) {
    build({{"People", numbered(40)}});
    // 148 is the 28-high bar plus the 120 the scroll view was built with.
    keyboard->resize(200, 148);
    keyboard->show();
    // Events are processed so the shown keyboard is laid out before anything is measured.
    QApplication::processEvents();
    chooseTab(1);
    QApplication::processEvents();
    auto* scroll = qobject_cast<PIEmojiScrollView*>(keyboard->scrollView());
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->floatingScrollBar();
    // The page has the scroll view's whole width: 4 columns from x = 2.5, the bar over its edge.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(scroll->viewport()->width(), 200);
    EXPECT_EQ(page().width(), 200);
    EXPECT_EQ(page().columns(), 4u);
    EXPECT_EQ(page().XMarginForButtonInColumn(0), 2.5);
    EXPECT_EQ(page().XMarginForButtonInColumn(3), 152.5);
    EXPECT_EQ(bar->geometry(),
              QRect(200 - PIEmojiScrollView::scrollBarWidth, 0, PIEmojiScrollView::scrollBarWidth, scroll->height()));
    // 40 emojis in 4 columns: 10 rows and the empty one, 407 high, scrolled by the bar.
    EXPECT_EQ(bar->maximum(), 11 * 37 - scroll->viewport()->height());
    // Moving the floating bar moves the page up by the same amount.
    bar->setValue(74);
    EXPECT_EQ(page().y(), -74);
    scroll->verticalScrollBar()->setValue(37);
    EXPECT_EQ(bar->value(), 37) << "the wheel moves the scroll area's own bar; the floating one follows";
}

TEST_F(EmojiKeyboardTest, TabsAndEmojisCarryTheirNamesForAssistiveTechnology) {
    const QStringList people = numbered(3);
    build({{"People", people}}, 200, {{people[0], "grinning face"}, {people[1], "grinning face with big eyes"}});
    // The bar reports as a page tab list with one page tab per category, each named from
    // categoryNames, and only the Recent tab selected.
    QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(keyboard->segmentsBar());
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->role(), QAccessible::PageTabList);
    EXPECT_FALSE(tabs->text(QAccessible::Name).isEmpty());
    ASSERT_EQ(tabs->childCount(), 6);
    const QStringList categories = PIEmojiKeyboardView::categoryNames();
    for (int i = 0; i < 6; ++i) {
        QAccessibleInterface* tab = tabs->child(i);
        ASSERT_NE(tab, nullptr) << i;
        EXPECT_EQ(tab->role(), QAccessible::PageTab) << i;
        EXPECT_EQ(tab->text(QAccessible::Name), categories.at(i));
        EXPECT_EQ(tab->state().selected, i == 0) << i;
        EXPECT_EQ(tab->parent(), tabs);
        EXPECT_EQ(tabs->indexOfChild(tab), i);
    }

    // A screen reader presses a tab through its action, as a click does.
    QAccessibleActionInterface* press = tabs->child(1)->actionInterface();
    ASSERT_NE(press, nullptr);
    // pressAction selects the tab and switches category just as a click does.
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(keyboard->category(), "People");
    EXPECT_TRUE(tabs->child(1)->state().selected);
    EXPECT_FALSE(tabs->child(0)->state().selected);

    // The page's items: each emoji by its Unicode name; one the list does not name by itself.
    QAccessibleInterface* items = QAccessible::queryAccessibleInterface(&page());
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->childCount(), 3);
    // people[2] has no entry in the names hash, so its item falls back to the emoji's own text.
    const QString expected[] = {"grinning face", "grinning face with big eyes", people[2]};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* item = items->child(i);
        ASSERT_NE(item, nullptr) << i;
        EXPECT_EQ(item->role(), QAccessible::Button) << i;
        EXPECT_EQ(item->text(QAccessible::Name), expected[i]) << i;
    }
}

TEST_F(EmojiKeyboardTest, ColumnsFollowTheScrollViewsWidth) {
    // Columns are the whole 45-point buttons that fit: 89 / 45 gives 1, 300 / 45 = 6.67 gives 6,
    // and below 45 gives none.
    const std::pair<int, quint64> cases[] = {{44, 0}, {45, 1}, {89, 1}, {90, 2}, {300, 6}};
    for (const auto& [width, columns] : cases) {
        EXPECT_EQ(PIEmojiKeyboardView::numberOfColumnsForFrameSize(QSizeF(width, 100)), columns) << width;
    }
    // Too narrow for one button: no page rather than a division by zero.
    build({{"People", numbered(3)}}, 40);
    chooseTab(1);
    EXPECT_EQ(keyboard->currentPage(), nullptr);
}

TEST_F(EmojiKeyboardTest, AMissingListOrCategoryGivesAnEmptyPage) {
    build({{"People", numbered(2)}});
    // Removing the file and setting the same path again leaves the keyboard pointing at a path
    // with nothing behind it.
    QFile::remove(listPath);
    keyboard->setEmojiListPath(listPath);
    // Tab 5 is Symbols; with no list it gets an empty one-row page like a fresh keyboard's Recent
    // page.
    chooseTab(5);
    EXPECT_EQ(keyboard->category(), "Symbols");
    EXPECT_TRUE(page().buttons().isEmpty());
    EXPECT_EQ(page().rows(), 1u);
}

TEST_F(EmojiKeyboardTest, ExactlyOneTabShowsItsSelectedImageAfterAnyClick) {
    build({{"People", numbered(2)}});
    const QList<QIcon> normal = PIEmojiKeyboardView::imagesForSelectedSegments();
    const QList<QIcon> selected = PIEmojiKeyboardView::selectedImages();
    RPBorderlessSegmentedControl& bar = *keyboard->segmentsBar();
    bar.resize(200, 28);
    // The sequence clicks 5 twice in a row and returns to 0, so both re-clicking the selected tab
    // and coming back to a tab are covered.
    for (int clicked : {3, 0, 5, 5, 1, 2, 4}) {
        const QPoint centre = bar.frameForSegment(clicked).center().toPoint();
        // The press reports LeftButton as held; the release reports no buttons held, as after a
        // real release.
        QMouseEvent press(QEvent::MouseButtonPress, centre, bar.mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, bar.mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&bar, &press);
        QApplication::sendEvent(&bar, &release);
        EXPECT_EQ(keyboard->category(), PIEmojiKeyboardView::categoryNames().at(clicked));
        int selectedShown = 0;
        for (int i = 0; i < 6; ++i) {
            // Icons are told apart by cacheKey: each tab's current icon must be either its
            // selected image or its normal image.
            const qint64 key = bar.imageForSegment(i).cacheKey();
            if (key == selected.at(i).cacheKey()) {
                ++selectedShown;
                EXPECT_EQ(i, clicked);
            } else {
                EXPECT_EQ(key, normal.at(i).cacheKey()) << i;
            }
            // Each segment's tag is its index, whatever was clicked.
            EXPECT_EQ(bar.tagForSegment(i), i);
        }
        EXPECT_EQ(selectedShown, 1) << "after a click on " << clicked;
    }
}

TEST_F(EmojiKeyboardTest, TabsShareTheKeyboardsWidth) {
    build({{"People", numbered(2)}});
    for (int width : {200, 331}) {
        keyboard->resize(width, 150);
        keyboard->show();
        QApplication::processEvents();
        for (int i = 0; i < 6; ++i) {
            // 331 / 6 is not whole, so this checks that the tabs split the width exactly rather
            // than in rounded points.
            EXPECT_DOUBLE_EQ(keyboard->segmentsBar()->widthForSegment(i), width / 6.0);
        }
    }
}

TEST_F(EmojiKeyboardTest, TheEmojiIsDrawnInEveryStateOfItsButton) {
    build({{"People", numbered(2)}});
    chooseTab(1);
    keyboard->resize(240, 160);
    keyboard->show();
    // Focus needs an active window, so the test waits for activation before the focused case.
    keyboard->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(keyboard.get()));
    PIEmojiButton& button = *page().buttons().at(0);
    // The pixels the glyph changes on a plain button are the baseline each state is measured
    // against.
    const int plain = glyphPixels(button);
    ASSERT_GT(plain, 0) << "the plain button draws no glyph";

    const struct {
        const char* state;
        std::function<void()> enter;
        std::function<void()> leave;
    } cases[] = {
        {"hovered",
         [&] {
             QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), button.mapToGlobal(QPointF(4, 4)));
             QApplication::sendEvent(&button, &enter);
         },
         [&] {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&button, &leave);
         }},
        {"pressed", [&] { button.setDown(true); }, [&] { button.setDown(false); }},
        {"focused",
         [&] {
             button.setFocus(Qt::TabFocusReason);
             // An ASSERT inside a lambda only leaves the lambda, so a failure here is reported and
             // the loop still measures.
             ASSERT_TRUE(QTest::qWaitFor([&] { return button.hasFocus(); }));
         },
         [&] { button.clearFocus(); }},
    };
    for (const auto& c : cases) {
        c.enter();
        const int drawn = glyphPixels(button);
        c.leave();
        // The highlight behind it may tint the glyph's edges, but the glyph is all there.
        EXPECT_GE(drawn, plain / 2) << c.state << ": " << drawn << " of " << plain << " glyph pixels";
    }
}

TEST_F(EmojiKeyboardTest, ABackSpaceButtonReportsBackSpace) {
    build({{"People", numbered(2)}});
    chooseTab(1);
    // Retagging the first emoji button as backspace makes its click report a backspace instead of
    // an emoji, and nothing enters Recent.
    page().buttons().at(0)->setTag(PIEmojiPageView::backSpaceTag);
    page().buttons().at(0)->click();
    EXPECT_EQ(delegate.backSpaces, 1);
    EXPECT_TRUE(delegate.used.isEmpty());
    EXPECT_TRUE(PIEmojiKeyboardView::recentEmojis().isEmpty());
}

} // namespace
