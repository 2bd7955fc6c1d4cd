// Real key presses on a private Xvfb display (see run-under-xvfb.sh), sent with xdotool.
#include "platform/foundation/Log.h"
#include "platform/hotkeys/X11HotKeyService.h"
#include "tests/support/TempEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <X11/keysym.h>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr quint64 builtInMask = 0x1A012A; // Ctrl+Alt+Shift here
constexpr quint64 commandFlag = 0x100000;
constexpr quint64 controlFlag = 0x40000;
constexpr quint16 keyF = 3;
constexpr quint16 keyM = 46;
constexpr quint16 keyO = 31;
constexpr std::uint8_t badAccess = 10;

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0) << arguments.join(' ').toStdString();
}

/// A second X client on the same display, standing for another program that holds keys.
class OtherClient final {
public:
    OtherClient() {
        m_connection = xcb_connect(nullptr, nullptr);
        m_symbols = xcb_key_symbols_alloc(m_connection);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    /// Grabs the key with exactly these X11 modifiers; returns the X error code, 0 on success.
    std::uint8_t grab(xcb_keysym_t keysym, std::uint16_t modifiers) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        xcb_generic_error_t* error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, code,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const std::uint8_t result = error ? error->error_code : 0;
        std::free(error);
        return result;
    }
    void ungrabEverything() {
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        xcb_aux_sync();
    }

private:
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_root = 0;
};

constexpr std::uint16_t ctrlAltShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;

} // namespace

// Under XWayland the keys fire only while an X11 window has focus: one line says so, on a Wayland
// session only.
TEST(X11KeysSession, AWaylandSessionIsToldOnceWhereGlobalKeysWork) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run-under-xvfb.sh";
    const struct {
        QByteArray waylandDisplay;
        QByteArray sessionType;
        bool wayland;
    } cases[] = {
        {"wayland-0", "wayland", true},
        {"wayland-0", "", true},
        {"", "wayland", true},
        {"", "x11", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "WAYLAND_DISPLAY=" << c.waylandDisplay.constData()
                                        << " XDG_SESSION_TYPE=" << c.sessionType.constData());
        TempEnvironment environment;
        environment.set("WAYLAND_DISPLAY", c.waylandDisplay);
        environment.set("XDG_SESSION_TYPE", c.sessionType);
        LogCapture capture;
        {
            X11HotKeyService service;
            EXPECT_EQ(X11HotKeyService::isWaylandSession(), c.wayland);
        }
        const QStringList lines = capture.systemLog();
        if (c.wayland) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines.front().contains(QStringLiteral("only while an X11 window has focus")));
            EXPECT_TRUE(lines.front().contains(QStringLiteral("kelvaro 'kelvaro://preset?name=")));
        } else {
            EXPECT_TRUE(lines.isEmpty());
        }
        EXPECT_TRUE(capture.standardOutput().isEmpty());
    }
}

class X11Keys : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run-under-xvfb.sh"; }
    void TearDown() override { service.unregisterAll(); }

    X11HotKeyService service;
};

TEST_F(X11Keys, AGrabbedCombinationRunsItsActionAlsoWithTheLockKeysOn) {
    int fired = 0;
    ASSERT_TRUE(service.registerHotKey(keyM, builtInMask, [&] { ++fired; }));

    xdotool({"key", "ctrl+alt+shift+m"});
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));

    // Another combination of the same key is not ours; the next real press proves it was skipped.
    xdotool({"key", "ctrl+alt+m"});
    xdotool({"key", "ctrl+alt+shift+m"});
    ASSERT_TRUE(waitUntil([&] { return fired == 2; }));

    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(lock);
        xdotool({"key", lock});
        xdotool({"key", "ctrl+alt+shift+m"});
        EXPECT_TRUE(waitUntil([&] { return fired == 3; }));
        xdotool({"key", lock});
        fired = 2;
    }
}

TEST_F(X11Keys, ControlIsSuperAndCommandIsCtrl) {
    int fired = 0;
    ASSERT_TRUE(service.registerHotKey(keyF, controlFlag | commandFlag | 0x101, [&] { ++fired; }));
    xdotool({"key", "super+ctrl+f"});
    EXPECT_TRUE(waitUntil([&] { return fired == 1; }));
}

TEST_F(X11Keys, ACombinationHeldByAnotherClientIsRefusedWithoutLeavingGrabsBehind) {
    OtherClient other;
    // The other program holds only the Caps Lock variant: ours is refused although its plain
    // variant was granted first, and that one must be released again.
    ASSERT_EQ(other.grab(XK_o, ctrlAltShift | XCB_MOD_MASK_LOCK), 0);

    std::optional<HotKeyError> error;
    EXPECT_FALSE(service.registerHotKey(
        keyO, builtInMask, [] {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), HotKeyError::Code::AlreadyTaken);
    EXPECT_EQ(error->localizedDescription(), "Ctrl+Alt+Shift+O is already in use by another application.");
    EXPECT_TRUE(service.registeredHotKeys().isEmpty());

    OtherClient third;
    EXPECT_EQ(third.grab(XK_o, ctrlAltShift), 0) << "the plain variant was left grabbed";
    third.ungrabEverything();
    other.ungrabEverything();

    EXPECT_TRUE(service.registerHotKey(keyO, builtInMask, [] {}));
}

TEST_F(X11Keys, UnregisteringAllReleasesTheCombinationsForOthers) {
    ASSERT_TRUE(service.registerHotKey(keyM, builtInMask, [] {}));
    ASSERT_TRUE(service.registerHotKey(keyO, builtInMask, [] {}));
    {
        OtherClient other;
        EXPECT_EQ(other.grab(XK_m, ctrlAltShift | XCB_MOD_MASK_2), badAccess);
    }
    service.unregisterAll();
    OtherClient other;
    EXPECT_EQ(other.grab(XK_m, ctrlAltShift | XCB_MOD_MASK_2), 0);
    EXPECT_EQ(other.grab(XK_o, ctrlAltShift), 0);
    other.ungrabEverything();
}
