// Saves a picture of each pane of the preferences window as the application shows it, for the
// README: kelvaro-preferences-screenshots <folder> light|dark [pane...]
// With pane titles (lower case) only those panes are saved; the Slack sheet is saved as "slack-sheet".
// "general-refusal" and "presets-refusal", saved only when named, show a key field that has just
// refused Shift+A.
// The look only names the files: the desktop theme that the environment sets (the platform theme
// and its dark or light variant) gives the colours, as it does to the application.
// Run by take-preferences-screenshots.sh on a display of its own, with a simulated sign in
// KELVARO_SIGN_PORTS and KELVARO_COMMAND_INSTALLATION_PATH in a temporary folder; QT_SCALE_FACTOR
// sets the scale. Keys go to an in-process service, settings to a temporary folder.
#include "model/PresetController.h"
#include "model/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/InProcessHotKeyService.h"
#include "platform/sign/KLSignManager.h"
#include "view_controllers/preferences/ConsolePreferencesViewController.h"
#include "view_controllers/preferences/DevicesPreferencesViewController.h"
#include "view_controllers/preferences/GeneralPreferencesViewController.h"
#include "view_controllers/preferences/HotKeyTableCellView.h"
#include "view_controllers/preferences/PresetsPreferencesViewController.h"
#include "view_controllers/preferences/SlackIntegrationViewController.h"
#include "window_controllers/PreferencesWindowController.h"
#include "window_controllers/Window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {

constexpr int settleMs = 300;
constexpr int signWaitMs = 5000;
constexpr int exposeWaitMs = 5000;

// Runs the event loop for the given time.
void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds; false when the time ran out first.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        pause(10);
    }
    return true;
}

// Types Shift+A into a key field that records, as the keyboard would.
void typeShiftA(QWidget* field) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    QApplication::sendEvent(field, &release);
}

bool waitForExposed(QWidget* widget) {
    return waitFor([widget] { return widget->windowHandle() != nullptr && widget->windowHandle()->isExposed(); },
                   exposeWaitMs);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folders;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, folders.path().toLocal8Bit());
    }
    QApplication application(argc, argv);
    QTextStream errors(stderr);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3 || (arguments.at(2) != "light" && arguments.at(2) != "dark")) {
        errors << "usage: kelvaro-preferences-screenshots <folder> light|dark [pane...]\n";
        return 2;
    }
    const QString folder = arguments.at(1);
    const QString look = arguments.at(2);
    const QStringList wanted = arguments.mid(3);
    const QString scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR") : QStringLiteral("1");
    const auto save = [&](QWidget* widget, const QString& name) {
        const QString file = QStringLiteral("%1/preferences-%2-%3-x%4.png").arg(folder, name, look, scale);
        if (!widget->grab().save(file)) {
            errors << "cannot write " << file << "\n";
            return false;
        }
        return true;
    };

    GlobalHotKeyService::setShared(std::make_unique<InProcessHotKeyService>());
    Settings::shared().initialize();
    PresetController::shared().registerAllHotKeys();
    UserDefaults::standard().setString(QStringLiteral("https://hooks.example.org/kelvaro"),
                                       Settings::shared().hookURLKey());
    UserDefaults::standard().setString(QStringLiteral("Ada Lovelace"), Settings::shared().slackUsernameKey());

    // A sign for the Devices pane.
    KLSignManager* manager = KLSignManager::sharedManager();
    manager->scanPorts();
    if (!waitFor([&] { return !manager->availableSigns().isEmpty(); }, signWaitMs)) {
        errors << "no sign found in KELVARO_SIGN_PORTS\n";
        return 1;
    }

    std::unique_ptr<PreferencesWindowController> preferences(PreferencesWindowController::instantiateController());
    for (qsizetype index = 0; index < preferences->paneCount(); ++index) {
        if (auto* console = qobject_cast<ConsolePreferencesViewController*>(preferences->pane(index))) {
            // The utility linked, as after Install (the program runs outside the application's folder).
            console->setSharedSupportDirectory(QStringLiteral(KELVARO_SUPPORT_DIRECTORY));
            if (QString error; !console->installShellUtility(&error)) {
                errors << "the shell utility could not be linked: " << error << "\n";
                return 1;
            }
        } else if (auto* devices = qobject_cast<DevicesPreferencesViewController*>(preferences->pane(index))) {
            devices->signsTableView()->selectRow(0);
        }
    }
    preferences->showWindow(nullptr);
    if (!waitForExposed(preferences->window())) {
        errors << "the window did not appear\n";
        return 1;
    }
    for (qsizetype index = 0; index < preferences->paneCount(); ++index) {
        const QString name = preferences->paneTitle(index).toLower();
        if (!wanted.isEmpty() && !wanted.contains(name)) {
            continue;
        }
        preferences->selectPane(index);
        pause(settleMs);
        if (!save(preferences->window(), name)) {
            return 1;
        }
    }
    for (qsizetype index = 0; index < preferences->paneCount(); ++index) {
        auto* general = qobject_cast<GeneralPreferencesViewController*>(preferences->pane(index));
        auto* presets = qobject_cast<PresetsPreferencesViewController*>(preferences->pane(index));
        const QString name = general ? QStringLiteral("general-refusal") : QStringLiteral("presets-refusal");
        if ((general == nullptr && presets == nullptr) || !wanted.contains(name)) {
            continue;
        }
        preferences->selectPane(index);
        preferences->window()->activateWindow();
        HotKeyRecordingField* field = nullptr;
        if (general != nullptr) {
            general->offEditSaveButton()->click();
            field = general->offHotKeyField();
        } else {
            presets->editRow(1);
            field = presets->hotKeyCell(1)->hotKeyField();
        }
        if (!waitFor([field] { return field->isRecording(); }, exposeWaitMs)) {
            errors << "the key field did not record\n";
            return 1;
        }
        typeShiftA(field);
        pause(settleMs);
        if (!save(preferences->window(), name)) {
            return 1;
        }
        field->clearFocus();
    }
    if (wanted.isEmpty() || wanted.contains(QStringLiteral("slack-sheet"))) {
        // The sheet's content as the Integrations pane shows it in its dialog.
        SlackIntegrationViewController sheet;
        sheet.view()->show();
        if (!waitForExposed(sheet.view())) {
            errors << "the Slack sheet did not appear\n";
            return 1;
        }
        pause(settleMs);
        if (!save(sheet.view(), QStringLiteral("slack-sheet"))) {
            return 1;
        }
    }
    preferences.reset();
    GlobalHotKeyService::setShared(nullptr);
    return 0;
}
