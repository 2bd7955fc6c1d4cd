// Times the preferences window with a long preset list, in one process: the first open of the
// window (built, shown and painted) beside a floor (a new plain window of the same size, shown and
// painted), then each visit of the Presets pane (switched to from General and painted).
// kelvaro-preferences-bench [--presets N] [--visits N]
// prints "floor <ms>", "first-open-build <ms>" (its part before the window is shown), "first-open <ms>",
// "first-visit <ms>" (the pane is built then) and one "visit <ms>" per later visit. A first open
// happens once per process: run-preferences-bench.sh starts it several times on a display of its
// own and sums up. Keys go to an in-process service, files to a temporary folder.
#include "model/PresetController.h"
#include "model/Settings.h"
#include "model/SignPreset.h"
#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/InProcessHotKeyService.h"
#include "window_controllers/PreferencesWindowController.h"
#include "window_controllers/Window.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>

namespace {

constexpr int defaultPresets = 5000;
constexpr int defaultVisits = 25;
constexpr int presetsPaneIndex = 2;
constexpr int hueSteps = 360;

/// Handles events until the window is on the screen, then paints it at once.
void waitExposedAndPaint(QWidget* window) {
    while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    window->repaint();
    QApplication::processEvents();
}

double millisecondsSince(const QElapsedTimer& clock) {
    constexpr double nanosecondsPerMillisecond = 1e6;
    return double(clock.nsecsElapsed()) / nanosecondsPerMillisecond;
}

/// A plain window with one label: what any new window costs.
std::unique_ptr<QWidget> plainWindow(const QString& text, QSize size) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(new QLabel(text, window.get()));
    window->resize(size);
    return window;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folders;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        qputenv(name, folders.path().toLocal8Bit());
    }
    QApplication application(argc, argv);
    QTextStream out(stdout);
    int presetCount = defaultPresets;
    int visits = defaultVisits;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--presets")) {
            presetCount = std::max(1, arguments.at(i + 1).toInt());
        } else if (arguments.at(i) == QLatin1String("--visits")) {
            visits = std::max(1, arguments.at(i + 1).toInt());
        }
    }

    GlobalHotKeyService::setShared(std::make_unique<InProcessHotKeyService>());
    Settings::shared().initialize();
    QList<SignPresetPtr> presets;
    presets.reserve(presetCount);
    for (int i = 0; i < presetCount; ++i) {
        presets.append(std::make_shared<SignPreset>(QStringLiteral("Preset %1").arg(i), QStringLiteral("🙂"),
                                                    QColor::fromHsv(i % hueSteps, 255, 255), std::nullopt));
    }
    PresetController::shared().setPresets(presets);
    PresetController::shared().registerAllHotKeys();

    // The application runs with a window of its own when the preferences are asked for: the style
    // and the fonts are loaded by then.
    const auto running = plainWindow(QStringLiteral("Kelvaro"), QSize(400, 300));
    running->show();
    waitExposedAndPaint(running.get());

    QElapsedTimer clock;
    clock.start();
    const auto floor = plainWindow(QStringLiteral("Preferences"), QSize(640, 480));
    floor->show();
    waitExposedAndPaint(floor.get());
    out << "floor " << millisecondsSince(clock) << "\n";
    floor->hide();

    clock.restart();
    std::unique_ptr<PreferencesWindowController> preferences(PreferencesWindowController::instantiateController());
    // How much of the first open is building the window and its panes, before it is shown.
    out << "first-open-build " << millisecondsSince(clock) << "\n";
    preferences->showWindow(nullptr);
    Window* window = preferences->window();
    waitExposedAndPaint(window);
    out << "first-open " << millisecondsSince(clock) << "\n";

    for (int visit = 0; visit < visits; ++visit) {
        preferences->selectPane(0);
        window->repaint();
        QApplication::processEvents();
        clock.restart();
        preferences->selectPane(presetsPaneIndex);
        window->repaint();
        QApplication::processEvents();
        // The first visit builds the pane; the later ones show it again.
        out << (visit == 0 ? "first-visit " : "visit ") << millisecondsSince(clock) << "\n";
    }
    out.flush();
    preferences.reset();
    GlobalHotKeyService::setShared(nullptr);
    return 0;
}
