#pragma once

#include "StoryboardSegue.h"
#include "ViewController.h"
#include "Window.h"

#include <QObject>
#include <QPointer>

/// Owns one top-level window and its content controller. The window can be asked for its
/// controller, so the application can find the controllers of its windows.
class WindowController : public QObject, public SegueSource {
    Q_OBJECT
public:
    explicit WindowController(QObject* parent = nullptr);
    ~WindowController() override;

    Window* window() const { return m_window; }
    /// Takes the window (deleted with this controller) and registers this as its controller.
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
    QPointer<Window> m_window;
    QPointer<ViewController> m_contentViewController;
};
