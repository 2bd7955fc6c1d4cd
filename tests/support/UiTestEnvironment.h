#pragma once

#include "model/SignPreset.h"
#include "model/SignState.h"
#include "model/SignStatus.h"
#include "tests/support/TempEnvironment.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class FakeSecretStore;
class InProcessHotKeyService;
class KLSign;
class KLSignManager;
class QWidget;
class SignSimulatorProcess;

/// Fresh folders and fresh shared stores for one test of the user interface: the preset store
/// and the user defaults are reloaded from the test's own empty folders, the shared sign manager
/// looks only at the ports a test names (never at the machine's own devices), hot keys go to an
/// in-process service, and the status integrations reach neither the network nor the desktop's
/// keychain (their addresses refuse connections on 127.0.0.1, the keychain holds no token).
class UiTestEnvironment final {
public:
    UiTestEnvironment();
    ~UiTestEnvironment();
    UiTestEnvironment(const UiTestEnvironment&) = delete;
    UiTestEnvironment& operator=(const UiTestEnvironment&) = delete;

    TempEnvironment& folders() { return m_folders; }
    QString statePath() const;
    QString presetsPath() const;

    /// "state.plist" as it is on disk now; none when missing or unreadable.
    std::optional<SignState> stateFile() const;
    /// The names in "presets.plist", in order; none when missing or unreadable.
    std::optional<QStringList> presetNamesInFile() const;
    /// Stores these presets as the saved list (writes "presets.plist").
    QList<SignPresetPtr> savePresets(const QStringList& names);

    /// The hot-key service installed for the test.
    static InProcessHotKeyService& hotKeys();

    /// Points KELVARO_SIGN_PORTS at these ports.
    void setSignPorts(const QStringList& ports);

private:
    TempEnvironment m_folders;
    std::unique_ptr<FakeSecretStore> m_keychain;
};

/// A preset of the given name in a colour made from its position, no hot key.
SignPresetPtr makePreset(const QString& name, const QColor& color = QColor(255, 0, 0), const QString& emoji = {});
QStringList namesOf(const QList<SignPresetPtr>& presets);

/// Every `signStatusDidChangeNotification` posted while it lives.
class StatusNotificationRecorder final {
public:
    struct Post {
        QPointer<QObject> object;
        SignStatus status;
    };
    StatusNotificationRecorder();
    ~StatusNotificationRecorder();
    const std::vector<Post>& posts() const { return m_posts; }

private:
    std::vector<Post> m_posts;
    std::unique_ptr<QObject> m_context;
};

/// A running simulated sign and the manager's sign object for it.
class SimulatedSign final {
public:
    SimulatedSign();
    ~SimulatedSign();
    /// Starts the simulator; true once it is ready.
    bool start();
    /// Makes `manager` search the given ports (this sign's first) and waits until it lists this
    /// sign; the sign object, or null.
    KLSign* connect(KLSignManager& manager, UiTestEnvironment& environment, const QStringList& otherPorts = {});
    QString portPath() const;
    /// The commands it received, without the handshake.
    QStringList commands();
    /// The commands it received, once the event loop is idle and all that was written to its port
    /// so far has arrived: any command that should not have come is among them. A failure is
    /// added when either does not happen.
    QStringList settledCommands();
    void clearCommands();
    /// Ends the simulator; the application sees a lost connection.
    bool stop();
    SignSimulatorProcess& process() { return *m_process; }

private:
    std::unique_ptr<SignSimulatorProcess> m_process;
};

/// Waits, processing events, until the manager lists no sign.
bool waitForNoSigns(KLSignManager& manager, int timeoutMs = 5000);

/// The shown top-level widget with this object name (an emoji popup, say); none when none is shown.
QWidget* shownTopLevelWidget(const QString& objectName);
/// Deletes every top-level widget with this object name, shown or not.
void deleteTopLevelWidgets(const QString& objectName);
