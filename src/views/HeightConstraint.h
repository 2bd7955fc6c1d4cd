#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;

/// The height of one view as a single number, as a layout constraint holds it: setting the
/// constant resizes the view, at once or animated. The height shown can be kept within limits
/// (so a long list scrolls instead of outgrowing the screen) while the constant keeps its value.
class HeightConstraint final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int shownHeight READ shownHeight WRITE setShownHeight)
public:
    HeightConstraint(QWidget* view, int constant, QObject* parent = nullptr);

    int constant() const { return m_constant; }
    void setConstant(int constant);
    /// Sets the constant at once and moves the view's height to it over `milliseconds`.
    void animateConstant(int constant, int milliseconds);
    void setLimits(int minimum, int maximum);
    /// Added to the constant for the height shown (before the limits apply).
    void setShownOffset(int offset);

    int shownHeight() const;
    QWidget* view() const { return m_view; }

private:
    int limited(int height) const;
    void setShownHeight(int height);

    QPointer<QWidget> m_view;
    int m_constant;
    int m_minimum = 0;
    int m_maximum = QWIDGETSIZE_MAX;
    int m_offset = 0;
    QPointer<QPropertyAnimation> m_animation;
};
