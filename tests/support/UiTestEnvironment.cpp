/*
 * Sets up the shared state a user-interface test runs against and takes it down afterwards. The
 * constructor installs a fake keychain store and an in-process hot-key service, and points the
 * status integration addresses at a closed loopback port. It also resets the preset controller and
 * user defaults and gives the sign manager an empty device folder and no ports. The destructor
 * waits for network replies, carries out pending deletions and undoes these steps. Free helpers
 * wrap a SignSimulatorProcess as a SimulatedSign, record status notifications and find or delete
 * top-level widgets by object name.
 */
#include "tests/support/UiTestEnvironment.h"

#include "integrations/KeychainHelper.h"
#include "model/PresetController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/InProcessHotKeyService.h"
#include "platform/keychain/FakeSecretStore.h"
#include "platform/network/QtNetworkServices.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignManager.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/SignSimulatorProcess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

constexpr int waitMilliseconds = 5000;

// Gives none when the file cannot be opened; otherwise whatever fromXml makes of its contents.
std::optional<PlistValue> readPlist(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return PropertyList::fromXml(file.readAll());
}

/// A port on 127.0.0.1 on which nothing listens.
quint16 unusedLoopbackPort() {
    // The server closes when it goes out of scope, so the port was free a moment ago but is not
    // reserved; a failed listen gives port 0.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

UiTestEnvironment::UiTestEnvironment() : m_keychain(std::make_unique<FakeSecretStore>()) {
    KeychainHelper::setSharedStoreForTesting(m_keychain.get());
    // All three integrations get the same address, so their requests are refused on this machine
    // rather than leaving it.
    const QByteArray nowhere = "http://127.0.0.1:" + QByteArray::number(unusedLoopbackPort());
    m_folders.set("KELVARO_SLACK_API_URL", nowhere);
    m_folders.set("KELVARO_IFTTT_URL", nowhere);
    m_folders.set("KELVARO_STATUS_IMAGE_URL", nowhere);
    // Keys are registered with a service that needs no display; tests press them themselves.
    GlobalHotKeyService::setShared(std::make_unique<InProcessHotKeyService>());
    // m_folders is built before this body runs, so these resets already see the test's empty
    // folders.
    PresetController::shared().resetForTesting();
    UserDefaults::standard().resetForTesting();
    const QString devices = m_folders.root() + QStringLiteral("/dev");
    QDir().mkpath(devices);
    KLSignManager::sharedManager()->setDeviceDirectory(devices);
    // An empty list means the manager searches no port until a test names one.
    setSignPorts({});
}

UiTestEnvironment::~UiTestEnvironment() {
    // Status requests that an activation started end (refused) before the test's folders go.
    const auto requestsRunning = [] {
        const auto replies = QtNetworkServices::session().findChildren<QNetworkReply*>();
        return std::any_of(replies.begin(), replies.end(),
                           [](const QNetworkReply* reply) { return reply->isRunning(); });
    };
    // The wait is bounded: after 5000 ms the test goes on with a warning instead of failing.
    if (!QTest::qWaitFor([&] { return !requestsRunning(); }, waitMilliseconds)) {
        qWarning("status requests still running at the end of the test");
    }
    // No event loop runs here to carry out deletions asked for, so they are done now, before the
    // shared services below are reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PresetController::shared().resetForTesting();
    UserDefaults::standard().resetForTesting();
    GlobalHotKeyService::setShared(nullptr);
    KeychainHelper::setSharedStoreForTesting(nullptr);
}

InProcessHotKeyService& UiTestEnvironment::hotKeys() {
    // The cast holds while a UiTestEnvironment lives, because its constructor installs the
    // InProcessHotKeyService it assumes.
    return static_cast<InProcessHotKeyService&>(GlobalHotKeyService::shared());
}

QString UiTestEnvironment::statePath() const {
    return m_folders.kelvaroDataDirectory() + QStringLiteral("/state.plist");
}

QString UiTestEnvironment::presetsPath() const {
    return m_folders.kelvaroDataDirectory() + QStringLiteral("/presets.plist");
}

std::optional<SignState> UiTestEnvironment::stateFile() const {
    const auto value = readPlist(statePath());
    if (!value) {
        return std::nullopt;
    }
    return SignState::fromStoredForm(*value);
}

// A single entry that does not parse as a preset makes the whole result none rather than a shorter
// list; an empty array gives an empty list.
std::optional<QStringList> UiTestEnvironment::presetNamesInFile() const {
    const auto value = readPlist(presetsPath());
    const PlistArray* stored = value ? value->asArray() : nullptr;
    if (stored == nullptr) {
        return std::nullopt;
    }
    QStringList names;
    for (const auto& entry : *stored) {
        const SignPresetPtr preset = SignPreset::fromStoredForm(entry);
        if (!preset) {
            return std::nullopt;
        }
        names.append(preset->name());
    }
    return names;
}

QList<SignPresetPtr> UiTestEnvironment::savePresets(const QStringList& names) {
    QList<SignPresetPtr> presets;
    for (const auto& name : names) {
        presets.append(makePreset(name));
    }
    // The returned pointers are the same objects handed to the controller.
    PresetController::shared().setPresets(presets);
    return presets;
}

void UiTestEnvironment::setSignPorts(const QStringList& ports) {
    // Joined with ':', so {"/dev/pts/3", "/tmp/sign"} becomes "/dev/pts/3:/tmp/sign".
    m_folders.set("KELVARO_SIGN_PORTS", ports.join(QLatin1Char(':')).toUtf8());
}

SignPresetPtr makePreset(const QString& name, const QColor& color, const QString& emoji) {
    return std::make_shared<SignPreset>(name, emoji, color, std::nullopt);
}

QStringList namesOf(const QList<SignPresetPtr>& presets) {
    QStringList names;
    for (const auto& preset : presets) {
        // Null entries show as "<null>", so a list that holds one still compares and prints.
        names.append(preset ? preset->name() : QStringLiteral("<null>"));
    }
    return names;
}

// The object is kept as a QPointer, so a sender destroyed after posting reads as null later.
// m_context is given to addObserver as its context and lives exactly as long as the recorder.
StatusNotificationRecorder::StatusNotificationRecorder() : m_context(std::make_unique<QObject>()) {
    NotificationCenter::defaultCenter().addObserver(
        signStatusDidChangeNotification, nullptr,
        [this](const TypedNotification<SignStatus>& notification) {
            m_posts.push_back({notification.object, notification.value});
        },
        m_context.get());
}

StatusNotificationRecorder::~StatusNotificationRecorder() = default;

SimulatedSign::SimulatedSign() : m_process(std::make_unique<SignSimulatorProcess>()) {}

SimulatedSign::~SimulatedSign() = default;

bool SimulatedSign::start() {
    return m_process->start();
}

// The ports are set before scanForSigns so the scan sees them. Once the sign is found, the
// received lines are cleared, so commands() starts empty after connecting.
KLSign* SimulatedSign::connect(KLSignManager& manager, UiTestEnvironment& environment, const QStringList& otherPorts) {
    environment.setSignPorts(QStringList{portPath()} + otherPorts);
    const auto find = [&]() -> KLSign* {
        for (KLSign* sign : manager.availableSigns()) {
            if (sign->portPath() == portPath()) {
                return sign;
            }
        }
        return nullptr;
    };
    manager.scanForSigns();
    if (!QTest::qWaitFor([&] { return find() != nullptr; }, waitMilliseconds)) {
        return nullptr;
    }
    m_process->clearReceivedLines();
    return find();
}

QString SimulatedSign::portPath() const {
    return m_process->portPath();
}

QStringList SimulatedSign::commands() {
    return m_process->receivedCommands();
}

QStringList SimulatedSign::settledCommands() {
    // The event loop goes idle first so every write the application had queued has been made; only
    // then does the mark written afterwards show that they have all arrived.
    if (!waitUntilIdle()) {
        ADD_FAILURE() << "the event loop did not go idle";
    }
    if (!m_process->waitForAllWritten()) {
        ADD_FAILURE() << "what was written to " << portPath().toStdString() << " did not all arrive";
    }
    return commands();
}

void SimulatedSign::clearCommands() {
    m_process->clearReceivedLines();
}

bool SimulatedSign::stop() {
    return m_process->terminate();
}

bool waitForNoSigns(KLSignManager& manager, int timeoutMs) {
    return QTest::qWaitFor([&] { return manager.availableSigns().isEmpty(); }, timeoutMs);
}

// The first match in topLevelWidgets() order; a hidden widget with the name is passed over.
QWidget* shownTopLevelWidget(const QString& objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Matching widgets are deleted at once, shown or hidden, not through deleteLater.
void deleteTopLevelWidgets(const QString& objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == objectName) {
            delete widget;
        }
    }
}
