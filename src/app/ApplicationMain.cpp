#include "ApplicationMain.h"

#include "AppDelegate.h"
#include "Log.h"
#include "MainStoryboard.h"
#include "MainWindowController.h"
#include "NamedImage.h"
#include "PreferencesWindowController.h"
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

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QApplication::setApplicationVersion(QStringLiteral(KELVARO_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral("kelvaro"));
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

    const std::unique_ptr<MainWindowController> windowController = MainStoryboard::instantiateMainWindowController();
    delegate.applicationWillFinishLaunching();
    windowController->showWindow(&delegate);
    delegate.applicationDidFinishLaunching();
    // URLs are handled from here on, the one this process was started with first.
    urlEvents.setLaunchFinished();

    QApplication::exec();
    // The preferences window lives until the end of the run, but goes before the application object.
    ActivePreferencesWindowHelper::shared().reset();
    return 0;
}
