/*
 * Base for view controllers. view() builds the view lazily, guards against re-entry, and calls
 * viewDidLoad only once a view exists. Parent and child links are QPointers on both sides. A sheet
 * is a window-modal dialog that borrows the controller's view and gives it back on dismissal. The
 * destructor ends any presentation and detaches from the parent, so neither the presenter nor the
 * parent keeps a link to it.
 */
#include "view_controllers/ViewController.h"

#include <QDialog>
#include <QVBoxLayout>

ViewController::ViewController(QObject* parent) : QObject(parent) {}

ViewController::~ViewController() {
    if (m_presenting) {
        m_presenting->dismissViewController(this);
    }
    removeFromParentViewController();
}

QWidget* ViewController::view() {
    // m_loading stops a loadView that calls view() again from recursing; that inner call returns
    // null.
    if (!m_view.get() && !m_loading) {
        m_loading = true;
        loadView();
        m_loading = false;
        if (m_view.get()) {
            viewDidLoad();
        }
    }
    return m_view.get();
}

void ViewController::setView(QWidget* view) {
    m_view.reset(view);
}

void ViewController::destroyView() {
    // Wherever it is placed: its owner, a parent or this controller, learns that it is gone.
    delete m_view.get();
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
    // Detaching first means that adding an existing child again moves it to the end instead of
    // listing it twice.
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

void ViewController::presentViewControllerAsSheet(ViewController* controller) {
    // A controller that is already presented, or a presenter without a view, is refused.
    if (controller == nullptr || controller == this || controller->m_presenting || view() == nullptr) {
        return;
    }
    auto* sheet = new QDialog(view()->window());
    sheet->setObjectName(QStringLiteral("sheet"));
    sheet->setAccessibleName(controller->view()->accessibleName());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    controller->m_presenting = this;
    controller->m_sheet = sheet;
    // Escape or the window's close button: the sheet is gone, so is the presentation.
    connect(sheet, &QDialog::finished, controller, [this, controller] { dismissViewController(controller); });
    sheet->open();
}

void ViewController::dismissViewController(ViewController* controller) {
    if (controller == nullptr || controller->m_presenting != this) {
        return;
    }
    controller->m_presenting = nullptr;
    QPointer<QWidget> sheet = controller->m_sheet;
    controller->m_sheet = nullptr;
    if (!sheet) {
        return;
    }
    // The view belongs to its controller, not to the dialog that showed it.
    if (QWidget* view = controller->m_view.get()) {
        view->hide();
        view->setParent(nullptr);
    }
    // The finished handler is disconnected first, so closing the dialog here does not run the
    // dismissal a second time.
    sheet->disconnect(controller);
    sheet->close();
}

void ViewController::dismissOrCloseWindow() {
    if (m_presenting) {
        m_presenting->dismissViewController(this);
        return;
    }
    QWidget* view = m_view.get();
    if (view == nullptr) {
        return;
    }
    QWidget* window = view->window();
    // A view that is its own window is left as it is; only a view placed inside another window
    // closes that window.
    if (window != view) {
        window->close();
    }
}
