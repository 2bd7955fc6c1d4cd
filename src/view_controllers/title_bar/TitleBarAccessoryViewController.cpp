/*
 * Builds the title bar's accessory: a white status label and a flat tool button, side by side in a
 * horizontal layout. The factory makes a controller only for its one storyboard and scene pair.
 * The view is built lazily in loadView. The label and button accessors and signConnected each call
 * loadViewIfNeeded first, so both widgets exist before they are touched. A click goes through
 * clickedRefresh to the shared sign manager's scan. signConnected hides the label and switches the
 * button's image between checked and refresh.
 */
#include "view_controllers/title_bar/TitleBarAccessoryViewController.h"

#include "platform/sign/KLSignManager.h"
#include "views/BarButtonStyle.h"
#include "views/NamedImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {
constexpr QSize refreshIconSize{18, 18};
constexpr int accessorySpacing = 6;
constexpr QMargins accessoryMargins{8, 0, 8, 0};
} // namespace

const QString TitleBarAccessoryViewController::storyboardName = QStringLiteral("TitleBarAccessory");
const QString TitleBarAccessoryViewController::sceneIdentifier = QStringLiteral("titlebarViewController");

ViewController* TitleBarAccessoryViewController::instantiateController(const QString& storyboard,
                                                                       const QString& identifier, QObject* parent) {
    // Both names must match exactly; any other pair, empty strings included, gives null.
    if (storyboard == storyboardName && identifier == sceneIdentifier) {
        return new TitleBarAccessoryViewController(parent);
    }
    return nullptr;
}

TitleBarAccessoryViewController::TitleBarAccessoryViewController(QObject* parent) : ViewController(parent) {}

TitleBarAccessoryViewController::~TitleBarAccessoryViewController() = default;

void TitleBarAccessoryViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("titleBarAccessoryView"));
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(accessoryMargins);
    layout->setSpacing(accessorySpacing);

    m_connectedStatusLabel = new QLabel(tr("No sign connected"), view);
    m_connectedStatusLabel->setObjectName(QStringLiteral("connectedStatusLabel"));
    QPalette palette = m_connectedStatusLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_connectedStatusLabel->setPalette(palette);
    layout->addWidget(m_connectedStatusLabel);

    m_refreshButton = new QToolButton(view);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setStyleSheet(BarButtonStyle::styleSheet());
    m_refreshButton->setIconSize(refreshIconSize);
    m_refreshButton->setIcon(NamedImage::icon(QStringLiteral("refresh")));
    m_refreshButton->setToolTip(tr("Search for signs"));
    m_refreshButton->setAccessibleName(tr("Search for signs"));
    m_refreshButton->setCursor(Qt::PointingHandCursor);
    // The lambda passes the button as the sender, which clickedRefresh does not use.
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { clickedRefresh(m_refreshButton); });
    layout->addWidget(m_refreshButton);
    setView(view);
}

void TitleBarAccessoryViewController::clickedRefresh(QObject* /*sender*/) {
    KLSignManager::sharedManager()->scanForSigns();
}

void TitleBarAccessoryViewController::signConnected(bool connected) {
    // A state change can arrive before the view is built; loading it first keeps both pointers
    // from being null below.
    loadViewIfNeeded();
    // True hides the label and shows the checked image; false shows the label again with the
    // refresh image.
    m_connectedStatusLabel->setHidden(connected);
    m_refreshButton->setIcon(NamedImage::icon(connected ? QStringLiteral("checked") : QStringLiteral("refresh")));
}
QLabel* TitleBarAccessoryViewController::connectedStatusLabel() {
    loadViewIfNeeded();
    return m_connectedStatusLabel;
}

QToolButton* TitleBarAccessoryViewController::refreshButton() {
    loadViewIfNeeded();
    return m_refreshButton;
}
