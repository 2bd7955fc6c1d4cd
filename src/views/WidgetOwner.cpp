#include "views/WidgetOwner.h"

#include <QEvent>

WidgetOwner::~WidgetOwner() {
    release();
}

void WidgetOwner::reset(QWidget* widget) {
    release();
    m_widget = widget;
    if (widget != nullptr) {
        m_owned.reset(widget);
        widget->installEventFilter(this);
        followParent();
    }
}

bool WidgetOwner::eventFilter(QObject* watched, QEvent* event) {
    // Qt reports every new parent, a null one included, and none while a widget is being deleted.
    if (watched == m_widget && event->type() == QEvent::ParentChange) {
        followParent();
    }
    return false;
}

void WidgetOwner::release() {
    if (m_widget) {
        m_widget->removeEventFilter(this);
    } else {
        // Deleted elsewhere: there is nothing left to delete.
        (void)m_owned.release();
    }
    m_widget = nullptr;
    m_owned.reset();
}

void WidgetOwner::followParent() {
    if (m_widget->parentWidget() != nullptr) {
        (void)m_owned.release();
    } else if (!m_owned) {
        m_owned.reset(m_widget);
    }
}
