/*
 * Lays a top-level widget out as a vertical stack: first a fixed-height title bar, whose
 * horizontal layout holds accessory views on either side of a stretch, then one content view.
 * setContentView and addTitlebarAccessoryViewController both rebuild the Tab order afterwards, so
 * the focus moves through the title bar from left to right and then into the content. setResizable
 * switches the outer layout's size constraint. mousePressEvent can turn a left press that no child
 * takes into a system window move.
 */
#include "window_controllers/Window.h"

#include "view_controllers/ViewController.h"
#include "views/Accessibility.h"
#include "views/TitleBarBackgroundView.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// Height in pixels of the title bar, fixed so that its accessories cannot stretch it.
constexpr int titleBarHeight = 34;
} // namespace

// The Qt::Window flag makes the widget a top-level window even when it is given a parent.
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

// The old content is taken out of the layout and unparented, not deleted, so it is no longer shown
// in or destroyed with this window.
void Window::setContentView(QWidget* view) {
    if (m_contentView) {
        m_layout->removeWidget(m_contentView);
        m_contentView->setParent(nullptr);
    }
    m_contentView = view;
    if (view != nullptr) {
        m_layout->addWidget(view);
    }
    updateTabOrder();
}

void Window::addTitlebarAccessoryViewController(ViewController* controller, Qt::Alignment layoutAttribute) {
    if (controller == nullptr || controller->view() == nullptr) {
        return;
    }
    // Held through QPointer, so an accessory controller that is deleted later drops out of
    // titlebarAccessoryViewControllers().
    m_accessories.append(controller);
    // The stretch stays between the left and the right accessories.
    if (layoutAttribute & Qt::AlignRight) {
        m_titleBarLayout->addWidget(controller->view());
    } else {
        // Inserting at 0 means the left accessory added last ends up leftmost: adding A and then B
        // on the left gives B, A, stretch.
        m_titleBarLayout->insertWidget(0, controller->view());
    }
    updateTabOrder();
}

void Window::updateTabOrder() {
    // A view added later joins the end of the window's chain whatever its place on screen.
    QList<QWidget*> parts;
    for (int index = 0; index < m_titleBarLayout->count(); ++index) {
        if (QWidget* widget = m_titleBarLayout->itemAt(index)->widget()) {
            parts.append(widget);
        }
    }
    if (m_contentView) {
        parts.append(m_contentView);
    }
    // One chain per part, in the order of parts, so the final order runs through the title bar
    // from left to right and then the content.
    QList<QList<QWidget*>> chains(parts.size());
    // Walks the window's current focus chain once, from the window back round to itself, so
    // widgets keep their present order within each part.
    for (QWidget* widget = nextInFocusChain(); widget != nullptr && widget != this;
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) == 0) {
            continue;
        }
        for (qsizetype part = 0; part < parts.size(); ++part) {
            // Each widget goes into the first part that contains it. Widgets outside every part
            // are left where the walk found them.
            if (parts[part]->isAncestorOf(widget)) {
                chains[part].append(widget);
                break;
            }
        }
    }
    QWidget* previous = nullptr;
    for (const QList<QWidget*>& chain : std::as_const(chains)) {
        for (QWidget* widget : chain) {
            if (previous != nullptr) {
                // Links each widget to the next, including across the end of one part and the
                // start of the next, so Tab runs through all parts as one sequence.
                QWidget::setTabOrder(previous, widget);
            }
            previous = widget;
        }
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
    // SetFixedSize pins the window to its layout's size hint, so the window follows its content
    // whenever that content's size hint changes.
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
