#include "ViewController.h"

ViewController::ViewController(QObject* parent) : QObject(parent) {}

ViewController::~ViewController() {
    removeFromParentViewController();
    delete m_view.data();
}

QWidget* ViewController::view() {
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        m_loading = false;
        if (m_view) {
            viewDidLoad();
        }
    }
    return m_view;
}

void ViewController::setView(QWidget* view) {
    m_view = view;
}

QList<ViewController*> ViewController::childViewControllers() const {
    QList<ViewController*> children;
    for (const auto& child : m_children) {
        if (child) {
            children.append(child);
        }
    }
    return children;
}

void ViewController::addChildViewController(ViewController* child) {
    if (child == nullptr || child == this) {
        return;
    }
    child->removeFromParentViewController();
    child->m_parent = this;
    m_children.append(child);
}

void ViewController::removeFromParentViewController() {
    if (!m_parent) {
        return;
    }
    m_parent->m_children.removeAll(QPointer<ViewController>(this));
    m_parent = nullptr;
}
