#pragma once

#include "view_controllers/StoryboardSegue.h"
#include "views/WidgetOwner.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

/// A controller that owns one widget tree, its view, built on first use (loadView(), then
/// viewDidLoad()), until the view is placed in another widget, which owns it from then on.
/// Controllers can hold child controllers whose views sit inside their own.
class ViewController : public QObject, public SegueSource {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    /// The view, loaded first when needed.
    QWidget* view();
    bool isViewLoaded() const { return m_view.get() != nullptr; }
    /// Builds the view now unless it is built, for callers that need its widgets, not the view.
    void loadViewIfNeeded() { view(); }

    ViewController* parentViewController() const { return m_parent; }
    QList<ViewController*> childViewControllers() const;
    void addChildViewController(ViewController* child);
    void removeFromParentViewController();

    /// The controller that presented this one as a sheet, while the sheet is up.
    ViewController* presentingViewController() const { return m_presenting; }
    /// Shows `controller`'s view as a sheet: a window-modal dialog over this controller's window.
    /// The user closing the sheet dismisses it as dismissViewController() does.
    void presentViewControllerAsSheet(ViewController* controller);
    /// Takes down a sheet that this controller presented; its window closes, the controller stays.
    void dismissViewController(ViewController* controller);

    /// How a sheet or a page leaves: the controller that presented it dismisses it; otherwise the
    /// window of its view is closed. A view in no window stays as it is.
    void dismissOrCloseWindow();

protected:
    /// Builds the scene and hands its root to setView().
    virtual void loadView() = 0;
    virtual void viewDidLoad() {}
    void setView(QWidget* view);
    /// Deletes the view now, wherever it is placed. A controller whose view calls back into it
    /// (through lambdas that capture it, or a delegate) calls this from its own destructor, so
    /// that the view never outlives the whole controller.
    void destroyView();
    QObject* segueSourceObject() override { return this; }

private:
    QPointer<ViewController> m_parent;
    QList<QPointer<ViewController>> m_children;
    QPointer<ViewController> m_presenting;
    /// The dialog that shows this controller as a sheet.
    QPointer<QWidget> m_sheet;
    bool m_loading = false;
    // Declared last, so that the view goes first when this controller is destroyed, while the rest
    // of the controller is still whole.
    WidgetOwner m_view;
};
