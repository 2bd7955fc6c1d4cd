// Times the emoji popup of the new-preset panel in the application's own main window: opening it
// (built, shown and painted) and switching it to its largest category, each against a floor run
// side by side (a plain popup of the same size with one label). With --screenshots <folder>
// <suffix> it also saves the panel and the open popup as PNGs. Run through
// run-emoji-popup-bench.sh, which provides the display and a simulated sign.
#include "app/AppDelegate.h"
#include "app/MainStoryboard.h"
#include "emoji_picker/EmojiCatalog.h"
#include "emoji_picker/PIEmojiKeyboardView.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/color_strip/ColorStripViewController.h"
#include "views/ColorStripView.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {

constexpr int runs = 25;

QWidget* openPopup() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("emojiPopup") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

void settle(int milliseconds = 50) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figures {
    double median;
    double worst;
};

Figures summary(const std::vector<double>& values) {
    return {median(values), *std::max_element(values.begin(), values.end())};
}

void paintNow(QWidget* widget) {
    widget->repaint();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QTextStream out(stdout);
    const QStringList arguments = application.arguments();

    AppDelegate delegate;
    const std::unique_ptr<MainWindowController> windowController =
        MainStoryboard::instantiateMainWindowController(&delegate);
    delegate.applicationWillFinishLaunching();
    windowController->showWindow(&delegate);
    delegate.applicationDidFinishLaunching();
    settle(1500);

    SignControlViewController& screen = *windowController->signControlViewController();
    screen.toggleNewPresetPanel(nullptr);
    settle(300);
    ColorStripViewController& panel = *screen.colorStripViewController();
    QToolButton* button = panel.emojiButton();

    // The largest category of the list.
    int largest = 1;
    {
        PIEmojiKeyboardView probe;
        qsizetype most = -1;
        const QStringList names = PIEmojiKeyboardView::categoryNames();
        for (int i = 1; i < names.size(); ++i) {
            if (const qsizetype count = probe.emojis().value(names.at(i)).size(); count > most) {
                most = count;
                largest = i;
            }
        }
        out << "largest category: " << names.at(largest) << " (" << most << " emojis)\n";
    }

    std::vector<double> floorOpen, open, floorSwitch, switching;
    for (int run = 0; run < runs; ++run) {
        // Floor: a plain popup of the same size, shown and painted.
        QElapsedTimer clock;
        clock.start();
        auto* plain = new QWidget(button->window(), Qt::Popup);
        plain->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(plain);
        layout->addWidget(new QLabel(QStringLiteral("Recent"), plain));
        plain->setFixedSize(200, 150);
        plain->move(button->mapToGlobal(QPoint(0, button->height())));
        plain->show();
        paintNow(plain);
        floorOpen.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Floor of a switch: the same popup's content replaced by another label and painted.
        clock.restart();
        delete layout->itemAt(0)->widget();
        layout->addWidget(new QLabel(QStringLiteral("People"), plain));
        paintNow(plain);
        floorSwitch.push_back(double(clock.nsecsElapsed()) / 1e6);
        plain->close();
        settle(20);

        // The emoji popup: made, shown and painted on the "Recent" page.
        clock.restart();
        panel.showEmoji(button);
        QWidget* popup = openPopup();
        if (popup == nullptr) {
            out << "the popup did not open\n";
            return 1;
        }
        paintNow(popup);
        open.push_back(double(clock.nsecsElapsed()) / 1e6);
        settle(20);

        // Switching to the largest category: the page rebuilt and painted.
        auto* keyboard = popup->findChild<PIEmojiKeyboardView*>();
        clock.restart();
        keyboard->segmentsBar()->setSelectedSegment(largest);
        keyboard->categoryChangedViaSegmentsBar(keyboard->segmentsBar());
        paintNow(popup);
        switching.push_back(double(clock.nsecsElapsed()) / 1e6);
        popup->close();
        settle(20);
    }
    const auto report = [&](const char* what, const std::vector<double>& values, const std::vector<double>& floor) {
        const Figures measured = summary(values);
        const Figures base = summary(floor);
        out << what << ": median " << QString::number(measured.median, 'f', 1) << " ms (worst "
            << QString::number(measured.worst, 'f', 1) << " ms); floor median " << QString::number(base.median, 'f', 1)
            << " ms; ratio " << QString::number(measured.median / base.median, 'f', 1) << "\n";
    };
    report("open the emoji popup", open, floorOpen);
    report("switch to the largest category", switching, floorSwitch);

    const qsizetype at = arguments.indexOf(QStringLiteral("--screenshots"));
    if (at >= 0 && at + 2 < arguments.size()) {
        const QString folder = arguments.at(at + 1);
        const QString suffix = arguments.at(at + 2);
        // The panel as a user leaves it before Add: a hue, an emoji and a name.
        ColorStripView* strip = panel.colorStripView();
        strip->setSelectedPoint(QPointF(strip->hueRangeStart() + (strip->hueRangeEnd() - strip->hueRangeStart()) * 0.58,
                                        strip->height() / 2.0));
        panel.emojiKeyDidUseEmoji(QString::fromUtf8("\xF0\x9F\x8E\xA7"));
        panel.textField()->setText(QStringLiteral("Focus"));
        settle(300);
        QWidget* window = button->window();
        window->grab().save(folder + QStringLiteral("/new-preset-panel") + suffix + QStringLiteral(".png"));

        panel.showEmoji(button);
        QWidget* popup = openPopup();
        auto* keyboard = popup->findChild<PIEmojiKeyboardView*>();
        keyboard->segmentsBar()->setSelectedSegment(1);
        keyboard->categoryChangedViaSegmentsBar(keyboard->segmentsBar());
        // Only the main window and the popup: the grab takes what the screen shows around them.
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other != window && other != popup && other->isVisible()) {
                other->hide();
            }
        }
        settle(500);
        const QRect area = window->frameGeometry().united(popup->geometry());
        QScreen* display = window->screen();
        display->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(folder + QStringLiteral("/emoji-popup") + suffix + QStringLiteral(".png"));
        popup->close();
        out << "saved the screenshots in " << folder << "\n";
    }
    return 0;
}
