// The program as a user meets it: a real X server (Xvfb, see run-under-xvfb.sh), real key presses
// from xdotool, a simulated sign on a pseudo-terminal, real files in temporary XDG folders, and
// `kelvaro URL` processes handing requests to the running instance.
#include "platform/foundation/PropertyList.h"
#include "tests/e2e/KelvaroProcess.h"
#include "tests/networking/LoopbackHttpServer.h"
#include "tests/platform/keychain/SilentSecretService.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest/QTest>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <xcb/xcb.h>

namespace {

using e2e::KelvaroProcess;

constexpr int patienceMs = 10000;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Runs `kelvaro` with these arguments to its end; its exit code, or -1 when it did not end in time.
int runKelvaro(const QStringList& arguments) {
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(KelvaroProcess::programPath(), arguments);
    if (!client.waitForFinished(patienceMs) || client.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return client.exitCode();
}

/// The main window's X window while it is mapped; none while it is not.
std::optional<xcb_window_t> visibleMainWindow() {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Kelvaro$"});
    if (!search.waitForFinished(patienceMs)) {
        return std::nullopt;
    }
    bool isNumber = false;
    const uint window = search.readAllStandardOutput().trimmed().toUInt(&isNumber);
    return isNumber ? std::optional<xcb_window_t>(window) : std::nullopt;
}

/// Asks a window to close, as the close button of a window manager's frame does.
bool closeWindow(xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto atom = [connection](const char* name) {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    bool sent = false;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Checked, so that the server has taken the request before the connection goes: a server
        // that sees the connection closed before it read a request drops that request.
        xcb_generic_error_t* error =
            xcb_request_check(connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                                 reinterpret_cast<const char*>(&event)));
        sent = error == nullptr && xcb_connection_has_error(connection) == 0;
        std::free(error);
    }
    xcb_disconnect(connection);
    return sent;
}

void pressKeys(const QString& keys) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under run-under-xvfb.sh";
        const QString link = environment.root() + QStringLiteral("/sign");
        ASSERT_TRUE(sign.start({}, link));
        environment.set("KELVARO_SIGN_PORTS", link.toUtf8());
    }

    QString dataFile(const char* name) const { return environment.kelvaroDataDirectory() + '/' + name; }
    /// Writes the user's settings as the program reads them at start.
    void writeDefaults(const PlistDict& settings) {
        ASSERT_TRUE(QDir().mkpath(environment.configHome() + "/Kelvaro"));
        QFile defaults(environment.configHome() + "/Kelvaro/defaults.plist");
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        ASSERT_GT(defaults.write(PropertyList::toXml(PlistValue(settings)).value()), 0);
    }

    /// The recorded state: (isConnected, isOn, the preset's name or "").
    std::tuple<bool, bool, QString> state() const {
        const auto stored = PropertyList::fromXml(readAll(dataFile("state.plist")));
        const PlistDict* dict = stored ? stored->asDict() : nullptr;
        if (dict == nullptr) {
            return {false, false, QStringLiteral("(unreadable)")};
        }
        const auto flag = [dict](const char* key) {
            const PlistValue* value = dict->value(QString::fromLatin1(key));
            return value != nullptr && value->asBool() && *value->asBool();
        };
        QString name;
        if (const PlistValue* preset = dict->value(QStringLiteral("preset")); preset && preset->asDict()) {
            if (const PlistValue* value = preset->asDict()->value(QStringLiteral("name")); value && value->asString()) {
                name = *value->asString();
            }
        }
        return {flag("isConnected"), flag("isOn"), name};
    }

    bool waitForState(const std::tuple<bool, bool, QString>& expected) {
        return QTest::qWaitFor([&] { return state() == expected; }, patienceMs);
    }

    bool waitForCommands(const QStringList& expected) {
        (void)QTest::qWaitFor([&] { return sign.receivedCommands().size() >= expected.size(); }, patienceMs);
        return sign.receivedCommands() == expected;
    }

    QStringList presetNames() const {
        QStringList names;
        const auto stored = PropertyList::fromXml(readAll(dataFile("presets.plist")));
        if (stored && stored->asArray()) {
            for (const PlistValue& preset : *stored->asArray()) {
                const PlistValue* name = preset.asDict() ? preset.asDict()->value(QStringLiteral("name")) : nullptr;
                names << (name && name->asString() ? *name->asString() : QString());
            }
        }
        return names;
    }

    TempEnvironment environment;
    SignSimulatorProcess sign;
};

} // namespace

TEST_F(EndToEnd, HotKeysAndRequestsFromOtherProgramsDriveTheSign) {
    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start());
    // Launched: the keys are registered and the sign is connected.
    ASSERT_TRUE(kelvaro.waitForLineStartingWith(R"(Success Kelvaro: ["keyCode": 13, )"));
    ASSERT_TRUE(waitForState({true, false, QString()}));
    ASSERT_EQ(presetNames(), (QStringList{"Available", "Meeting", "Kelvaro"}));
    sign.clearReceivedLines();

    pressKeys("ctrl+alt+shift+m");
    EXPECT_TRUE(waitForCommands({"ON", "COLOR 1 0.8 0", "BRIGHTNESS 1"}))
        << sign.receivedCommands().join(" | ").toStdString();
    EXPECT_TRUE(waitForState({true, true, "Meeting"}));
    sign.clearReceivedLines();

    pressKeys("ctrl+alt+shift+o");
    EXPECT_TRUE(waitForCommands({"OFF"})) << sign.receivedCommands().join(" | ").toStdString();
    EXPECT_TRUE(waitForState({true, false, "Meeting"}));
    sign.clearReceivedLines();

    EXPECT_EQ(runKelvaro({"kelvaro://update?name=Focus&color=00FF00&save"}), 0);
    EXPECT_TRUE(waitForCommands({"ON", "COLOR 0 1 0", "BRIGHTNESS 1"}))
        << sign.receivedCommands().join(" | ").toStdString();
    EXPECT_TRUE(waitForState({true, true, "Focus"}));
    EXPECT_EQ(presetNames(), (QStringList{"Available", "Meeting", "Kelvaro", "Focus"}));
    EXPECT_TRUE(kelvaro.waitForLine("Success!", 1));
    sign.clearReceivedLines();

    // A request that names nothing changes nothing, and says so.
    const QByteArray presetsBefore = readAll(dataFile("presets.plist"));
    const QByteArray stateBefore = readAll(dataFile("state.plist"));
    EXPECT_EQ(runKelvaro({"kelvaro://p?n=zzz"}), 0);
    EXPECT_TRUE(kelvaro.waitForLine("Success!", 2));
    // A request that does nothing is carried out after whatever the first one set off.
    EXPECT_EQ(runKelvaro({"kelvaro://help"}), 0);
    EXPECT_TRUE(kelvaro.waitForLine("Success!", 3));
    ASSERT_TRUE(sign.waitForAllWritten());
    EXPECT_TRUE(sign.receivedCommands().isEmpty());
    EXPECT_EQ(readAll(dataFile("presets.plist")), presetsBefore);
    EXPECT_EQ(readAll(dataFile("state.plist")), stateBefore);
}

TEST_F(EndToEnd, AUrlGivenAtStartIsHandledOnceLaunchingHasFinished) {
    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start({"kelvaro://update?name=Launch&color=0000FF&save"}));
    ASSERT_TRUE(kelvaro.waitForLine("Success!"));
    const QStringList lines = kelvaro.lines();
    const auto registered = std::find_if(lines.begin(), lines.end(),
                                         [](const QString& line) { return line.startsWith("Success Kelvaro: "); });
    EXPECT_LT(registered - lines.begin(), lines.indexOf("Success!")) << "handled after did-finish-launching";
    EXPECT_EQ(presetNames(), (QStringList{"Available", "Meeting", "Kelvaro", "Launch"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::get<2>(state()) == "Launch" && std::get<1>(state()); }, patienceMs));

    // This instance now serves later requests.
    EXPECT_EQ(runKelvaro({"kelvaro://help"}), 0);
    EXPECT_TRUE(kelvaro.waitForLine("Success!", 2));
}

TEST_F(EndToEnd, StartingKelvaroAgainBringsBackTheClosedWindow) {
    // Onboarding is done: its window would count as a visible window of the application.
    PlistDict settings;
    settings.insert("OnboardingComplete", PlistValue::boolean(true));
    ASSERT_NO_FATAL_FAILURE(writeDefaults(settings));
    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start());
    ASSERT_TRUE(kelvaro.waitForLineStartingWith(R"(Success Kelvaro: ["keyCode": 13, )"));
    ASSERT_TRUE(waitForState({true, false, QString()}));
    std::optional<xcb_window_t> window;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (window = visibleMainWindow()).has_value(); }, patienceMs));

    // Closed, the window hides and the application stays for its keys.
    ASSERT_TRUE(closeWindow(*window));
    ASSERT_TRUE(QTest::qWaitFor([] { return !visibleMainWindow(); }, patienceMs));
    const QByteArray stateBefore = readAll(dataFile("state.plist"));
    sign.clearReceivedLines();
    const qsizetype linesBefore = kelvaro.lines().size();

    EXPECT_EQ(runKelvaro({}), 0);
    EXPECT_TRUE(QTest::qWaitFor([] { return visibleMainWindow().has_value(); }, patienceMs));
    EXPECT_EQ(kelvaro.process().state(), QProcess::Running);
    // A request that does nothing is carried out after whatever the reopening set off.
    const qsizetype successes = kelvaro.lines().count("Success!");
    EXPECT_EQ(runKelvaro({"kelvaro://help"}), 0);
    EXPECT_TRUE(kelvaro.waitForLine("Success!", successes + 1));
    ASSERT_TRUE(sign.waitForAllWritten());
    EXPECT_EQ(readAll(dataFile("state.plist")), stateBefore);
    EXPECT_EQ(sign.receivedLines(), QStringList()) << "the sign was not opened again";
    EXPECT_EQ(kelvaro.lines().mid(linesBefore), QStringList{"Success!"}) << "nothing registered the keys again";
}

// Qt Network, libsecret and what they bring in are loaded from the network module when the first
// status change needs them, not at start; the module is found next to the application, and the
// webhook then goes out through it.
TEST_F(EndToEnd, TheNetworkModuleIsLoadedAtTheFirstStatusChange) {
    LoopbackHttpServer hook;
    PlistDict settings;
    settings.insert("HookURLKey", hook.baseUrl().toString() + "/hook");
    settings.insert("SlackUsernameKey", QStringLiteral("Robin"));
    ASSERT_NO_FATAL_FAILURE(writeDefaults(settings));
    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start());
    ASSERT_TRUE(kelvaro.waitForLineStartingWith(R"(Success Kelvaro: ["keyCode": 13, )"));
    ASSERT_TRUE(waitForState({true, false, QString()}));
    // The launcher has become the application: the same process.
    const QString maps = QStringLiteral("/proc/%1/maps").arg(kelvaro.process().processId());
    const auto loaded = [&](const char* name) { return readAll(maps).contains(name); };
    ASSERT_TRUE(loaded("libQt6Core")) << "cannot read " << maps.toStdString();
    for (const char* library : {"kelvaro-network.so", "libQt6Network", "libsecret", "libgio", "libkrb5"}) {
        EXPECT_FALSE(loaded(library)) << library << " is loaded at start";
    }

    EXPECT_EQ(runKelvaro({"kelvaro://p?n=Meeting"}), 0);
    EXPECT_TRUE(waitForState({true, true, "Meeting"}));
    ASSERT_TRUE(hook.waitForRequests(1));
    EXPECT_EQ(hook.requests().front().method, "POST");
    EXPECT_EQ(hook.requests().front().path, "/hook");
    EXPECT_TRUE(loaded("kelvaro-network.so"));
    EXPECT_TRUE(loaded("libQt6Network"));
}

TEST_F(EndToEnd, ANameTheSavedListCannotHoldIsRefusedAndALaterPresetIsSaved) {
    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start());
    ASSERT_TRUE(kelvaro.waitForLineStartingWith(R"(Success Kelvaro: ["keyCode": 13, )"));
    ASSERT_TRUE(waitForState({true, false, QString()}));
    sign.clearReceivedLines();

    // The request is accepted (exit code 0) and then refused by the running instance.
    EXPECT_EQ(runKelvaro({"kelvaro://update?name=Form%0CFeed&color=112233&save"}), 0);
    EXPECT_TRUE(kelvaro.waitForLineStartingWith("unable to create the preset: "));
    EXPECT_EQ(presetNames(), (QStringList{"Available", "Meeting", "Kelvaro"}));

    EXPECT_EQ(runKelvaro({"kelvaro://update?name=Later&color=445566&save"}), 0);
    EXPECT_TRUE(kelvaro.waitForLine("Success!"));
    EXPECT_TRUE(waitForState({true, true, "Later"}));
    EXPECT_EQ(presetNames(), (QStringList{"Available", "Meeting", "Kelvaro", "Later"}));
    EXPECT_TRUE(waitForCommands({"ON", "COLOR 0.26666666666666666 0.3333333333333333 0.4", "BRIGHTNESS 1"}))
        << sign.receivedCommands().join(" | ").toStdString();
}

TEST_F(EndToEnd, AFifoInPlaceOfThePresetsFileDoesNotHoldUpStartUp) {
    ASSERT_TRUE(QDir().mkpath(environment.kelvaroDataDirectory()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dataFile("presets.plist")).constData(), 0600), 0);

    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start());
    // The keys of the built-in presets are registered: the list was loaded without waiting.
    ASSERT_TRUE(kelvaro.waitForLineStartingWith(R"(Success Kelvaro: ["keyCode": 13, )"));
    ASSERT_TRUE(waitForState({true, false, QString()}));

    // The first save keeps the FIFO aside and writes a real file.
    EXPECT_EQ(runKelvaro({"kelvaro://update?name=Focus&color=00FF00&save"}), 0);
    EXPECT_TRUE(kelvaro.waitForLine("Success!"));
    EXPECT_EQ(presetNames(), (QStringList{"Available", "Meeting", "Kelvaro", "Focus"}));
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(dataFile("presets.plist.unreadable")).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

/// The height of the program's main window as the X server has it, or -1.
static int mainWindowHeight() {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--name", "^Kelvaro$"});
    if (!search.waitForFinished(patienceMs)) {
        return -1;
    }
    const QString window = QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0).trimmed();
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
    if (window.isEmpty() || !geometry.waitForFinished(patienceMs)) {
        return -1;
    }
    for (const QString& line : QString::fromUtf8(geometry.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("HEIGHT=")) {
            return line.mid(7).toInt();
        }
    }
    return -1;
}

TEST_F(EndToEnd, PresetsAddedByRequestsGrowTheGrid) {
    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start());
    ASSERT_TRUE(waitForState({true, false, QString()}));
    const int oneRow = mainWindowHeight();
    ASSERT_GT(oneRow, 0);

    // Three built-in presets and four saved by requests: seven tiles in three rows of three.
    const QStringList added{"Red", "Green", "Blue", "White"};
    const QStringList colours{"FF0000", "00FF00", "0000FF", "FFFFFF"};
    for (int index = 0; index < added.size(); ++index) {
        ASSERT_EQ(runKelvaro({"kelvaro://update?name=" + added[index] + "&color=" + colours[index] + "&save"}), 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return presetNames().size() == 7; }, patienceMs));
    constexpr int rowHeight = 130;
    EXPECT_TRUE(QTest::qWaitFor([&] { return mainWindowHeight() == oneRow + 2 * rowHeight; }, patienceMs))
        << "one row: " << oneRow << ", now: " << mainWindowHeight();
}

// A keyring daemon that takes the token request and never answers (its own time-out is 25 s)
// holds up the Slack request only: requests are acknowledged at once and keep lighting the sign;
// when the keyring fails, Slack gets nothing rather than a request without the token.
TEST_F(EndToEnd, AStuckKeyringHoldsUpOnlyTheSlackRequest) {
    SilentSecretService keyring;
    ASSERT_TRUE(keyring.isReady());
    LoopbackHttpServer slack;
    slack.setReply({200, R"({"ok": true, "profile": {}})"});
    environment.set("KELVARO_SLACK_API_URL", slack.baseUrl().toEncoded());
    KelvaroProcess kelvaro;
    ASSERT_TRUE(kelvaro.start());
    ASSERT_TRUE(kelvaro.waitForLineStartingWith(R"(Success Kelvaro: ["keyCode": 13, )"));
    ASSERT_TRUE(waitForState({true, false, QString()}));

    // `kelvaro URL` gives up after 2 s: exit code 0 means the instance answered while the keyring
    // was still silent.
    EXPECT_EQ(runKelvaro({"kelvaro://p?n=Meeting"}), 0);
    EXPECT_TRUE(waitForState({true, true, "Meeting"}));
    EXPECT_EQ(runKelvaro({"kelvaro://p?n=Available"}), 0);
    EXPECT_TRUE(waitForState({true, true, "Available"}));
    EXPECT_TRUE(slack.requests().empty()) << "sent before the keyring answered";

    // Once the keyring is gone the waiting reads fail: the keychain's line is printed once for
    // both, and neither update goes out without its token. The next request is handled after
    // them, so by the time its preset is lit a request they started would have arrived.
    keyring.stop();
    const QString notAvailable = QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error -25291.)");
    ASSERT_TRUE(kelvaro.waitForLine(notAvailable));
    EXPECT_EQ(runKelvaro({"kelvaro://p?n=Meeting"}), 0);
    EXPECT_TRUE(waitForState({true, true, "Meeting"}));
    EXPECT_TRUE(slack.requests().empty()) << "an update went out without the token";
    EXPECT_EQ(kelvaro.lines().count(notAvailable), 1);
}
