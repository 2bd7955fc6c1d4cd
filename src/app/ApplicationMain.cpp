#include "ApplicationMain.h"

#include "AppDelegate.h"
#include "CrashReporter.h"
#include "Log.h"
#include "MainStoryboard.h"
#include "MainWindowController.h"
#include "NamedImage.h"
#include "TerminationSignals.h"
#include "UrlEventSource.h"

#include <QApplication>
#include <QSessionManager>
#include <kelvaro/version.h>

namespace {

QStringList argumentList(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    return arguments;
}

} // namespace

int applicationMain(int argc, char** argv) {
    // Before anything else can crash.
    QString crashReporterError;
    const bool reportingCrashes =
        CrashReporter::start(CrashReporter::defaultFolder(),
                             QStringLiteral(KELVARO_VERSION_STRING " (" KELVARO_BUILD_NUMBER ")"), &crashReporterError);

    // `kelvaro URL` while an instance runs: hand the URL over and leave before anything else starts.
    const std::optional<QString> url = UrlEventSource::urlFromArguments(argumentList(argc, argv));
    if (url) {
        QString error;
        switch (UrlEventSource::tryHandOff(*url, &error)) {
        case UrlEventSource::HandOff::Delivered:
            return 0;
        case UrlEventSource::HandOff::Failed:
            Log::systemLog(QStringLiteral("Unable to hand the address to the running Kelvaro: ") + error);
            return 1;
        case UrlEventSource::HandOff::NoRunningInstance:
            break;
        }
    }

    if (!reportingCrashes) {
        Log::systemLog(QStringLiteral("Crash reports cannot be written: ") + crashReporterError);
    }
    if (const std::optional<QString> notice = CrashReporter::takeNewReportsNotice(CrashReporter::defaultFolder())) {
        Log::standardOutput(*notice);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QApplication::setApplicationVersion(QStringLiteral(KELVARO_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral(KELVARO_APPLICATION_ID));
    QApplication::setWindowIcon(NamedImage::icon(QStringLiteral("kelvaro")));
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

    // Later `kelvaro URL` processes hand their URLs to this instance.
    UrlEventSource urlEvents;
    if (QString error; !urlEvents.listen(&error)) {
        Log::systemLog(QStringLiteral("kelvaro:// addresses cannot reach this instance: ") + error);
    }
    if (url) {
        urlEvents.post(*url);
    }

    AppDelegate delegate;
    delegate.setUrlEventSource(&urlEvents);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);

    const std::unique_ptr<MainWindowController> windowController =
        MainStoryboard::instantiateMainWindowController(&delegate);
    delegate.applicationWillFinishLaunching();
    windowController->showWindow(&delegate);
    // Onboarding, opened while the main window loaded, stays in front of it.
    if (OnboardingWindowController* onboarding = delegate.onboardingControler()) {
        onboarding->showWindow(&delegate);
    }
    delegate.applicationDidFinishLaunching();
    // URLs are handled from here on, the one this process was started with first.
    urlEvents.setLaunchFinished();

    QApplication::exec();
    return 0;
}
