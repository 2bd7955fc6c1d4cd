#pragma once

#include "view_controllers/StoryboardSegue.h"
#include "view_controllers/ViewController.h"
#include "views/WidgetOwner.h"
#include "window_controllers/Window.h"

#include <QObject>
#include <QPointer>

/// Owns one top-level window and its content controller. The window can be asked for its
/// controller, so the application can find the controllers of its windows.
class WindowController : public QObject, public SegueSource {
    Q_OBJECT
public:
    explicit WindowController(QObject* parent = nullptr);
    ~WindowController() override;

    Window* window() const { return static_cast<Window*>(m_window.get()); }
    /// Takes the window (deleted with this controller unless it was placed in another window, which
    /// then owns it) and registers this as its controller.
    void setWindow(Window* window);
    /// The controller of a window, or null.
    static WindowController* controllerForWindow(const QWidget* window);

    ViewController* contentViewController() const { return m_contentViewController; }
    /// Makes the controller's view the window's content.
    void setContentViewController(ViewController* controller);

    /// Shows the window (restoring it when minimized), raises it and gives it the focus.
    virtual void showWindow(QObject* sender);
    /// Runs once window and content are in place.
    virtual void windowDidLoad() {}

protected:
    QObject* segueSourceObject() override { return this; }

private:
    QPointer<ViewController> m_contentViewController;
    // Declared last, so that the window goes first when this controller is destroyed, while the
    // rest of the controller is still whole.
    WidgetOwner m_window;
};
