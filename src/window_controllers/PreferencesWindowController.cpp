/*
 * Builds the preferences window: a fixed-size window whose content is a row of checkable tool
 * buttons, a sunken line and an area that holds the pane views. addPane makes each pane a child
 * controller of the content and gives it a button whose group id is its index in m_panes. A click
 * therefore reaches selectPane with that index through the exclusive group's idClicked. selectPane
 * places a pane's view on its first showing, hides the pane shown before, then retitles and
 * resizes the window. ActivePreferencesWindowHelper keeps one controller for the run and drops it
 * without deleting it if the application object is already gone.
 */
#include "window_controllers/PreferencesWindowController.h"

#include "view_controllers/preferences/AccountPreferencesViewController.h"
#include "view_controllers/preferences/ConsolePreferencesViewController.h"
#include "view_controllers/preferences/DevicesPreferencesViewController.h"
#include "view_controllers/preferences/GeneralPreferencesViewController.h"
#include "view_controllers/preferences/IntegrationsPreferencesViewController.h"
#include "view_controllers/preferences/PresetsPreferencesViewController.h"
#include "views/Accessibility.h"
#include "views/NamedImage.h"
#include "views/TitleBarBackgroundView.h"
#include "window_controllers/Window.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Size of each pane button's icon; the title is drawn under it.
constexpr QSize paneIconSize{32, 32};
// Left, top, right and bottom, in that order: 8 px at the sides and 6 px above and below the
// buttons.
constexpr QMargins toolbarMargins{8, 6, 8, 6};
constexpr int toolbarSpacing = 2;
// A pane with a short title still gets a button at least 72 px wide, so the row does not look
// uneven.
constexpr int paneButtonMinimumWidth = 72;

/// The window's content: the button row, a line, and the shown pane. The window controller
/// builds it; as a controller it parents the panes.
class PreferencesContentViewController final : public ViewController {
public:
    using ViewController::ViewController;

protected:
    // The view starts as an empty named widget; the window controller's constructor gives it its
    // layout once view() has loaded it.
    void loadView() override {
        auto* view = new QWidget;
        view->setObjectName(QStringLiteral("preferencesContentView"));
        setView(view);
    }
};

} // namespace

// Builds everything but the panes, which instantiateController() adds. The window goes to the base
// class before the content is set, because setContentViewController only places a view when there
// is a window to place it in.
PreferencesWindowController::PreferencesWindowController(QObject* parent) : WindowController(parent) {
    auto* window = new Window;
    window->setObjectName(QStringLiteral("preferencesWindow"));
    // The preferences follow the desktop's look: no red title bar of our own.
    window->titleBarView()->hide();
    window->setResizable(false);
    setWindow(window);

    auto* content = new PreferencesContentViewController(this);
    QWidget* view = content->view();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolbar = new QWidget(view);
    m_toolbar->setObjectName(QStringLiteral("paneToolbar"));
    // Announced as a tab list, so the PageTab buttons that addPane puts in it read as its tabs.
    Accessibility::setRole(m_toolbar, QAccessible::PageTabList);
    auto* toolbarLayout = new QHBoxLayout(m_toolbar);
    toolbarLayout->setContentsMargins(toolbarMargins);
    toolbarLayout->setSpacing(toolbarSpacing);
    // Two stretches with nothing between them: addPane inserts each button before the last
    // stretch, so the row of buttons stays centred however many there are.
    toolbarLayout->addStretch();
    toolbarLayout->addStretch();
    layout->addWidget(m_toolbar);

    auto* line = new QFrame(view);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* paneArea = new QWidget(view);
    paneArea->setObjectName(QStringLiteral("paneArea"));
    // Every placed pane view goes into this layout. Only the shown one is visible, and hidden
    // widgets take no room in it.
    m_paneLayout = new QVBoxLayout(paneArea);
    m_paneLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(paneArea);

    m_buttons = new QButtonGroup(this);
    // Checking one button unchecks the others, so at most one pane button is checked at a time.
    m_buttons->setExclusive(true);
    // The id is the pane's index, given in addPane, so a click selects the matching entry in
    // m_panes.
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int index) { selectPane(index); });

    // Set only after the layout is complete, so that the finished content view is what goes into
    // the window.
    setContentViewController(content);

    // Escape and Ctrl+W close the window, as they close other settings windows. A key field that
    // records takes both for itself first.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, window);
        // The shortcut belongs to the window, so it only fires while this window has the focus.
        connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

PreferencesWindowController::~PreferencesWindowController() = default;

// The order of the calls below fixes each pane's index: 0 General, 1 Console, 2 Presets, 3
// Integrations, 4 Account, 5 Devices. The first call selects General, and windowDidLoad runs only
// after all the panes are in.
PreferencesWindowController* PreferencesWindowController::instantiateController(QObject* parent) {
    auto* controller = new PreferencesWindowController(parent);
    controller->addPane(new GeneralPreferencesViewController(controller), tr("General"),
                        NamedImage::icon(QStringLiteral("preferences-general")));
    controller->addPane(new ConsolePreferencesViewController(controller), ConsolePreferencesViewController::title(),
                        ConsolePreferencesViewController::icon());
    controller->addPane(new PresetsPreferencesViewController(controller), tr("Presets"),
                        NamedImage::icon(QStringLiteral("preferences-presets")));
    controller->addPane(new IntegrationsPreferencesViewController(controller),
                        IntegrationsPreferencesViewController::title(), IntegrationsPreferencesViewController::icon());
    controller->addPane(new AccountPreferencesViewController(controller), AccountPreferencesViewController::title(),
                        AccountPreferencesViewController::icon());
    controller->addPane(new DevicesPreferencesViewController(controller), DevicesPreferencesViewController::title(),
                        DevicesPreferencesViewController::icon());
    controller->windowDidLoad();
    return controller;
}

// Dereferences without a check: it relies on the constructor having set the content controller
// before any pane is added.
ViewController& PreferencesWindowController::contentController() {
    return *contentViewController();
}

// A null pane is ignored and gets no button. Otherwise the pane becomes the content's child, gets
// a button inserted at the right end of the row, and then gets its entry; the third pane added,
// for example, gets button id 2 and index 2.
void PreferencesWindowController::addPane(ViewController* pane, const QString& title, const QIcon& icon) {
    if (pane == nullptr) {
        return;
    }
    contentController().addChildViewController(pane);

    auto* button = new QToolButton(m_toolbar);
    button->setObjectName(QStringLiteral("paneButton"));
    Accessibility::setRole(button, QAccessible::PageTab);
    button->setText(title);
    button->setIcon(icon);
    button->setIconSize(paneIconSize);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setMinimumWidth(paneButtonMinimumWidth);
    // Reachable with Tab, but a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    // The cast holds because the constructor gave m_toolbar a QHBoxLayout.
    auto* toolbarLayout = static_cast<QHBoxLayout*>(m_toolbar->layout());
    // Between the two stretches, after the buttons already there.
    toolbarLayout->insertWidget(toolbarLayout->count() - 1, button);
    // The id is the list's size before the append below, which is the index this pane is about to
    // get.
    m_buttons->addButton(button, static_cast<int>(m_panes.size()));

    m_panes.append(Pane{pane, title, button});
    // While nothing is selected, each addPane tries pane 0. m_selected stays -1 until a selectPane
    // call gets as far as showing a view.
    if (m_selected < 0) {
        selectPane(0);
    }
}

// view() loads the view on first use. Comparing parents against the pane area's widget makes the
// placing happen once. The view is hidden before addWidget reparents it, so it stays out of sight
// until selectPane shows it.
QWidget* PreferencesWindowController::placedView(const Pane& pane) {
    QWidget* view = pane.controller ? pane.controller->view() : nullptr;
    if (view != nullptr && view->parentWidget() != m_paneLayout->parentWidget()) {
        view->hide();
        m_paneLayout->addWidget(view);
    }
    return view;
}

// Null for an index out of range, and also for a pane whose controller has been deleted, since the
// QPointer then reads as null.
ViewController* PreferencesWindowController::pane(qsizetype index) const {
    return index >= 0 && index < m_panes.size() ? m_panes.at(index).controller.data() : nullptr;
}

QString PreferencesWindowController::paneTitle(qsizetype index) const {
    return index >= 0 && index < m_panes.size() ? m_panes.at(index).title : QString();
}

// An index out of range does nothing: the shown pane and the checked button stay as they are.
void PreferencesWindowController::selectPane(qsizetype index) {
    if (index < 0 || index >= m_panes.size()) {
        return;
    }
    const Pane& pane = m_panes.at(index);
    // Built the first time it is shown: the window opens with its first pane only.
    QWidget* view = placedView(pane);
    if (view == nullptr) {
        // Nothing to show: the pane shown stays, and so does its button.
        if (m_selected >= 0 && m_selected < m_panes.size() && m_panes.at(m_selected).button) {
            m_panes.at(m_selected).button->setChecked(true);
        }
        return;
    }
    if (m_selected >= 0 && m_selected < m_panes.size() && m_selected != index) {
        // Only a loaded view is hidden, so a pane is never built just to be hidden.
        if (ViewController* shown = m_panes.at(m_selected).controller; shown != nullptr && shown->isViewLoaded()) {
            shown->view()->hide();
        }
    }
    m_selected = index;
    if (pane.button) {
        pane.button->setChecked(true);
    }
    view->show();
    if (Window* window = this->window()) {
        window->setWindowTitle(pane.title);
        // Hidden panes take no room: the fixed-size window shrinks or grows to the shown one.
        window->adjustSize();
    }
}

// A function-local static: built on the first call and destroyed at program exit, after main
// returns.
ActivePreferencesWindowHelper& ActivePreferencesWindowHelper::shared() {
    static ActivePreferencesWindowHelper helper;
    return helper;
}

// After reset() the pointer is already empty, so both branches end with nothing left to delete.
ActivePreferencesWindowHelper::~ActivePreferencesWindowHelper() {
    // Widgets can only go while the application object exists; once it is gone, the controller is
    // left for the process to take with it.
    if (QCoreApplication::instance() == nullptr) {
        (void)m_activePreferencesWindow.release();
    }
}

// Assigning to the unique_ptr deletes any controller held before, along with its window.
void ActivePreferencesWindowHelper::setActivePreferencesWindow(
    std::unique_ptr<PreferencesWindowController> controller) {
    m_activePreferencesWindow = std::move(controller);
}

// Deletes the held controller, if any, and with it its window; the helper stays usable afterwards.
void ActivePreferencesWindowHelper::reset() {
    m_activePreferencesWindow.reset();
}
