#pragma once

#include <QColor>
#include <QWidget>
#include <memory>

class QPainter;

class LayerView;

/// What a view draws when it is layer-backed: a fill, a border drawn inside the bounds and rounded
/// corners. The view repaints whenever one of them changes.
class Layer final {
public:
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    /// Draws the fill and the border into `bounds`, as the view shows them.
    void paint(QPainter& painter, const QRectF& bounds) const;

private:
    friend class LayerView;
    explicit Layer(LayerView& view) : m_view(view) {}

    LayerView& m_view;
    // A new layer is clear with an opaque black border of width 0, as layers start elsewhere.
    QColor m_backgroundColor = Qt::transparent;
    QColor m_borderColor = Qt::black;
    qreal m_borderWidth = 0;
    qreal m_cornerRadius = 0;
};

/// A plain view that can be made layer-backed; once it is, it paints its layer.
class LayerView : public QWidget {
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr);
    ~LayerView() override;

    bool wantsLayer() const { return m_layer != nullptr; }
    /// Gives the view a layer (kept from then on); false leaves an existing layer in place.
    void setWantsLayer(bool wantsLayer);
    /// The layer, or null while the view is not layer-backed.
    Layer* layer() const { return m_layer.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Layer> m_layer;
};
