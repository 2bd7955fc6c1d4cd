#pragma once

#include "StoryboardSegue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

/// A controller that owns one widget tree, its view, built on first use (loadView(), then
/// viewDidLoad()). Controllers can hold child controllers whose views sit inside their own.
class ViewController : public QObject, public SegueSource {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    /// The view, loaded first when needed.
    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }

    ViewController* parentViewController() const { return m_parent; }
    QList<ViewController*> childViewControllers() const;
    void addChildViewController(ViewController* child);
    void removeFromParentViewController();

protected:
    /// Builds the scene and hands its root to setView().
    virtual void loadView() = 0;
    virtual void viewDidLoad() {}
    void setView(QWidget* view);
    QObject* segueSourceObject() override { return this; }

private:
    QPointer<QWidget> m_view;
    QPointer<ViewController> m_parent;
    QList<QPointer<ViewController>> m_children;
    bool m_loading = false;
};
