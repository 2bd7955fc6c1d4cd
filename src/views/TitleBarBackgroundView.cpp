/*
 * Paints the title bar's red gradient, built once in the constructor, across the whole widget.
 */
#include "views/TitleBarBackgroundView.h"

#include <QPainter>

namespace {
const QColor gradientStartColor = QColor::fromRgb(237, 28, 36);
const QColor gradientEndColor = QColor::fromRgb(180, 30, 34);
} // namespace

TitleBarBackgroundView::TitleBarBackgroundView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("titleBarBackgroundView"));
    createGradientLayer();
}

void TitleBarBackgroundView::createGradientLayer() {
    QLinearGradient gradient(QPointF(0, 0.5), QPointF(1, 0.5));
    // Object mode reads the points in the filled rectangle's unit square, so the gradient spans
    // the widget's full width at any size.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, gradientStartColor);
    gradient.setColorAt(1, gradientEndColor);
    m_gradientLayer = gradient;
    update();
}

void TitleBarBackgroundView::paintEvent(QPaintEvent* /*event*/) {
    if (!m_gradientLayer) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), *m_gradientLayer);
}
