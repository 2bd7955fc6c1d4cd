#pragma once

#include "view_controllers/ViewController.h"

#include <QList>
#include <QPointer>

class QAction;
class QMenu;
class QToolButton;

/// The application's menu at the left of the main window's title bar: a button that opens a
/// menu of the application's own commands ("Check for Updates…", Quit).
class ApplicationMenuViewController final : public ViewController {
    Q_OBJECT
public:
    explicit ApplicationMenuViewController(QObject* parent = nullptr);
    ~ApplicationMenuViewController() override;

    /// Adds a command to the menu; a null action adds a separator.
    void addAction(QAction* action);

    QToolButton* menuButton();
    QMenu* menu();

protected:
    void loadView() override;

private:
    QPointer<QToolButton> m_menuButton;
    QPointer<QMenu> m_menu;
};
