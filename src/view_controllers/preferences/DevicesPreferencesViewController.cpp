/*
 * Builds the Devices preferences pane: a read-only table of the manager's signs, driven by a
 * SignsArrayController, and an Update button. Selection changes on the array controller reach
 * selectionDidChange through a stored connection. That method sets canUpdateSelectedSign from the
 * first selected sign's firmware version, and the property's change signal enables or disables the
 * button. updateFirmware sends nothing: it returns quietly when an update is possible and
 * otherwise calls the beep function, which defaults to QApplication::beep.
 */
#include "view_controllers/preferences/DevicesPreferencesViewController.h"

#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignManager.h"
#include "view_controllers/preferences/PaneLayout.h"
#include "view_controllers/preferences/SignsArrayController.h"
#include "views/NamedImage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int tableMinimumHeight = 160;
constexpr int sectionSpacing = 10;
} // namespace

QString DevicesPreferencesViewController::title() {
    return tr("Devices");
}

QIcon DevicesPreferencesViewController::icon() {
    return NamedImage::templateIcon(QStringLiteral("preferences-devices"));
}

DevicesPreferencesViewController::DevicesPreferencesViewController(QObject* parent)
    : ViewController(parent), m_signManager(KLSignManager::sharedManager()), m_beep(&QApplication::beep) {}

DevicesPreferencesViewController::~DevicesPreferencesViewController() {
    // Cuts the selection connection before the members go, so no selection change reaches
    // selectionDidChange while this object is being destroyed.
    QObject::disconnect(m_selectionObservation);
}

void DevicesPreferencesViewController::loadView() {
    QVBoxLayout* layout =
        PaneLayout::makeView(QStringLiteral("devicesPreferencesView"), title(), icon(), sectionSpacing);
    QWidget* view = layout->parentWidget();
    PaneLayout::addHeading(layout, tr("Connected signs"));

    // The array controller is a child of this controller, not of the view, and reads its signs
    // from the same manager.
    auto* controller = new SignsArrayController(m_signManager, this);
    controller->setObjectName(QStringLiteral("signsArrayController"));
    m_signsTableView = new QTableView(view);
    m_signsTableView->setObjectName(QStringLiteral("signsTableView"));
    m_signsTableView->setAccessibleName(tr("Connected signs"));
    m_signsTableView->setModel(controller);
    // The table uses the array controller's selection model, so both work on one selection.
    m_signsTableView->setSelectionModel(controller->selectionModel());
    m_signsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected, but only the first selected sign decides whether Update is
    // possible.
    m_signsTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_signsTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab leave the table; the arrow keys move within it.
    m_signsTableView->setTabKeyNavigation(false);
    m_signsTableView->setShowGrid(false);
    m_signsTableView->setAlternatingRowColors(true);
    m_signsTableView->setWordWrap(false);
    m_signsTableView->verticalHeader()->hide();
    m_signsTableView->horizontalHeader()->setSectionResizeMode(SignsArrayController::PortColumn, QHeaderView::Stretch);
    m_signsTableView->horizontalHeader()->setSectionResizeMode(SignsArrayController::VersionColumn,
                                                               QHeaderView::ResizeToContents);
    m_signsTableView->setMinimumHeight(tableMinimumHeight);
    layout->addWidget(m_signsTableView, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_updateButton = new QPushButton(tr("Update"), view);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setAutoDefault(false);
    // Starts from the stored flag, which is false until a selection arrives, and then follows
    // canUpdateSelectedSignChanged.
    m_updateButton->setEnabled(m_canUpdateSelectedSign);
    connect(this, &DevicesPreferencesViewController::canUpdateSelectedSignChanged, m_updateButton,
            &QPushButton::setEnabled);
    connect(m_updateButton, &QPushButton::clicked, this, [this] { updateFirmware(m_updateButton); });
    buttons->addWidget(m_updateButton);
    layout->addLayout(buttons);
    setView(view);

    // Attached after setView; the button stays disabled until the selection first changes.
    setSignsArrayController(controller);
}

KLSignManager* DevicesPreferencesViewController::signManager() const {
    return m_signManager;
}

void DevicesPreferencesViewController::setCanUpdateSelectedSign(bool canUpdate) {
    m_canUpdateSelectedSign = canUpdate;
    emit canUpdateSelectedSignChanged(canUpdate);
}

void DevicesPreferencesViewController::setSignsArrayController(SignsArrayController* controller) {
    m_signsArrayController = controller;
    // Nothing is delivered now: the first answer comes with the first change of the selection.
    QObject::disconnect(m_selectionObservation);
    // Resetting to an empty connection means a later call, or the destructor, has nothing stale to
    // disconnect.
    m_selectionObservation = {};
    if (controller != nullptr) {
        m_selectionObservation = connect(controller, &SignsArrayController::selectedObjectsChanged, this,
                                         &DevicesPreferencesViewController::selectionDidChange);
    }
}

void DevicesPreferencesViewController::selectionDidChange() {
    const QList<KLSign*> selected =
        m_signsArrayController ? m_signsArrayController->selectedObjects() : QList<KLSign*>{};
    // value(0) gives null for an empty selection, so an empty selection disables Update.
    const KLSign* first = selected.value(0);
    // For example, a first selected sign at version 0.2 gives 0.2F < 0.3F, which is true; a sign
    // at 0.3, or no selection, gives false.
    setCanUpdateSelectedSign(first != nullptr && isOlderThanLatest(first->version()));
}

void DevicesPreferencesViewController::updateFirmware(QObject* /*sender*/) {
    const KLSign* first = m_signsArrayController ? m_signsArrayController->selectedObjects().value(0) : nullptr;
    // Skipping the beep needs both the flag and a current first selection; with nothing selected
    // the beep sounds even if the flag is still true.
    if (m_canUpdateSelectedSign && first != nullptr) {
        // No firmware is sent from here.
        return;
    }
    if (m_beep) {
        // An empty function set through setBeep makes Update silent.
        m_beep();
    }
}

void DevicesPreferencesViewController::setBeep(std::function<void()> beep) {
    m_beep = std::move(beep);
}

QTableView* DevicesPreferencesViewController::signsTableView() {
    loadViewIfNeeded();
    return m_signsTableView;
}

QPushButton* DevicesPreferencesViewController::updateButton() {
    loadViewIfNeeded();
    return m_updateButton;
}
