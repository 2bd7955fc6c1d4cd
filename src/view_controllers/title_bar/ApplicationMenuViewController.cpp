#include "view_controllers/title_bar/ApplicationMenuViewController.h"

#include "views/Accessibility.h"
#include "views/BarButtonStyle.h"
#include "views/NamedImage.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace {
constexpr QSize menuIconSize{18, 18};
constexpr QMargins accessoryMargins{8, 0, 8, 0};
// A light stock button would stand out on the red bar: the button is drawn as the bar's other
// buttons are, with a soft white wash while its menu is open and no menu arrow.
constexpr auto menuButtonExtraStyle = "QToolButton:pressed, QToolButton:open { background: rgba(255, 255, 255, 70); }"
                                      "QToolButton::menu-indicator { image: none; width: 0px; }";
} // namespace

ApplicationMenuViewController::ApplicationMenuViewController(QObject* parent) : ViewController(parent) {}

ApplicationMenuViewController::~ApplicationMenuViewController() = default;

void ApplicationMenuViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("applicationMenuView"));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(accessoryMargins);

    // The menu itself keeps the desktop's look; only the button is drawn for the red bar.
    m_menu = new QMenu(view);
    m_menu->setObjectName(QStringLiteral("applicationMenu"));
    m_menuButton = new QToolButton(view);
    m_menuButton->setObjectName(QStringLiteral("applicationMenuButton"));
    // Qt's own action for a menu that opens at once does nothing; this one opens it.
    Accessibility::setRole(m_menuButton, QAccessible::ButtonMenu);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setIconSize(menuIconSize);
    m_menuButton->setIcon(NamedImage::icon(QStringLiteral("menu")));
    m_menuButton->setToolTip(tr("Kelvaro menu"));
    m_menuButton->setAccessibleName(tr("Kelvaro menu"));
    m_menuButton->setCursor(Qt::PointingHandCursor);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(BarButtonStyle::styleSheet() + QLatin1String(menuButtonExtraStyle));
    m_menuButton->setMenu(m_menu);
    // Opened from the keyboard (no mouse button down), the menu starts on its first command, so
    // Return runs it and the arrows move on from there.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            return;
        }
        // Chosen once the menu is on screen.
        QMetaObject::invokeMethod(
            m_menu,
            [menu = m_menu] {
                if (!menu || !menu->isVisible() || menu->activeAction() != nullptr) {
                    return;
                }
                for (QAction* action : menu->actions()) {
                    if (!action->isSeparator() && action->isVisible() && action->isEnabled()) {
                        menu->setActiveAction(action);
                        return;
                    }
                }
            },
            Qt::QueuedConnection);
    });
    layout->addWidget(m_menuButton);
    setView(view);
}

void ApplicationMenuViewController::addAction(QAction* action) {
    loadViewIfNeeded();
    if (action == nullptr) {
        m_menu->addSeparator();
    } else {
        m_menu->addAction(action);
    }
}

QToolButton* ApplicationMenuViewController::menuButton() {
    loadViewIfNeeded();
    return m_menuButton;
}

QMenu* ApplicationMenuViewController::menu() {
    loadViewIfNeeded();
    return m_menu;
}
