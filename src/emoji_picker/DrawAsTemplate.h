#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;
class QWidget;

/// Draws an icon as a shaded glyph: embossed at half opacity with a white edge below it, then
/// its shape filled with a vertical gradient (blue when highlighted, otherwise a grey shaded from
/// the view's text colour towards its window colour, so light on a dark palette; both half
/// transparent when disabled) and darkened along its upper inner edge. The shape is rendered at
/// the painter's device-pixel size, so it stays crisp at every scale. The painter's state is
/// left as it was.
void drawAsTemplate(QPainter& painter, const QIcon& image, const QRectF& rect, const QWidget* view, bool highlighted,
                    bool enabled);
