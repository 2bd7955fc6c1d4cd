#include "emoji_picker/DrawAsTemplate.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <cmath>

namespace {

const QColor selectedTop = QColor::fromRgbF(0.0f, 0.15f, 0.75f);
const QColor selectedBottom = QColor::fromRgbF(0.0f, 0.55f, 0.98f);
// An unselected glyph is the text colour shaded towards the window colour: on a light window with
// black text a grey from 0.33 (bottom) to 0.46 (top). On a dark window the glyph is light, shaded
// less and with a fainter inner shadow, which would otherwise darken its thin strokes throughout.
constexpr qreal normalTopShade = 0.49;
constexpr qreal normalBottomShade = 0.35;
constexpr qreal darkWindowTopShade = 0.2;
constexpr qreal darkWindowBottomShade = 0.08;
constexpr float darkWindowInnerShadowAlpha = 0.35f;
constexpr qreal disabledAlpha = 0.5;
constexpr qreal embossFraction = 0.5;
// Both shadows fall one point below what casts them.
constexpr qreal shadowDrop = 1.0;
// The inner shadow: white 0.1 at 0.75 alpha, blurred over one point.
constexpr float innerShadowWhite = 0.1f;
constexpr float innerShadowAlpha = 0.75f;

// The image drawn into a transparent bitmap of `pixels`, offset down by `drop` pixels.
QImage renderShape(const QIcon& image, const QSize& pixels, int drop) {
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap pixmap = image.pixmap(pixels, 1.0);
    painter.drawPixmap(QRect(QPoint(0, drop), pixels), pixmap);
    return shape;
}

// The shape's alpha filled with one colour.
QImage tinted(const QImage& shape, const QColor& color) {
    QImage result = shape;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), color);
    return result;
}

// A one-pass box blur of the alpha-only image over `radius` pixels each way.
QImage blurred(const QImage& image, int radius) {
    if (radius <= 0) {
        return image;
    }
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const int taps = (2 * radius + 1) * (2 * radius + 1);
    painter.setOpacity(1.0 / std::sqrt(qreal(taps)));
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            painter.drawImage(QPoint(dx, dy), image);
        }
    }
    return result;
}

// Whether the palette draws light text on a dark window.
bool hasDarkWindow(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() <
           palette.color(QPalette::Active, QPalette::WindowText).lightnessF();
}

// The unselected glyph's colour at the top or the bottom of its gradient.
QColor shaded(const QPalette& palette, bool top) {
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const bool darkWindow = hasDarkWindow(palette);
    const qreal towardsWindow =
        darkWindow ? (top ? darkWindowTopShade : darkWindowBottomShade) : (top ? normalTopShade : normalBottomShade);
    const auto mix = [towardsWindow](float from, float to) { return from + (to - from) * float(towardsWindow); };
    return QColor::fromRgbF(mix(text.redF(), window.redF()), mix(text.greenF(), window.greenF()),
                            mix(text.blueF(), window.blueF()));
}

} // namespace

void drawAsTemplate(QPainter& painter, const QIcon& image, const QRectF& rect, const QWidget* view, bool highlighted,
                    bool enabled) {
    if (image.isNull() || rect.isEmpty()) {
        return;
    }
    painter.save();
    // The device actually drawn on: a widget rendered into an image paints through a redirection,
    // and then the image's pixel ratio counts, not the widget's.
    const QPaintDevice* device = painter.paintEngine() != nullptr ? painter.paintEngine()->paintDevice() : nullptr;
    const qreal ratio =
        device != nullptr ? device->devicePixelRatioF() : (view != nullptr ? view->devicePixelRatioF() : 1.0);
    const QSize pixels(int(rect.width() * ratio), int(rect.height() * ratio));
    if (pixels.isEmpty()) {
        painter.restore();
        return;
    }
    const int drop = int(std::lround(shadowDrop * ratio));
    const QImage shape = renderShape(image, pixels, 0);

    // Emboss: the image at half opacity over a white copy one point lower.
    QImage glyph(pixels, QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter layer(&glyph);
        layer.setOpacity(embossFraction);
        layer.drawImage(QPoint(0, drop), tinted(shape, Qt::white));
        layer.drawImage(QPoint(0, 0), shape);
    }

    // The shape filled with the gradient: the first colour at the bottom, the second at the top.
    const QPalette palette = view != nullptr ? view->palette() : QGuiApplication::palette();
    QColor top = highlighted ? selectedTop : shaded(palette, true);
    QColor bottom = highlighted ? selectedBottom : shaded(palette, false);
    if (!enabled) {
        top.setAlphaF(float(disabledAlpha));
        bottom.setAlphaF(float(disabledAlpha));
    }
    QImage fill(pixels, QImage::Format_ARGB32_Premultiplied);
    fill.fill(Qt::transparent);
    {
        QPainter layer(&fill);
        QLinearGradient gradient(0, pixels.height(), 0, 0);
        gradient.setColorAt(0, bottom);
        gradient.setColorAt(1, top);
        layer.fillRect(fill.rect(), gradient);

        // Inner shadow: what lies outside the shape casts a dark shadow one point down, which
        // shows only inside the shape, along its upper edges.
        QImage outside(pixels, QImage::Format_ARGB32_Premultiplied);
        outside.fill(Qt::white);
        {
            QPainter invert(&outside);
            invert.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            invert.drawImage(QPoint(0, 0), shape);
        }
        QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter shifted(&shadow);
            // Beyond the top edge everything counts as outside.
            shifted.fillRect(QRect(0, 0, pixels.width(), drop), Qt::white);
            shifted.drawImage(QPoint(0, drop), outside);
        }
        QColor shadowColor = QColor::fromRgbF(innerShadowWhite, innerShadowWhite, innerShadowWhite);
        shadowColor.setAlphaF(hasDarkWindow(palette) ? darkWindowInnerShadowAlpha : innerShadowAlpha);
        layer.drawImage(QPoint(0, 0), tinted(blurred(shadow, int(std::lround(ratio))), shadowColor));

        // Everything keeps only the shape's own alpha.
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.drawImage(QPoint(0, 0), shape);
    }
    {
        QPainter layer(&glyph);
        layer.drawImage(QPoint(0, 0), fill);
    }
    glyph.setDevicePixelRatio(ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect.topLeft(), glyph);
    painter.restore();
}
