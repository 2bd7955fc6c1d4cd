/*
 * Draws the emoji grid. PIEmojiButton paints its text in the emoji font, with a rounded
 * translucent highlight while hovered, pressed or focused. PIEmojiPageView places one button per
 * text in row-major order and turns clicks into delegate calls. The page's geometry and its row
 * and column counts are fixed at construction, because each button's position is computed from the
 * page's width and height when the button is made.
 */
#include "emoji_picker/PIEmojiPageView.h"

#include "emoji_picker/EmojiCatalog.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// Insets and corner radius of the highlight; the alpha values, on a 0–255 scale, make a pressed
// button darker than a hovered one.
constexpr qreal highlightRadius = 6.0;
constexpr qreal highlightInset = 2.0;
constexpr int hoverAlpha = 40;
constexpr int pressedAlpha = 80;

// CGRectIntegral.
QRect integral(const QRectF& rect) {
    // Floors the left and top and ceils the right and bottom so the result covers the fractional
    // rect: x 2.5 with width 45 gives left 2 and right ceil(47.5) = 48, so width 46.
    const int left = int(std::floor(rect.left()));
    const int top = int(std::floor(rect.top()));
    return QRect(left, top, int(std::ceil(rect.right())) - left, int(std::ceil(rect.bottom())) - top);
}

} // namespace

PIEmojiButton::PIEmojiButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("emojiButton"));
    setFont(EmojiCatalog::emojiFont());
    // Tab focus only: the button is reached by the Tab key but does not take focus on click.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize PIEmojiButton::sizeHint() const {
    // Reports the current size, so a layout keeps the geometry the page gave the button.
    return size();
}

void PIEmojiButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PIEmojiButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PIEmojiButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (isDown() || m_hovered || hasFocus()) {
        // The highlight's pen is its own: the glyph below is drawn with the button's text pen in
        // every state.
        painter.save();
        QColor highlight = palette().color(QPalette::Highlight);
        highlight.setAlpha(isDown() ? pressedAlpha : hoverAlpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(hasFocus() ? QPen(palette().color(QPalette::Highlight), 1.5) : QPen(Qt::NoPen));
        painter.setBrush(highlight);
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(highlightInset, highlightInset, -highlightInset, -highlightInset), highlightRadius,
            highlightRadius);
        painter.restore();
    }
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

PIEmojiPageView::PIEmojiPageView(const QRect& frame, const QSizeF& buttonSize, quint64 rows, quint64 columns,
                                 QWidget* parent)
    : QWidget(parent), m_columns(columns), m_rows(rows), m_buttonSize(buttonSize) {
    setObjectName(QStringLiteral("emojiPageView"));
    setGeometry(frame);
    m_buttons.reserve(qsizetype(columns * rows));
}

void PIEmojiPageView::setButtonTexts(const QStringList& texts) {
    // Every subview goes, the buttons with them.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_buttons = {};
    m_buttons.reserve(qsizetype(m_columns * m_rows));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        PIEmojiButton* button = createButtonAtIndex(quint64(i));
        button->setText(texts.at(i));
        m_buttons.append(button);
        addToViewButton(button);
    }
}

PIEmojiButton* PIEmojiPageView::createButtonAtIndex(quint64 index) {
    auto* button = new PIEmojiButton;
    connect(button, &QAbstractButton::clicked, this, [this, button] { emojiButtonPressed(button); });
    // Clamping to at least 1 keeps a zero column count from dividing by zero.
    const quint64 columns = std::max<quint64>(m_columns, 1);
    // Index 10 with 8 columns lands in column 2 of row 1.
    const quint64 column = index % columns;
    const quint64 row = index / columns;
    const QRectF frame(XMarginForButtonInColumn(column), YMarginForButtonInRow(row), m_buttonSize.width(),
                       m_buttonSize.height());
    button->setGeometry(integral(frame));
    return button;
}

void PIEmojiPageView::addToViewButton(PIEmojiButton* button) {
    button->setParent(this);
    button->show();
}

qreal PIEmojiPageView::XMarginForButtonInColumn(quint64 column) const {
    // The leftover width is split into equal gaps: width 370 with 8 columns of 45 gives a spacing
    // of 1.25, so column 0 starts at 0.625 and column 1 at 46.875.
    const qreal spacing = (width() - m_buttonSize.width() * qreal(m_columns)) / qreal(m_columns);
    return (m_buttonSize.width() + spacing) * qreal(column) + spacing * 0.5;
}

qreal PIEmojiPageView::YMarginForButtonInRow(quint64 row) const {
    // Works the same way vertically; when the page is exactly rows × 37 tall, the spacing is 0 and
    // rows touch.
    const qreal spacing = (height() - m_buttonSize.height() * qreal(m_rows)) / qreal(m_rows);
    return (m_buttonSize.height() + spacing) * qreal(row) + spacing * 0.5;
}

void PIEmojiPageView::emojiButtonPressed(PIEmojiButton* sender) {
    // With no delegate, clicks are ignored.
    if (m_delegate == nullptr) {
        return;
    }
    // Only a button given backSpaceTag through setTag reports back-space; buttons made by
    // setButtonTexts keep tag 0 and report their emoji.
    if (sender->tag() == backSpaceTag) {
        m_delegate->emojiPageViewDidPressBackSpace(this);
    } else {
        m_delegate->emojiPageView(this, sender->text());
    }
}
