/*
 * Keeps a widget's fixed height tied to a stored constant, shown through an offset and clamped to
 * limits, and changes it at once or through a property animation on shownHeight. The constant
 * itself is never clamped; limited() derives the height shown, so new limits or offsets reapply to
 * the same constant. A running animation is stopped before a new constant takes effect, and while
 * one runs, limit and offset changes leave the height to it.
 */
#include "views/HeightConstraint.h"

#include <QPropertyAnimation>
#include <algorithm>

HeightConstraint::HeightConstraint(QWidget* view, int constant, QObject* parent)
    : QObject(parent), m_view(view), m_constant(constant) {
    setShownHeight(limited(constant));
}

void HeightConstraint::setConstant(int constant) {
    // Stopping first keeps a running animation from writing its old end value over the new height.
    if (m_animation) {
        m_animation->stop();
    }
    m_constant = constant;
    setShownHeight(limited(constant));
}

void HeightConstraint::animateConstant(int constant, int milliseconds) {
    if (m_animation) {
        m_animation->stop();
    }
    m_constant = constant;
    // Each animation frame writes shownHeight through setShownHeight; the end value is clamped
    // now, so limits changed mid-animation do not retarget it.
    auto* animation = new QPropertyAnimation(this, "shownHeight", this);
    animation->setDuration(milliseconds);
    animation->setStartValue(shownHeight());
    animation->setEndValue(limited(constant));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HeightConstraint::setLimits(int minimum, int maximum) {
    m_minimum = minimum;
    // Raising the maximum to the minimum keeps std::clamp's lower bound at or below its upper
    // bound: setLimits(100, 40) gives the range 100..100.
    m_maximum = std::max(minimum, maximum);
    if (!m_animation) {
        setShownHeight(limited(m_constant));
    }
}

void HeightConstraint::setShownOffset(int offset) {
    m_offset = offset;
    if (!m_animation) {
        setShownHeight(limited(m_constant));
    }
}

int HeightConstraint::shownHeight() const {
    return m_view ? m_view->height() : 0;
}

int HeightConstraint::limited(int height) const {
    // Example: constant 300, offset 20, limits 0..250 gives min(320, 250) = 250.
    return std::clamp(height + m_offset, m_minimum, m_maximum);
}

void HeightConstraint::setShownHeight(int height) {
    if (m_view) {
        // Limits set below zero still never give the widget a negative fixed height.
        m_view->setFixedHeight(std::max(height, 0));
    }
}
