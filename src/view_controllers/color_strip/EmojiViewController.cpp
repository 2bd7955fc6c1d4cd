/*
 * Builds the emoji popup's content: a PIEmojiKeyboardView with a segments bar on top and a scroll
 * view under it that takes the rest of the height. keyboard() returns the controller's view cast
 * to that keyboard type.
 */
#include "view_controllers/color_strip/EmojiViewController.h"

#include "emoji_picker/PIEmojiKeyboardView.h"
#include "emoji_picker/PIEmojiScrollView.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"

#include <QVBoxLayout>

namespace {

constexpr int segmentsBarHeight = 28;

} // namespace

const QString EmojiViewController::nibName = QStringLiteral("EmojiView");

EmojiViewController::EmojiViewController(QObject* parent) : ViewController(parent) {}

PIEmojiKeyboardView* EmojiViewController::keyboard() {
    return qobject_cast<PIEmojiKeyboardView*>(view());
}

void EmojiViewController::loadView() {
    auto* keyboard = new PIEmojiKeyboardView;
    keyboard->resize(contentSize);
    auto* layout = new QVBoxLayout(keyboard);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* segmentsBar = new RPBorderlessSegmentedControl(keyboard);
    segmentsBar->setFixedHeight(segmentsBarHeight);
    layout->addWidget(segmentsBar);

    auto* scrollView = new PIEmojiScrollView(keyboard);
    scrollView->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(scrollView, 1);

    // The keyboard is given both parts before awakeFromNib() runs.
    keyboard->setSegmentsBar(segmentsBar);
    keyboard->setScrollView(scrollView);
    // The page is built from the scroll view's size, so the layout must have placed it.
    layout->activate();
    // Example: 150 − 28 leaves the scroll view 200 × 122.
    scrollView->resize(contentSize.width(), contentSize.height() - segmentsBarHeight);
    setView(keyboard);
    // Called last, once the view is set and sized.
    keyboard->awakeFromNib();
}
