#include "window_controllers/MainWindowController.h"

#include "model/Settings.h"
#include "model/StateDocumentController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignManager.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/title_bar/TitleBarAccessoryViewController.h"
#include "views/SignPresetCollectionView.h"
#include "window_controllers/Window.h"

const QString MainWindowController::showOnboardingSegue = QStringLiteral("ShowOnboarding");

MainWindowController::MainWindowController(QObject* parent)
    : WindowController(parent), m_signManager(*KLSignManager::sharedManager()) {}

MainWindowController::~MainWindowController() {
    disconnect(m_signsObserver);
}

void MainWindowController::windowDidLoad() {
    WindowController::windowDidLoad();

    if (Window* window = this->window()) {
        // Our own red title bar runs under the frame, the window keeps the size its content
        // asks for, and it can be dragged by its background.
        window->setResizable(false);
        window->setMovableByWindowBackground(true);
    }

    addConnectedAccessoryView();

    m_signControlViewController = qobject_cast<SignControlViewController*>(contentViewController());
    Q_ASSERT(m_signControlViewController);
    if (m_signControlViewController) {
        m_signControlViewController->setSign(m_sign);
        // The window opens with the keyboard in the grid, its main content, rather than on the first
        // button of the title bar, whose focus ring would then show at every start.
        if (SignPresetCollectionViewController* grid = m_signControlViewController->presetCollectionViewController()) {
            grid->collectionView()->setFocus(Qt::OtherFocusReason);
        }
    }

    if (!UserDefaults::standard().boolForKey(Settings::shared().onboardingCompleteKey())) {
        performSegue(showOnboardingSegue, this);
    }

    // The observation reports the current list at once, then every change of it.
    m_signsObserver = connect(&m_signManager, &KLSignManager::availableSignsChanged, this,
                              &MainWindowController::availableSignsChanged);
    availableSignsChanged();
}

void MainWindowController::addConnectedAccessoryView() {
    ViewController* scene = TitleBarAccessoryViewController::instantiateController(
        TitleBarAccessoryViewController::storyboardName, TitleBarAccessoryViewController::sceneIdentifier, this);
    auto* accessory = qobject_cast<TitleBarAccessoryViewController*>(scene);
    if (accessory == nullptr) {
        delete scene;
        return;
    }
    accessory->setLayoutAttribute(Qt::AlignRight);
    if (Window* window = this->window()) {
        window->addTitlebarAccessoryViewController(accessory, accessory->layoutAttribute());
    }
    m_titleBarAccessoryViewController = accessory;
}

void MainWindowController::availableSignsChanged() {
    const QList<KLSign*> signs = m_signManager.availableSigns();
    if (m_sign && signs.contains(m_sign.data())) {
        return;
    }
    setSign(signs.isEmpty() ? nullptr : signs.first());
}

void MainWindowController::setSign(KLSign* sign) {
    m_sign = sign;
    const bool connected = m_sign != nullptr;

    StateDocumentController::shared().updateState([connected](SignState& state) { state.isConnected = connected; });

    if (m_signControlViewController) {
        m_signControlViewController->setSign(m_sign);
        // The window opens with the keyboard in the grid, its main content, rather than on the first
        // button of the title bar, whose focus ring would then show at every start.
        if (SignPresetCollectionViewController* grid = m_signControlViewController->presetCollectionViewController()) {
            grid->collectionView()->setFocus(Qt::OtherFocusReason);
        }
    }
    if (m_titleBarAccessoryViewController) {
        m_titleBarAccessoryViewController->signConnected(connected);
    }
}
