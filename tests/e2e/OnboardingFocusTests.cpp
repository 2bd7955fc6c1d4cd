// The first launch as a desktop shows it: the program started as a user starts it, on a display
// whose windows a real window manager manages (openbox, see run-under-xvfb.sh --window-manager),
// against a simulated sign on a pseudo-terminal, with real files in temporary XDG folders. The
// window manager decides which window is active; xdotool presses the keys there.
#include "platform/foundation/PropertyList.h"
#include "tests/e2e/KelvaroProcess.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/TempEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

using e2e::KelvaroProcess;

constexpr int patienceMs = 10000;

const QString mainWindowName = QStringLiteral("Kelvaro");
const QString onboardingWindowName = QStringLiteral("Welcome to Kelvaro");

/// What xdotool prints for these arguments, without the last line break; none when it fails.
std::optional<QString> xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(patienceMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/// The name of the window that the window manager holds as active (_NET_ACTIVE_WINDOW).
QString activeWindowName() {
    return xdotool({"getactivewindow", "getwindowname"}).value_or(QString());
}

bool isShown(const QString& windowName) {
    return !xdotool({"search", "--onlyvisible", "--name", '^' + windowName + '$'}).value_or(QString()).isEmpty();
}

struct KeysCase {
    const char* name;
    /// xdotool key names, pressed one after the other.
    QStringList keys;
    /// Whether these keys end the introduction for good (Done on the last page).
    bool completesOnboarding;
};

void PrintTo(const KeysCase& keysCase, std::ostream* out) {
    *out << keysCase.name;
}

class FirstLaunch : public ::testing::TestWithParam<KeysCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under run-under-xvfb.sh --window-manager openbox";
        const QString link = environment.root() + QStringLiteral("/sign");
        ASSERT_TRUE(sign.start({}, link));
        environment.set("KELVARO_SIGN_PORTS", link.toUtf8());
    }

    /// "OnboardingComplete" as the settings file on disk holds it; none when absent.
    std::optional<bool> storedOnboardingComplete() const {
        QFile file(environment.configHome() + QStringLiteral("/Kelvaro/defaults.plist"));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const auto stored = PropertyList::fromXml(file.readAll());
        const PlistDict* settings = stored ? stored->asDict() : nullptr;
        const PlistValue* value = settings ? settings->value(QStringLiteral("OnboardingComplete")) : nullptr;
        return value ? value->asBool() : std::nullopt;
    }
    bool isConnected() const {
        QFile file(environment.kelvaroDataDirectory() + QStringLiteral("/state.plist"));
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        const auto stored = PropertyList::fromXml(file.readAll());
        const PlistDict* state = stored ? stored->asDict() : nullptr;
        const PlistValue* value = state ? state->value(QStringLiteral("isConnected")) : nullptr;
        return value && value->asBool().value_or(false);
    }

    TempEnvironment environment;
    SignSimulatorProcess sign;
};

} // namespace

TEST_P(FirstLaunch, TheIntroductionOpensActiveWithTheKeyboardOnItsMainButton) {
    const KeysCase& c = GetParam();
    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start());
    // Launched: both windows are up and the sign is connected.
    ASSERT_TRUE(QTest::qWaitFor([] { return isShown(mainWindowName) && isShown(onboardingWindowName); }, patienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isConnected(); }, patienceMs));
    EXPECT_TRUE(QTest::qWaitFor([] { return activeWindowName() == onboardingWindowName; }, patienceMs))
        << "active: " << activeWindowName().toStdString();
    sign.clearReceivedLines();

    // Space presses the focused button (Next), Return the default one, Escape leaves; none of them
    // reaches the grid behind, where Space or Return would light the focused tile.
    for (const QString& key : c.keys) {
        ASSERT_TRUE(xdotool({"key", key})) << key.toStdString();
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return !isShown(onboardingWindowName); }, patienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedOnboardingComplete().value_or(false) == c.completesOnboarding; },
                                patienceMs));
    ASSERT_TRUE(sign.waitForAllWritten());
    EXPECT_EQ(sign.receivedCommands(), QStringList()) << "a key went to the grid";

    // With the introduction closed, the main window has the keyboard, in the grid.
    EXPECT_TRUE(QTest::qWaitFor([] { return activeWindowName() == mainWindowName; }, patienceMs))
        << "active: " << activeWindowName().toStdString();
    ASSERT_TRUE(xdotool({"key", "space"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sign.receivedCommands().size() >= 3; }, patienceMs));
    EXPECT_EQ(sign.receivedCommands().value(0), "ON") << sign.receivedCommands().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Keys, FirstLaunch,
                         ::testing::Values(KeysCase{"escape", {"Escape"}, false},
                                           KeysCase{"space_then_return_to_done", {"space", "Return", "Return"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });
