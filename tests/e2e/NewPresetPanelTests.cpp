// The new-preset panel as a user meets it: the application's main window on a real X server
// (Xvfb, see run-under-xvfb.sh), real pointer and key events from xdotool, a simulated sign on a
// pseudo-terminal and real files in temporary XDG folders.
#include "app/AppDelegate.h"
#include "emoji_picker/PIEmojiKeyboardView.h"
#include "emoji_picker/PIEmojiPageView.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"
#include "model/PresetController.h"
#include "model/StateDocumentController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/sign/KLSignManager.h"
#include "platform/sign/SignProtocol.h"
#include "tests/e2e/InProcessApplication.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/color_strip/ColorStripViewController.h"
#include "views/ColorStripView.h"
#include "views/SignPresetCollectionView.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using e2e::at;
using e2e::click;
using e2e::patienceMs;
using e2e::pressKeys;
using e2e::xdotool;

std::optional<PlistValue> readPlist(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return PropertyList::fromXml(file.readAll());
}

QString describe(const QWidget* widget) {
    return widget == nullptr ? QStringLiteral("nothing") : widget->objectName();
}

/// The line the sign receives for a colour.
QString colorCommand(const QColor& color) {
    return QString::fromLatin1(SignProtocol::colorLine(color)).trimmed();
}

/// A widget as its window shows it, over what lies beneath it.
QImage asShown(QWidget* widget) {
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

/// Whether a control's top edge, in the middle, is drawn light (its focus ring) rather than in
/// the colours beneath it.
bool showsLightTopEdge(QWidget* widget) {
    const QImage image = asShown(widget);
    const QColor edge = image.pixelColor(image.width() / 2, 0);
    return edge.red() > 180 && edge.green() > 180 && edge.blue() > 180;
}

class NewPresetPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run-under-xvfb.sh";
        environment.savePresets({"A", "B", "C"});
        ASSERT_TRUE(sign.start());
        environment.setSignPorts({sign.portPath()});
        ASSERT_NO_FATAL_FAILURE(e2e::launchMainWindow(delegate, windowController));
        sign.clearCommands();
    }
    void TearDown() override {
        deleteTopLevelWidgets(QStringLiteral("emojiPopup"));
        windowController.reset();
        sign.stop();
    }
    SignControlViewController& screen() { return *windowController->signControlViewController(); }
    ColorStripViewController& panel() { return *screen().colorStripViewController(); }
    static QWidget* popup() { return shownTopLevelWidget(QStringLiteral("emojiPopup")); }
    QToolButton* navigationButton(const char* name) { return screen().view()->findChild<QToolButton*>(name); }
    QWidget* grid() { return screen().presetCollectionViewController()->collectionView(); }
    /// Presses keys and waits until the focus is on `expected`.
    void pressAndExpectFocus(const QString& keys, QWidget* expected) {
        pressKeys(keys);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == expected; }, patienceMs))
            << keys.toStdString() << ": the focus is on " << describe(QApplication::focusWidget()).toStdString()
            << ", not on " << describe(expected).toStdString();
    }
    /// Waits until the sign's latest commands are these.
    void expectSignEndsWith(const QStringList& last) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return sign.commands().mid(sign.commands().size() - last.size()) == last; },
                                    patienceMs))
            << sign.commands().join(" | ").toStdString();
    }

    UiTestEnvironment environment;
    SimulatedSign sign;
    std::unique_ptr<MainWindowController> windowController;
    AppDelegate delegate;
};

TEST_F(NewPresetPanel, PickAHueAnEmojiAndANameAndAddThePreset) {
    // The add button in the navigation bar shows the panel.
    auto* addButton = screen().view()->findChild<QToolButton*>("addButton");
    ASSERT_NE(addButton, nullptr);
    ASSERT_TRUE(addButton->isVisible());
    click(addButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return screen().colorStripVisible() && panel().view()->isVisible(); }, patienceMs));
    ColorStripView* strip = panel().colorStripView();
    ASSERT_TRUE(waitUntilIdle()); // laid out at its full width

    // A drag across the strip previews the hue live on the sign.
    const int y = strip->height() / 2;
    const int end = int(strip->hueRangeEnd()) - 40;
    QStringList drag = at(strip, {int(strip->hueRangeStart()) + 2, y}) + QStringList{"mousedown", "1"};
    for (int x = int(strip->hueRangeStart()) + 10; x < end; x += 12) {
        drag += at(strip, {x, y}) + QStringList{"sleep", "0.02"};
    }
    drag += QStringList{"sleep", "0.1"} + at(strip, {end, y}) + QStringList{"sleep", "0.1"};
    QElapsedTimer clock;
    clock.start();
    xdotool(drag);
    xdotool({"mouseup", "1"});
    const qint64 elapsed = clock.elapsed();
    // The release, the last event of the drag, stops the drag's timer with the cursor where it was
    // let go, and previews that hue last.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !strip->isActionTimerActive() && strip->selectedPoint() && strip->selectedPoint()->x() == end; },
        patienceMs));
    expectSignEndsWith({"ON", colorCommand(strip->colorAt(*strip->selectedPoint())), "BRIGHTNESS 1"});
    const QStringList commands = sign.settledCommands();
    QStringList colours = commands.filter(QRegularExpression("^COLOR "));
    EXPECT_GE(colours.size(), 5) << commands.join(" | ").toStdString();
    EXPECT_LE(colours.size(), elapsed / 10 + 30) << "at most about 100 a second";
    colours.removeDuplicates();
    EXPECT_GE(colours.size(), 5) << "the hue changes along the drag";
    EXPECT_TRUE(commands.contains("ON"));
    EXPECT_TRUE(environment.stateFile() && !environment.stateFile()->isOn) << "a preview records nothing";
    ASSERT_TRUE(strip->selectedPoint());
    const QColor picked = strip->colorAt(*strip->selectedPoint());

    // The emoji button opens the keyboard below it; a click on an emoji fills the field and puts
    // it first among the recent ones.
    click(panel().emojiButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup() != nullptr; }, patienceMs));
    auto* keyboard = popup()->findChild<PIEmojiKeyboardView*>();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup()));
    click(keyboard->segmentsBar(), keyboard->segmentsBar()->frameForSegment(3).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard->category() == "Nature"; }, patienceMs));
    PIEmojiButton* emojiButton = keyboard->currentPage()->buttons().at(0);
    const QString emoji = emojiButton->text();
    click(emojiButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().symbolTextField()->text() == emoji; }, patienceMs));
    EXPECT_NE(popup(), nullptr) << "the popup stays open while emojis are chosen";
    const auto defaults = readPlist(Paths::userDefaultsFile());
    ASSERT_TRUE(defaults && defaults->asDict());
    const PlistValue* recent = defaults->asDict()->value("RecentUsedEmojiCharactersKey");
    ASSERT_TRUE(recent && recent->asArray() && !recent->asArray()->empty());
    EXPECT_EQ(recent->asArray()->front().asString(), emoji);

    // Escape closes the popup, and only the popup; then a name, and Add.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup() == nullptr; }, patienceMs));
    click(panel().textField());
    xdotool({"type", "--delay", "20", "Focus"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().textField()->text() == "Focus"; }, patienceMs));
    // Handled after the Escape, the typing found the panel still open.
    EXPECT_TRUE(screen().colorStripVisible());
    sign.clearCommands();
    click(panel().addButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen().colorStripVisible(); }, patienceMs));

    EXPECT_EQ(environment.presetNamesInFile(), (QStringList{"A", "B", "C", "Focus"}));
    const auto stored = readPlist(environment.presetsPath());
    ASSERT_TRUE(stored && stored->asArray() && stored->asArray()->size() == 4u);
    // The channels as a preset made from the picked colour holds them.
    const SignPreset channels(QString(), QString(), picked, std::nullopt);
    const PlistDict expected{{"name", QString("Focus")},
                             {"emoji", emoji},
                             {"red", PlistValue::integer(channels.red())},
                             {"blue", PlistValue::integer(channels.blue())},
                             {"green", PlistValue::integer(channels.green())}};
    EXPECT_EQ(stored->asArray()->back(), PlistValue(expected))
        << stored->asArray()->back().description().toStdString() << " / "
        << PlistValue(expected).description().toStdString();
    EXPECT_EQ(screen().presetCollectionViewController()->collectionView()->numberOfItems(), 4);
    EXPECT_FALSE(panel().view()->isVisible());
    // A new preset is not lit: the sign goes back from the preview to what "state.plist" records,
    // which is off.
    expectSignEndsWith({"OFF"});
    EXPECT_EQ(sign.settledCommands(), QStringList{"OFF"});
    EXPECT_FALSE(environment.stateFile()->isOn);
}

TEST_F(NewPresetPanel, APresetIsMadeWithTheKeyboardAlone) {
    // From the grid, where the window starts, back to + and Space.
    QToolButton* addButton = navigationButton("addButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid(); }, patienceMs));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("shift+Tab", navigationButton("settingsButton")));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("shift+Tab", addButton));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("space", panel().textField()));
    EXPECT_TRUE(screen().colorStripVisible());

    // Until a hue is chosen Add is disabled, and the panel says why.
    EXPECT_FALSE(panel().addButton()->isEnabled());
    EXPECT_TRUE(panel().messageLabel()->isVisible());
    EXPECT_EQ(panel().messageLabel()->text(), "Choose a colour on the strip");
    xdotool({"type", "--delay", "20", "Calm"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().textField()->text() == "Calm"; }, patienceMs));
    pressKeys("Return");

    // Back to the strip, which shows that it has the focus; its keys preview the hue on the sign.
    // The first key is handled after Enter, which by then has added nothing.
    ColorStripView* strip = panel().colorStripView();
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("shift+Tab", panel().symbolTextField()));
    EXPECT_EQ(environment.presetNamesInFile(), (QStringList{"A", "B", "C"})) << "Enter adds nothing yet";
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("shift+Tab", panel().emojiButton()));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("shift+Tab", strip));
    EXPECT_TRUE(showsLightTopEdge(strip));
    sign.clearCommands();
    pressKeys("End");
    expectSignEndsWith({"ON", colorCommand(QColor::fromHsvF(0, 1, 1)), "BRIGHTNESS 1"});
    pressKeys("Home");
    pressKeys("Page_Up");
    pressKeys("Page_Up");
    pressKeys("Left");
    const QColor hue = QColor::fromHsvF(0.19f, 1, 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return strip->selectedPoint() && strip->colorAt(*strip->selectedPoint()).rgb() == hue.rgb(); },
        patienceMs));
    expectSignEndsWith({"ON", colorCommand(strip->colorAt(*strip->selectedPoint())), "BRIGHTNESS 1"});
    EXPECT_TRUE(environment.stateFile() && !environment.stateFile()->isOn) << "a preview records nothing";
    EXPECT_TRUE(panel().addButton()->isEnabled());
    EXPECT_FALSE(panel().messageLabel()->isVisible());

    // On to Add and press it: the preset is added, the panel closes, the keyboard is back on +
    // and the sign goes back to what was recorded.
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", panel().emojiButton()));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", panel().symbolTextField()));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", panel().textField()));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", panel().addButton()));
    sign.clearCommands();
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("space", addButton));
    EXPECT_FALSE(screen().colorStripVisible());
    EXPECT_EQ(environment.presetNamesInFile(), (QStringList{"A", "B", "C", "Calm"}));
    expectSignEndsWith({"OFF"});
}

TEST_F(NewPresetPanel, EscapeClosesThePanelAndTheLitPresetShowsAgain) {
    // A lit preset, then a preview from the panel.
    SignPresetCollectionView* tiles = screen().presetCollectionViewController()->collectionView();
    click(tiles->viewport(), tiles->frameForItem({0, 1}).center());
    const QString litColour = colorCommand(PresetController::shared().presets().at(1)->color());
    expectSignEndsWith({"ON", litColour, "BRIGHTNESS 1"});
    ASSERT_TRUE(environment.stateFile() && environment.stateFile()->isOn);
    click(navigationButton("addButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen().colorStripVisible(); }, patienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == panel().textField(); }, patienceMs));
    ColorStripView* strip = panel().colorStripView();
    ASSERT_TRUE(waitUntilIdle()); // laid out at its full width
    sign.clearCommands();
    click(strip, QPoint(int(strip->hueRangeStart() + (strip->hueRangeEnd() - strip->hueRangeStart()) / 2), 10));
    expectSignEndsWith({"ON", colorCommand(strip->colorAt(*strip->selectedPoint())), "BRIGHTNESS 1"});

    // Escape, wherever the focus is in the window, closes it as × does.
    sign.clearCommands();
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Escape", navigationButton("addButton")));
    EXPECT_FALSE(screen().colorStripVisible());
    expectSignEndsWith({"ON", litColour, "BRIGHTNESS 1"});
    EXPECT_TRUE(environment.stateFile()->isOn);
    EXPECT_EQ(environment.stateFile()->preset->name(), "B");

    // Reopened, previewed and closed by ×: the same.
    click(navigationButton("addButton"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen().colorStripVisible(); }, patienceMs));
    ASSERT_TRUE(waitUntilIdle()); // laid out at its full width
    click(strip, QPoint(int(strip->hueRangeStart()) + 5, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sign.commands().size() >= 3; }, patienceMs));
    sign.clearCommands();
    click(panel().closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen().colorStripVisible(); }, patienceMs));
    expectSignEndsWith({"ON", litColour, "BRIGHTNESS 1"});
}

TEST_F(NewPresetPanel, TabFollowsTheWindowsReadingOrderWithClearFocusRings) {
    Window* window = windowController->window();
    auto* menuButton = window->findChild<QToolButton*>("applicationMenuButton");
    auto* refreshButton = window->findChild<QToolButton*>("refreshButton");
    QToolButton* addButton = navigationButton("addButton");
    QToolButton* settingsButton = navigationButton("settingsButton");
    auto* saveButton = screen().view()->findChild<QPushButton*>("saveButton");
    for (QWidget* widget : std::initializer_list<QWidget*>{menuButton, refreshButton, addButton, settingsButton}) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
    }
    ASSERT_NE(saveButton, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid(); }, patienceMs))
        << "the window starts with the keyboard in the grid";

    // Round the window and back; the closed status strip's Save is passed by.
    const QList<QWidget*> buttons{menuButton, refreshButton, addButton, settingsButton};
    for (QWidget* expected : buttons) {
        ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", expected));
        EXPECT_TRUE(showsLightTopEdge(expected)) << describe(expected).toStdString() << " shows its focus ring";
    }
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", grid()));
    for (QWidget* button : buttons) {
        EXPECT_FALSE(showsLightTopEdge(button)) << describe(button).toStdString() << " without the focus";
    }
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", menuButton));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("shift+Tab", grid()));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("shift+Tab", settingsButton));

    // With an unsaved preset shown, its Save follows the grid.
    PresetController::shared().setUnsavedPreset(
        std::make_shared<SignPreset>(QStringLiteral("Unsaved"), QString(), QColor(0, 128, 255), std::nullopt));
    screen().updateWithActiveStatus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen().activeColorContainerView()->height() == 40; }, patienceMs));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", grid()));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", saveButton));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", menuButton));
    PresetController::shared().setUnsavedPreset(nullptr);
}

TEST_F(NewPresetPanel, PointingAtTheBarsButtonsKeepsTheirWhiteIconsVisible) {
    for (const char* name : {"addButton", "settingsButton"}) {
        QToolButton* button = navigationButton(name);
        ASSERT_NE(button, nullptr);
        xdotool(at(button, button->rect().center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->underMouse(); }, patienceMs)) << name;
        // Beside the icon, inside the button: a faint wash over the red, not a light box.
        const QImage image = asShown(button);
        const QColor beside = image.pixelColor(3, image.height() / 2);
        EXPECT_LT(beside.green(), 120) << name << ": " << beside.name().toStdString();
        EXPECT_GT(beside.red(), beside.green() + 80) << name;
    }
}

TEST_F(NewPresetPanel, TheMenuOpenedFromTheKeyboardStartsOnItsFirstCommand) {
    auto* menuButton = windowController->window()->findChild<QToolButton*>("applicationMenuButton");
    ASSERT_NE(menuButton, nullptr);
    QMenu* menu = menuButton->menu();
    ASSERT_NE(menu, nullptr);
    // The button runs its menu in a loop of its own until the menu closes, so what the menu shows
    // is read, and the menu closed, from a timer that runs in that loop.
    const auto openAndRead = [&](const std::function<void()>& open) {
        std::optional<QAction*> chosen;
        QElapsedTimer shown;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!menu->isVisible() || chosen) {
                return;
            }
            if (!shown.isValid()) {
                shown.start();
            }
            if (menu->activeAction() != nullptr || shown.elapsed() > 500) {
                chosen = menu->activeAction();
                menu->close();
            }
        });
        poll.start();
        open();
        EXPECT_TRUE(QTest::qWaitFor([&] { return chosen.has_value() && !menu->isVisible(); }, patienceMs));
        return chosen.value_or(nullptr);
    };

    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid(); }, patienceMs));
    ASSERT_NO_FATAL_FAILURE(pressAndExpectFocus("Tab", menuButton));
    EXPECT_EQ(openAndRead([] { pressKeys("space"); }), menu->actions().first());

    // Opened by the mouse, nothing is chosen until the pointer is over a command.
    EXPECT_EQ(openAndRead([&] { click(menuButton); }), nullptr);
}

} // namespace
