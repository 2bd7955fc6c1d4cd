#include "RPBorderlessSegmentedControl.h"

#include "DrawAsTemplate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

// Images sit one point lower than centred, over the bar's bottom line.
constexpr qreal imageDrop = 1.0;
constexpr int preferredHeight = 28;
constexpr int preferredSegmentWidth = 32;

// CGRectIntegral: the smallest whole-number rectangle holding the given one.
QRectF integral(const QRectF& rect) {
    const qreal left = std::floor(rect.left());
    const qreal top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

} // namespace

QRectF RPBorderlessSegmentedCell::imageRect(const QSizeF& imageSize, const QRectF& frame) {
    QSizeF fitted;
    const qreal imageAspect = imageSize.width() / imageSize.height();
    const qreal frameAspect = frame.width() / frame.height();
    if (imageAspect > frameAspect) {
        fitted = QSizeF(frame.width(), frame.width() / imageAspect);
    } else {
        fitted = QSizeF(frame.height() * imageAspect, frame.height());
    }
    const qreal x = frame.x() + (frame.width() - fitted.width()) * 0.5;
    const qreal y = frame.y() + (frame.height() - fitted.height()) * 0.5 + imageDrop;
    return integral(QRectF(QPointF(x, y), fitted));
}

void RPBorderlessSegmentedCell::drawSegment(int segment, const QRectF& frame, QPainter& painter,
                                            const RPBorderlessSegmentedControl& view) const {
    const QIcon image = view.imageForSegment(segment);
    if (image.isNull() || frame.isEmpty()) {
        return;
    }
    const QList<QSize> sizes = image.availableSizes();
    const QSizeF size = sizes.isEmpty() ? QSizeF(RPBorderlessSegmentedControl::imageSize) : QSizeF(sizes.first());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    drawAsTemplate(painter, image, imageRect(size, frame), &view, view.isSelectedForSegment(segment), view.isEnabled());
}

RPBorderlessSegmentedControl::RPBorderlessSegmentedControl(QWidget* parent)
    : QWidget(parent), m_cell(std::make_unique<RPBorderlessSegmentedCell>()) {
    setObjectName(QStringLiteral("segmentsBar"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

RPBorderlessSegmentedControl::~RPBorderlessSegmentedControl() = default;

void RPBorderlessSegmentedControl::setSegmentCount(int count) {
    m_segments.resize(std::max(count, 0));
    if (m_selected >= segmentCount()) {
        m_selected = -1;
    }
    update();
}

QIcon RPBorderlessSegmentedControl::imageForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).image : QIcon();
}

void RPBorderlessSegmentedControl::setImage(const QIcon& image, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment].image = image;
        update();
    }
}

int RPBorderlessSegmentedControl::tagForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).tag : 0;
}

void RPBorderlessSegmentedControl::setTag(int tag, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment].tag = tag;
    }
}

void RPBorderlessSegmentedControl::setWidth(qreal width, int segment) {
    if (segment >= 0 && segment < segmentCount()) {
        m_segments[segment].width = width;
    }
}

qreal RPBorderlessSegmentedControl::widthForSegment(int segment) const {
    return segment >= 0 && segment < segmentCount() ? m_segments.at(segment).width : 0;
}

void RPBorderlessSegmentedControl::setSelectedSegment(int segment) {
    m_selected = segment >= 0 && segment < segmentCount() ? segment : -1;
    update();
}

QRectF RPBorderlessSegmentedControl::frameForSegment(int segment) const {
    if (segmentCount() == 0) {
        return {};
    }
    const qreal width = qreal(this->width()) / segmentCount();
    return QRectF(segment * width, 0, width, height() - 1);
}

QSize RPBorderlessSegmentedControl::sizeHint() const {
    return QSize(preferredSegmentWidth * std::max(segmentCount(), 1), preferredHeight);
}

void RPBorderlessSegmentedControl::paintEvent(QPaintEvent* /*event*/) {
    // No bezel and no background: only the segments' glyphs.
    QPainter painter(this);
    for (int segment = 0; segment < segmentCount(); ++segment) {
        m_cell->drawSegment(segment, frameForSegment(segment), painter, *this);
    }
    if (hasFocus()) {
        // Keyboard users see which tab the arrow keys move from.
        const QRectF frame = frameForSegment(m_selected).adjusted(2, 1, -2, 0);
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidthF(1.5);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(frame, 4, 4);
    }
}

int RPBorderlessSegmentedControl::segmentAt(const QPointF& point) const {
    if (segmentCount() == 0 || !rect().contains(point.toPoint())) {
        return -1;
    }
    const int segment = int(point.x() / (qreal(width()) / segmentCount()));
    return std::min(std::max(segment, 0), segmentCount() - 1);
}

void RPBorderlessSegmentedControl::choose(int segment) {
    if (segment < 0 || !isEnabled()) {
        return;
    }
    setSelectedSegment(segment);
    emit actionTriggered(this);
}

void RPBorderlessSegmentedControl::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
}

void RPBorderlessSegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = m_pressed;
    m_pressed = -1;
    if (event->button() == Qt::LeftButton && pressed >= 0 && segmentAt(event->position()) == pressed) {
        choose(pressed);
    }
}

void RPBorderlessSegmentedControl::keyPressEvent(QKeyEvent* event) {
    if (segmentCount() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Left && m_selected > 0) {
        choose(m_selected - 1);
    } else if (event->key() == Qt::Key_Right && m_selected < segmentCount() - 1) {
        choose(m_selected + 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}
