// Saves the preferences panes, each in a window of its own sized to it, as PNG files:
// kelvaro-preferences-capture <folder> [suffix]. Run by take-preferences-screenshots.sh under
// Xvfb with a simulated sign in KELVARO_SIGN_PORTS and temporary XDG folders.
#include "AccountPreferencesViewController.h"
#include "ConsolePreferencesViewController.h"
#include "DevicesPreferencesViewController.h"
#include "IntegrationsPreferencesViewController.h"
#include "KLSign.h"
#include "KLSignManager.h"
#include "Settings.h"
#include "SignsArrayController.h"
#include "SlackIntegrationViewController.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTextStream>
#include <QtTest/QTest>

namespace {

// How long a pane stays shown after its window is exposed before it is grabbed, so that layout and
// painting have had time to run.
constexpr int settleMs = 400;
constexpr int signWaitMs = 5000;

// Shows the pane's view as a top-level window sized to its contents and waits until the window
// system exposes it. It then pauses, grabs that window from the screen and saves it. Returns false
// if the window never appears or the file cannot be written.
bool capture(ViewController& pane, const QString& file) {
    QWidget* view = pane.view();
    view->adjustSize();
    view->show();
    // Without exposure there is nothing on the screen to grab.
    if (!QTest::qWaitForWindowExposed(view)) {
        return false;
    }
    QTest::qWait(settleMs);
    return view->screen()->grabWindow(view->winId()).save(file);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTextStream errors(stderr);
    if (argc < 2) {
        errors << "usage: kelvaro-preferences-capture <folder> [suffix]\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // With suffix "-dark", path("devices") gives <folder>/preferences-devices-dark.png. With no
    // suffix it gives preferences-devices.png.
    const auto path = [&](const char* name) {
        return folder.filePath(QStringLiteral("preferences-%1%2.png").arg(QLatin1String(name), suffix));
    };
    // Settings are initialized before their keys are read. The hook URL and Slack user name are
    // stored so that the integration panes show filled fields.
    Settings::shared().initialize();
    UserDefaults::standard().setString(QStringLiteral("https://hooks.example.org/kelvaro"),
                                       Settings::shared().hookURLKey());
    UserDefaults::standard().setString(QStringLiteral("Ada Lovelace"), Settings::shared().slackUsernameKey());

    KLSignManager* manager = KLSignManager::sharedManager();
    manager->scanPorts();
    // qWaitFor keeps handling events while it polls, for at most signWaitMs, until at least one
    // sign is available.
    if (!QTest::qWaitFor([&] { return !manager->availableSigns().isEmpty(); }, signWaitMs)) {
        errors << "no sign found in KELVARO_SIGN_PORTS\n";
        return 1;
    }

    IntegrationsPreferencesViewController integrations;
    AccountPreferencesViewController account;
    DevicesPreferencesViewController devices;
    // Row 0 exists only because a sign was found above.
    devices.signsTableView()->selectRow(0);
    ConsolePreferencesViewController console;
    console.setSharedSupportDirectory(QStringLiteral(KELVARO_SUPPORT_DIRECTORY));
    console.view();
    // installShellUtility gives back an optional message. Any message stops the program with exit
    // code 1.
    if (const auto error = console.installShellUtility()) {
        errors << *error << '\n';
        return 1;
    }
    SlackIntegrationViewController slackSheet;

    // The && chain stops at the first failed capture, so no later pane is saved after an error.
    const bool saved = capture(integrations, path("integrations")) && capture(account, path("account")) &&
                       capture(devices, path("devices")) && capture(console, path("console")) &&
                       capture(slackSheet, path("slack-sheet"));
    if (!saved) {
        errors << "a window could not be saved\n";
        return 1;
    }
    return 0;
}
