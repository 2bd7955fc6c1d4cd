/*
 * Keeps a second, styled vertical scroll bar over the right edge of the scroll area while the
 * area's own bars stay hidden. The hidden bar still holds the range and takes the wheel.
 * followScrollArea copies its range and steps to the overlay, and two valueChanged connections
 * keep the two values equal in both directions. Resizes move and resync the overlay, and palette
 * changes restyle it from the window text colour.
 */
#include "emoji_picker/PIEmojiScrollView.h"

#include <QEvent>
#include <QScrollBar>

namespace {

// The handle in the text colour, faint, stronger under the pointer; no arrows, no track.
constexpr int handleAlpha = 90;
constexpr int activeHandleAlpha = 150;
// %1 is the bar width, %2 the idle handle colour and %3 the hover and pressed colour; arrows get
// zero height and the page areas stay clear.
const QString scrollBarStyle = QStringLiteral(
    "QScrollBar:vertical { background: transparent; width: %1px; margin: 2px 0 2px 0; }"
    "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 24px; margin: 0 1px 0 1px; }"
    "QScrollBar::handle:vertical:hover, QScrollBar::handle:vertical:pressed { background: %3; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");

QString cssColor(const QColor& color, int alpha) {
    // For example, black ink with alpha 90 gives "rgba(0, 0, 0, 90)".
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

PIEmojiScrollView::PIEmojiScrollView(QWidget* parent) : QScrollArea(parent), m_bar(new QScrollBar(Qt::Vertical, this)) {
    setObjectName(QStringLiteral("scrollView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    // The scroll area's own bars keep the range and take the wheel, but take no room.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_bar->setObjectName(QStringLiteral("emojiScrollBar"));
    m_bar->setFocusPolicy(Qt::NoFocus);
    updateScrollBarStyle();
    QScrollBar* own = verticalScrollBar();
    connect(own, &QAbstractSlider::rangeChanged, this, &PIEmojiScrollView::followScrollArea);
    connect(own, &QAbstractSlider::valueChanged, m_bar, &QAbstractSlider::setValue);
    // The two-way link cannot loop, because setValue emits valueChanged only when the value
    // actually changes.
    connect(m_bar, &QAbstractSlider::valueChanged, own, &QAbstractSlider::setValue);
    followScrollArea();
    placeScrollBar();
}

void PIEmojiScrollView::followScrollArea() {
    const QScrollBar* own = verticalScrollBar();
    m_bar->setRange(own->minimum(), own->maximum());
    // The page step comes from the viewport height, so the handle's length matches the visible
    // share of the page.
    m_bar->setPageStep(viewport()->height());
    m_bar->setSingleStep(own->singleStep());
    m_bar->setValue(own->value());
}

void PIEmojiScrollView::placeScrollBar() {
    m_bar->setGeometry(width() - scrollBarWidth, 0, scrollBarWidth, height());
    // Raised so that the bar stays above the viewport and the page drawn in it.
    m_bar->raise();
}

void PIEmojiScrollView::updateScrollBarStyle() {
    const QColor ink = palette().color(QPalette::WindowText);
    m_bar->setStyleSheet(
        scrollBarStyle.arg(scrollBarWidth).arg(cssColor(ink, handleAlpha), cssColor(ink, activeHandleAlpha)));
}

void PIEmojiScrollView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // Placed after the base resize because the geometry uses the new size, then resynced because
    // the viewport height and the range may have changed.
    placeScrollBar();
    followScrollArea();
}

void PIEmojiScrollView::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateScrollBarStyle();
    }
}
