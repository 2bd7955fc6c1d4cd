// The emoji popup's content as the new-preset panel shows it.
#include "emoji_picker/PIEmojiKeyboardView.h"
#include "emoji_picker/PIEmojiPageView.h"
#include "emoji_picker/PIEmojiScrollView.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/color_strip/EmojiViewController.h"

#include <QApplication>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

TEST(EmojiPopupLayout, ThePageSpreadsItsColumnsOverTheWholeScrollViewWithItsBarShown) {
    UiTestEnvironment environment;
    QStringList recent;
    for (char32_t codePoint = 0x1F600; codePoint < 0x1F600 + 9; ++codePoint) {
        recent << QString::fromUcs4(&codePoint, 1);
    }
    PIEmojiKeyboardView::setRecentEmojis(recent);

    EmojiViewController controller;
    PIEmojiKeyboardView* keyboard = controller.keyboard();
    ASSERT_NE(keyboard, nullptr);
    keyboard->show();
    QApplication::processEvents();
    auto* scroll = qobject_cast<PIEmojiScrollView*>(keyboard->scrollView());
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->floatingScrollBar()->isVisible()) << "the bar is always shown";
    const PIEmojiPageView* page = keyboard->currentPage();
    ASSERT_NE(page, nullptr);

    // The popup is 200 wide: 4 columns of 45 with a spacing of 5, half of it at each outer edge.
    ASSERT_EQ(scroll->width(), EmojiViewController::contentSize.width());
    EXPECT_EQ(page->width(), 200);
    EXPECT_EQ(page->columns(), 4u);
    const qreal expectedX[] = {2.5, 52.5, 102.5, 152.5};
    for (quint64 column = 0; column < 4; ++column) {
        EXPECT_EQ(page->XMarginForButtonInColumn(column), expectedX[column]) << column;
    }
    ASSERT_EQ(page->buttons().size(), 9);
    EXPECT_EQ(page->buttons().at(3)->geometry(), QRect(152, 0, 46, 37));
    EXPECT_EQ(page->buttons().at(8)->geometry(), QRect(2, 74, 46, 37));
    // Everything of the page is inside what the scroll view shows.
    EXPECT_EQ(scroll->viewport()->geometry(), QRect(0, 0, 200, scroll->height()));
}

} // namespace
