#pragma once

#include "window_controllers/WindowController.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QVBoxLayout;

/// The one preferences window: a row of icon-and-title buttons across its top switches between
/// panes; the window takes the shown pane's size and titles itself after it.
///
/// A pane is any ViewController whose view has a sensible size hint. Adding one is a single call,
/// made where the window is built (instantiateController()):
///
///     controller->addPane(new IntegrationsPreferencesViewController(controller), tr("Integrations"),
///                         NamedImage::icon(QStringLiteral("preferences-integrations")));
///
/// The window owns its panes (they become child controllers of its content); each pane's view is
/// loaded the first time the pane is shown, once, and kept for the whole run, so the window opens
/// at the cost of its first pane.
class PreferencesWindowController final : public WindowController {
    Q_OBJECT
public:
    explicit PreferencesWindowController(QObject* parent = nullptr);
    ~PreferencesWindowController() override;

    /// The window with its panes (General, Presets), as the main screen's segue makes it; the
    /// first pane is shown.
    static PreferencesWindowController* instantiateController(QObject* parent = nullptr);

    /// Adds a pane after the others, with the title and icon of its button. The first pane added
    /// is shown.
    void addPane(ViewController* pane, const QString& title, const QIcon& icon);

    qsizetype paneCount() const { return m_panes.size(); }
    ViewController* pane(qsizetype index) const;
    QString paneTitle(qsizetype index) const;
    /// Shows a pane, building its view the first time: its button is checked, the window takes its
    /// size and its title.
    void selectPane(qsizetype index);
    qsizetype selectedPaneIndex() const { return m_selected; }

private:
    struct Pane {
        QPointer<ViewController> controller;
        QString title;
        QPointer<QAbstractButton> button;
    };

    ViewController& contentController();
    /// The pane's view, loaded if need be and put in the window (hidden) if it is not there yet;
    /// null for a pane without one.
    QWidget* placedView(const Pane& pane);

    QList<Pane> m_panes;
    qsizetype m_selected = -1;
    QPointer<QWidget> m_toolbar;
    QPointer<QVBoxLayout> m_paneLayout;
    QButtonGroup* m_buttons = nullptr;
};

/// Holds the preferences window's controller from the first time the main screen opens it until
/// the application ends, so that every later request shows the same window with the same panes.
class ActivePreferencesWindowHelper final {
public:
    static ActivePreferencesWindowHelper& shared();
    ~ActivePreferencesWindowHelper();

    PreferencesWindowController* activePreferencesWindow() const { return m_activePreferencesWindow.get(); }
    /// Takes the controller (one without a parent) into the helper's keeping; a controller kept
    /// before goes.
    void setActivePreferencesWindow(std::unique_ptr<PreferencesWindowController> controller);

    /// Deletes the window and its controller: called once the event loop has ended, before the
    /// application object goes, and between tests.
    void reset();

private:
    ActivePreferencesWindowHelper() = default;
    std::unique_ptr<PreferencesWindowController> m_activePreferencesWindow;
};
