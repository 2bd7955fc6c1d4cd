#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <optional>

/// A horizontal strip of fully saturated hues with a round cursor. While the user drags on it,
/// it sends its action every 10 ms after the latest movement (and keeps sending while the button
/// is held still); when the button goes up it sends the action once more. With the focus, Left and
/// Right move the cursor in small steps of hue, Page Down and Page Up in large ones, Home and End
/// to the ends of the range; the action follows within 10 ms, at most once per period.
class ColorStripView final : public QWidget {
    Q_OBJECT
public:
    /// Space kept free around the cursor when it moves, on every side.
    static constexpr qreal cursorRedrawMargin = 10.0;
    /// How often a drag sends the action.
    static constexpr int actionIntervalMilliseconds = 10;
    static constexpr qreal cursorRingWidth = 4.0;
    /// The hue steps of the keys, as parts of the hue range.
    static constexpr qreal smallHueStep = 0.01;
    static constexpr qreal largeHueStep = 0.1;

    explicit ColorStripView(QWidget* parent = nullptr);

    /// Where the cursor is, once the user has placed it. Only x counts; y is kept as given.
    std::optional<QPointF> selectedPoint() const { return m_selectedPoint; }
    /// Moves the cursor, clamped into the hue range, and redraws the old and the new cursor only.
    void setSelectedPoint(const QPointF& point);

    /// The hue at x: red at both ends of the hue range, transparent outside it.
    QColor colorAt(const QPointF& point) const;
    /// The cursor's square for a cursor at x (clamped into the strip), aligned to device pixels.
    QRectF cursorRectForPoint(const QPointF& point) const;

    /// The range of x that carries a hue: [lo, hi].
    qreal hueRangeStart() const;
    qreal hueRangeEnd() const;
    /// The narrowest width at which the hue range is not empty, for a strip of this height.
    static int minimumWidthForHeight(int height);

    /// Whether a drag's action timer runs.
    bool isActionTimerActive() const { return m_actionTimer.isActive(); }
    /// Whether an action for keys is still to come (their period runs).
    bool isKeyActionPending() const { return m_keyActionTimer.isActive(); }

signals:
    /// The control's action.
    void actionTriggered(ColorStripView* sender);
    /// The cursor was placed or moved.
    void selectedPointChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void sendActionToTarget();
    qreal inset() const;
    QRect redrawArea(const QRectF& cursorRect) const;
    /// Moves the cursor to a hue (0 to 1 along the range) and sends the action once the key
    /// period has passed.
    void moveToHue(qreal hue);

    std::optional<QPointF> m_selectedPoint;
    QTimer m_actionTimer;
    /// Holds the action of keys back to one per period.
    QTimer m_keyActionTimer;
};
