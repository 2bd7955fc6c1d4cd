#include "Window.h"

#include "Accessibility.h"
#include "TitleBarBackgroundView.h"
#include "ViewController.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {
constexpr int titleBarHeight = 34;
} // namespace

Window::Window(QWidget* parent) : QWidget(parent, Qt::Window) {
    Accessibility::setRole(this, QAccessible::Window);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_titleBar = new TitleBarBackgroundView(this);
    m_titleBar->setFixedHeight(titleBarHeight);
    m_titleBarLayout = new QHBoxLayout(m_titleBar);
    m_titleBarLayout->setContentsMargins(0, 0, 0, 0);
    m_titleBarLayout->setSpacing(0);
    m_titleBarLayout->addStretch();
    m_layout->addWidget(m_titleBar);
}

Window::~Window() = default;

void Window::setContentView(QWidget* view) {
    if (m_contentView) {
        m_layout->removeWidget(m_contentView);
        m_contentView->setParent(nullptr);
    }
    m_contentView = view;
    if (view != nullptr) {
        m_layout->addWidget(view);
    }
}

void Window::addTitlebarAccessoryViewController(ViewController* controller, Qt::Alignment layoutAttribute) {
    if (controller == nullptr || controller->view() == nullptr) {
        return;
    }
    m_accessories.append(controller);
    // The stretch stays between the left and the right accessories.
    if (layoutAttribute & Qt::AlignRight) {
        m_titleBarLayout->addWidget(controller->view());
    } else {
        m_titleBarLayout->insertWidget(0, controller->view());
    }
}

QList<ViewController*> Window::titlebarAccessoryViewControllers() const {
    QList<ViewController*> controllers;
    for (const auto& controller : m_accessories) {
        if (controller) {
            controllers.append(controller);
        }
    }
    return controllers;
}

void Window::setResizable(bool resizable) {
    m_resizable = resizable;
    m_layout->setSizeConstraint(resizable ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
}

void Window::mousePressEvent(QMouseEvent* event) {
    // Presses that no control takes reach the window: with a movable background they drag it.
    if (m_movableByWindowBackground && event->button() == Qt::LeftButton && windowHandle() != nullptr &&
        windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
