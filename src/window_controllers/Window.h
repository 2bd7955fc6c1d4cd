#pragma once

#include "view_controllers/ViewController.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;
class TitleBarBackgroundView;

/// A top-level window whose content reaches its top edge: a red title bar of our own (under the
/// window manager's frame) that holds accessory views, then the content view.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    QWidget* contentView() const { return m_contentView; }
    void setContentView(QWidget* view);
    TitleBarBackgroundView* titleBarView() const { return m_titleBar; }

    /// Places a controller's view in the title bar, at its left or right end.
    void addTitlebarAccessoryViewController(ViewController* controller, Qt::Alignment layoutAttribute);
    QList<ViewController*> titlebarAccessoryViewControllers() const;

    bool isResizable() const { return m_resizable; }
    /// A window that is not resizable keeps the size its content asks for.
    void setResizable(bool resizable);
    bool isMovableByWindowBackground() const { return m_movableByWindowBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByWindowBackground = movable; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    /// Tab goes in reading order: the title bar's accessories from left to right, then the
    /// content, each keeping its own order.
    void updateTabOrder();

    QVBoxLayout* m_layout;
    TitleBarBackgroundView* m_titleBar;
    QHBoxLayout* m_titleBarLayout;
    QPointer<QWidget> m_contentView;
    QList<QPointer<ViewController>> m_accessories;
    bool m_resizable = true;
    bool m_movableByWindowBackground = false;
};
