/*
 * Draws an optional layer for a widget: each Layer setter stores its value and asks the owning
 * view to repaint, and LayerView creates the layer once on request and, from then on, passes its
 * whole rect to Layer::paint on every paint event.
 */
#include "views/LayerView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

void Layer::setBackgroundColor(const QColor& color) {
    m_backgroundColor = color;
    m_view.update();
}

void Layer::setBorderColor(const QColor& color) {
    m_borderColor = color;
    m_view.update();
}

void Layer::setBorderWidth(qreal width) {
    m_borderWidth = width;
    m_view.update();
}

void Layer::setCornerRadius(qreal radius) {
    m_cornerRadius = radius;
    m_view.update();
}

void Layer::paint(QPainter& painter, const QRectF& bounds) const {
    // Saving and restoring keeps the antialiasing hint and pen changes off the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Capping the radius at half the shorter side keeps opposite corners from overlapping: 40×100
    // bounds allow at most 20.
    const qreal maximumRadius = std::min(bounds.width(), bounds.height()) / 2;
    const qreal radius = std::clamp(m_cornerRadius, qreal(0), maximumRadius);

    QPainterPath outline;
    outline.addRoundedRect(bounds, radius, radius);
    painter.fillPath(outline, m_backgroundColor);

    // The border lies inside the bounds, so its stroke runs along a rectangle inset by half its width.
    const qreal borderWidth = std::min(m_borderWidth, maximumRadius);
    // Width is capped like the radius so the inset rectangle cannot turn inside out; a zero width
    // or fully transparent colour draws no border.
    if (borderWidth > 0 && m_borderColor.alpha() > 0) {
        const qreal inset = borderWidth / 2;
        // Shrinking the radius by the inset keeps the stroke's centre line parallel to the filled
        // outline's corners.
        const qreal innerRadius = std::max(radius - inset, qreal(0));
        QPainterPath border;
        border.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), innerRadius, innerRadius);
        painter.strokePath(border, QPen(m_borderColor, borderWidth));
    }
    painter.restore();
}

LayerView::LayerView(QWidget* parent) : QWidget(parent) {}

LayerView::~LayerView() = default;

void LayerView::setWantsLayer(bool wantsLayer) {
    if (wantsLayer && !m_layer) {
        m_layer.reset(new Layer(*this));
        update();
    }
}

void LayerView::paintEvent(QPaintEvent* /*event*/) {
    // A view without a layer paints nothing of its own.
    if (!m_layer) {
        return;
    }
    QPainter painter(this);
    m_layer->paint(painter, rect());
}
