#include "views/ColorStripView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// The hue range leaves half the strip's height plus this much free at each end, so the cursor
// at either end stays inside the strip.
constexpr qreal hueInsetExtra = 10.0;
// The cursor is this much lower than the strip, and sits this far from its top edge.
constexpr qreal cursorHeightReduction = 4.0;
constexpr qreal cursorTopOffset = 2.0;
// Painted columns reach this far beyond the area being drawn.
constexpr qreal gradientOverdraw = 2.0;
constexpr qreal gradientColumnWidth = 1.0;
// The ring's shadow: black at 0.4 alpha, blurred over 4 points, not offset.
constexpr qreal cursorShadowAlpha = 0.4;
constexpr int cursorShadowBlur = 4;
// The focus ring: a light line around the strip, as the grid draws around a focused tile.
const QColor focusRingColor = QColor::fromRgb(255, 255, 255, 200);
constexpr qreal focusRingWidth = 2.0;
constexpr qreal focusRingRadius = 4.0;

qreal alignToPixel(qreal value, qreal ratio) {
    return std::round(value * ratio) / ratio;
}

} // namespace

ColorStripView::ColorStripView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("colorStripView"));
    m_actionTimer.setInterval(actionIntervalMilliseconds);
    m_actionTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_actionTimer, &QTimer::timeout, this, &ColorStripView::sendActionToTarget);
    m_keyActionTimer.setInterval(actionIntervalMilliseconds);
    m_keyActionTimer.setSingleShot(true);
    m_keyActionTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_keyActionTimer, &QTimer::timeout, this, &ColorStripView::sendActionToTarget);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
}

qreal ColorStripView::inset() const {
    return height() * 0.5 + hueInsetExtra;
}

qreal ColorStripView::hueRangeStart() const {
    return rect().x() + inset();
}

qreal ColorStripView::hueRangeEnd() const {
    // The bounds' maximum x is x + width, not QRect::right().
    return rect().x() + width() - inset();
}

int ColorStripView::minimumWidthForHeight(int height) {
    return int(std::ceil(height + 2 * hueInsetExtra)) + 1;
}

QColor ColorStripView::colorAt(const QPointF& point) const {
    const qreal lo = hueRangeStart();
    const qreal hi = hueRangeEnd();
    if (point.x() < lo || point.x() > hi || !(hi > lo)) {
        return QColor(Qt::transparent);
    }
    const qreal hue = (point.x() - lo) / (hi - lo);
    // Qt takes hue 1 as a full turn, which is red again, like hue 0.
    return QColor::fromHsvF(float(hue >= 1.0 ? 0.0 : hue), 1.0f, 1.0f, 1.0f);
}

QRectF ColorStripView::cursorRectForPoint(const QPointF& point) const {
    const qreal x = std::min(std::max(point.x(), qreal(rect().x())), qreal(rect().x() + width()));
    const qreal side = height() - cursorHeightReduction;
    const QRectF square(x - side * 0.5, rect().y() + cursorTopOffset, side, side);
    const qreal ratio = devicePixelRatioF();
    const qreal left = alignToPixel(square.left(), ratio);
    const qreal top = alignToPixel(square.top(), ratio);
    return QRectF(QPointF(left, top),
                  QPointF(alignToPixel(square.right(), ratio), alignToPixel(square.bottom(), ratio)));
}

QRect ColorStripView::redrawArea(const QRectF& cursorRect) const {
    return cursorRect.adjusted(-cursorRedrawMargin, -cursorRedrawMargin, cursorRedrawMargin, cursorRedrawMargin)
        .toAlignedRect();
}

void ColorStripView::setSelectedPoint(const QPointF& point) {
    qreal x = point.x();
    // Raised first, then lowered: on a strip too narrow for a range, hi wins.
    x = std::max(x, hueRangeStart());
    x = std::min(x, hueRangeEnd());
    if (m_selectedPoint) {
        update(redrawArea(cursorRectForPoint(*m_selectedPoint)));
    }
    m_selectedPoint = QPointF(x, point.y());
    update(redrawArea(cursorRectForPoint(*m_selectedPoint)));
    emit selectedPointChanged();
}

void ColorStripView::moveToHue(qreal hue) {
    const qreal lo = hueRangeStart();
    const qreal y = m_selectedPoint ? m_selectedPoint->y() : height() * 0.5;
    setSelectedPoint(QPointF(lo + std::clamp(hue, 0.0, 1.0) * (hueRangeEnd() - lo), y));
    // Keys pressed faster than the period (a held key repeating) still send one action per
    // period, and the last one carries where the cursor ended.
    if (!m_keyActionTimer.isActive()) {
        m_keyActionTimer.start();
    }
}

void ColorStripView::sendActionToTarget() {
    emit actionTriggered(this);
}

void ColorStripView::mousePressEvent(QMouseEvent* event) {
    // The press only starts tracking; the cursor moves with the drag or the release.
    event->accept();
}

void ColorStripView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    setSelectedPoint(event->position());
    // Each movement restarts the period, so a fast drag holds the action back until it pauses.
    m_actionTimer.start();
}

void ColorStripView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setSelectedPoint(event->position());
    m_actionTimer.stop();
    sendActionToTarget();
}

void ColorStripView::keyPressEvent(QKeyEvent* event) {
    const qreal lo = hueRangeStart();
    const qreal range = hueRangeEnd() - lo;
    // Without a cursor the keys start from the beginning of the range.
    const qreal hue = m_selectedPoint && range > 0 ? (m_selectedPoint->x() - lo) / range : 0.0;
    switch (event->key()) {
    case Qt::Key_Left:
        moveToHue(hue - smallHueStep);
        break;
    case Qt::Key_Right:
        moveToHue(hue + smallHueStep);
        break;
    case Qt::Key_PageDown:
        moveToHue(hue - largeHueStep);
        break;
    case Qt::Key_PageUp:
        moveToHue(hue + largeHueStep);
        break;
    case Qt::Key_Home:
        moveToHue(0.0);
        break;
    case Qt::Key_End:
        moveToHue(1.0);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ColorStripView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ColorStripView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ColorStripView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    const int first = int(dirty.x() - gradientOverdraw);
    const int end = int(dirty.x() + dirty.width() + gradientOverdraw);
    for (int x = first; x < end; ++x) {
        const QColor color = colorAt(QPointF(x, 0));
        if (color.alpha() == 0) {
            continue; // the clear colour, drawn source-over, leaves the background as it is
        }
        painter.fillRect(QRectF(x, rect().y(), gradientColumnWidth, height()), color);
    }

    painter.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        const qreal inset = focusRingWidth / 2;
        painter.setPen(QPen(focusRingColor, focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), focusRingRadius,
                                focusRingRadius);
    }
    if (!m_selectedPoint) {
        return;
    }
    const QRectF square = cursorRectForPoint(*m_selectedPoint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorAt(*m_selectedPoint));
    painter.drawEllipse(square);
    // Only the ring casts the shadow: soft rings under it, fading outwards.
    painter.setBrush(Qt::NoBrush);
    for (int blur = cursorShadowBlur; blur >= 1; --blur) {
        QColor shadow(Qt::black);
        shadow.setAlphaF(float(cursorShadowAlpha / cursorShadowBlur));
        painter.setPen(QPen(shadow, cursorRingWidth + 2.0 * blur));
        painter.drawEllipse(square);
    }
    painter.setPen(QPen(Qt::white, cursorRingWidth));
    painter.drawEllipse(square);
}
