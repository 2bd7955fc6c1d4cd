#include "ApplicationMain.h"

#include "AppDelegate.h"
#include "MainStoryboard.h"
#include "MainWindowController.h"
#include "NamedImage.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QSessionManager>
#include <kelvaro/version.h>

int applicationMain(int argc, char** argv) {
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

    AppDelegate delegate;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);

    const std::unique_ptr<MainWindowController> windowController = MainStoryboard::instantiateMainWindowController();
    delegate.applicationWillFinishLaunching();
    windowController->showWindow(&delegate);
    delegate.applicationDidFinishLaunching();

    QApplication::exec();
    return 0;
}
