// The new-preset panel as a user meets it: the application's main window on a real X server
// (Xvfb, see run-under-xvfb.sh), real pointer and key events from xdotool, a simulated sign on a
// pseudo-terminal and real files in temporary XDG folders.
#include "AppDelegate.h"
#include "ColorStripView.h"
#include "ColorStripViewController.h"
#include "InProcessApplication.h"
#include "KLSignManager.h"
#include "MainWindowController.h"
#include "PIEmojiKeyboardView.h"
#include "PIEmojiPageView.h"
#include "Paths.h"
#include "PropertyList.h"
#include "QtPrinters.h"
#include "RPBorderlessSegmentedControl.h"
#include "SignControlViewController.h"
#include "SignPresetCollectionView.h"
#include "UiTestEnvironment.h"
#include "Window.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

using e2e::at;
using e2e::click;
using e2e::patienceMs;
using e2e::xdotool;

std::optional<PlistValue> readPlist(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return PropertyList::fromXml(file.readAll());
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
    QTest::qWait(100); // laid out at its full width

    // A drag across the strip previews the hue live on the sign.
    const int y = strip->height() / 2;
    QStringList drag = at(strip, {int(strip->hueRangeStart()) + 2, y}) + QStringList{"mousedown", "1"};
    for (int x = int(strip->hueRangeStart()) + 10; x < int(strip->hueRangeEnd()) - 40; x += 12) {
        drag += at(strip, {x, y}) + QStringList{"sleep", "0.02"};
    }
    drag += QStringList{"sleep", "0.1"} + at(strip, {int(strip->hueRangeEnd()) - 40, y}) + QStringList{"sleep", "0.1"};
    QElapsedTimer clock;
    clock.start();
    xdotool(drag);
    xdotool({"mouseup", "1"});
    const qint64 elapsed = clock.elapsed();
    QTest::qWait(200);
    const QStringList commands = sign.commands();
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

    // Escape closes the popup; then a name, and Add.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup() == nullptr; }, patienceMs));
    click(panel().textField());
    xdotool({"type", "--delay", "20", "Focus"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().textField()->text() == "Focus"; }, patienceMs));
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
    QTest::qWait(100);
    EXPECT_TRUE(sign.commands().isEmpty()) << "a new preset is not lit";
}

} // namespace
