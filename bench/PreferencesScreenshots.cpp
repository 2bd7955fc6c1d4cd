// Saves a picture of each preferences pane, for the README:
//   kelvaro-preferences-screenshots <folder> light|dark
// Run on a display of its own (take-preferences-window-screenshots.sh); QT_SCALE_FACTOR sets the scale.
// Keys go to an in-process service, folders to a temporary one.
#include "GlobalHotKeyService.h"
#include "InProcessHotKeyService.h"
#include "PreferencesWindowController.h"
#include "PresetController.h"
#include "Settings.h"
#include "Window.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest/QTest>

namespace {

QPalette darkPalette() {
    QPalette palette;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(230, 230, 230);
    const QColor disabledText(130, 130, 130);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(58, 58, 62));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, QColor(180, 30, 34));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, QColor(75, 75, 80));
    palette.setColor(QPalette::Midlight, QColor(62, 62, 66));
    palette.setColor(QPalette::Mid, QColor(40, 40, 42));
    palette.setColor(QPalette::Dark, QColor(20, 20, 22));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    return palette;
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
    if (arguments.size() != 3 || (arguments.at(2) != "light" && arguments.at(2) != "dark")) {
        errors << "usage: kelvaro-preferences-screenshots <folder> light|dark\n";
        return 2;
    }
    const QString folder = arguments.at(1);
    const QString look = arguments.at(2);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (look == "dark") {
        QApplication::setPalette(darkPalette());
    }

    GlobalHotKeyService::setShared(std::make_unique<InProcessHotKeyService>());
    Settings::shared().initialize();
    PresetController::shared().registerAllHotKeys();

    std::unique_ptr<PreferencesWindowController> preferences(PreferencesWindowController::instantiateController());
    preferences->showWindow(nullptr);
    if (!QTest::qWaitForWindowExposed(preferences->window())) {
        errors << "the window did not appear\n";
        return 1;
    }
    const QString scale =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR") : QStringLiteral("1");
    for (qsizetype index = 0; index < preferences->paneCount(); ++index) {
        preferences->selectPane(index);
        QTest::qWait(200);
        const QString file = QStringLiteral("%1/preferences-%2-%3-x%4.png")
                                 .arg(folder, preferences->paneTitle(index).toLower(), look, scale);
        if (!preferences->window()->grab().save(file)) {
            errors << "cannot write " << file << "\n";
            return 1;
        }
    }
    preferences.reset();
    GlobalHotKeyService::setShared(nullptr);
    return 0;
}
