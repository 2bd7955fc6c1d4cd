#include "app/ApplicationMain.h"

#include "app/AppDelegate.h"
#include "app/MainStoryboard.h"
#include "platform/crash/CrashReporter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TerminationSignals.h"
#include "platform/sign/KLSignManager.h"
#include "platform/urlevents/InstanceLock.h"
#include "platform/urlevents/KelvaroLauncher.h"
#include "platform/urlevents/UrlEventSource.h"
#include "platform/urlevents/UrlHandOff.h"
#include "views/NamedImage.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/PreferencesWindowController.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QSessionManager>
#include <QThreadPool>
#include <QTranslator>
#include <algorithm>
#include <kelvaro/version.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

int applicationMain(int argc, char** argv) {
    // Before anything else can crash.
    QString crashReporterError;
    const bool reportingCrashes =
        CrashReporter::start(CrashReporter::defaultFolder(),
                             QStringLiteral(KELVARO_VERSION_STRING " (" KELVARO_BUILD_NUMBER ")"), &crashReporterError);

    // One instance per user: the holder of the instance lock (taken over from the launcher, or
    // taken here when this program is started directly). Any other start hands its request, a
    // URL or a reopen, to that instance and leaves before anything else starts: it never opens
    // the sign, writes the stored files or takes the keys.
    const std::optional<std::string> url =
        UrlHandOff::urlFromArguments(std::vector<std::string>(argv, argv + std::max(argc, 0)));
    std::variant<InstanceLock, int> claim = KelvaroLauncher::claimInstance(url, true);
    if (const int* exitCode = std::get_if<int>(&claim)) {
        return *exitCode;
    }
    const InstanceLock instanceLock = std::move(std::get<InstanceLock>(claim));

    if (!reportingCrashes) {
        Log::systemLog(QStringLiteral("Crash reports cannot be written: ") + crashReporterError);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QApplication::setApplicationVersion(QStringLiteral(KELVARO_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral(KELVARO_APPLICATION_ID));
    QApplication::setWindowIcon(NamedImage::icon(QStringLiteral("kelvaro")));
    // The texts in the user's language, when a translation is installed for it (kelvaro_<locale>.qm).
    auto* translator = new QTranslator(&application);
    const QString translationsFolder =
        QDir(QApplication::applicationDirPath()).filePath(QStringLiteral(KELVARO_TRANSLATIONS_FOLDER));
    if (translator->load(QLocale(), QStringLiteral("kelvaro"), QStringLiteral("_"), translationsFolder)) {
        QApplication::installTranslator(translator);
    }
    // The window can be closed while the global keys keep working; the application ends on Quit.
    QApplication::setQuitOnLastWindowClosed(false);

    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &application, &QCoreApplication::quit);
#if QT_CONFIG(sessionmanager)
    // The desktop session is ending: leave as on Quit, while the event loop still runs.
    QObject::connect(
        &application, &QGuiApplication::commitDataRequest, &application,
        [](QSessionManager&) { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); },
        Qt::DirectConnection);
#endif

    UrlEventSource urlEvents;
    if (url) {
        urlEvents.post(QString::fromLocal8Bit(*url));
    }

    AppDelegate delegate;
    delegate.setUrlEventSource(&urlEvents);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);

    const std::unique_ptr<MainWindowController> windowController =
        MainStoryboard::instantiateMainWindowController(&delegate);
    delegate.applicationWillFinishLaunching();
    if (OnboardingWindowController* onboarding = delegate.onboardingControler()) {
        // Onboarding, opened while the main window loaded, stays in front of it with the keyboard.
        // The main window is shown without asking for activation: a window manager honours the
        // last request, and Qt sends a window's request only once the window is mapped, which for
        // the main window comes after onboarding's.
        windowController->window()->show();
        onboarding->showWindow(&delegate);
    } else {
        windowController->showWindow(&delegate);
    }
    // Requests are carried out once the first search for signs has ended (each probe is bounded),
    // so that a URL given at start reaches the sign that the search finds; this process's own
    // URL goes first.
    QObject::connect(KLSignManager::sharedManager(), &KLSignManager::scanFinished, &urlEvents,
                     &UrlEventSource::setLaunchFinished, Qt::SingleShotConnection);
    delegate.applicationDidFinishLaunching();
    // Later starts hand their requests to this instance; until now they wait for it.
    if (QString error; !urlEvents.listen(&error)) {
        Log::systemLog(QStringLiteral("kelvaro:// addresses cannot reach this instance: ") + error);
    }
    // Looking for reports of earlier crashes reads files in the user's folders: it keeps neither the
    // window nor requests waiting.
    QThreadPool::globalInstance()->start([] {
        if (const std::optional<QString> notice = CrashReporter::takeNewReportsNotice(CrashReporter::defaultFolder())) {
            Log::standardOutput(*notice);
        }
    });

    QApplication::exec();
    // The preferences window lives until the end of the run, but goes before the application object.
    ActivePreferencesWindowHelper::shared().reset();
    return 0;
}
