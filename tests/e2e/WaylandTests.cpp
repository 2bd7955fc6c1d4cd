// The program on a Wayland desktop as GNOME and KDE run it: a real compositor (a headless weston,
// see run-under-weston.sh) with XWayland, and Qt's own Wayland platform installed, so that Qt
// would pick Wayland for any program that does not choose. This process itself runs on Wayland.
#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/X11HotKeyService.h"
#include "tests/support/TempEnvironment.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/preferences/GeneralPreferencesViewController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QWidget>
#include <QtTest/QTest>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// Generous: XWayland starts with the first X client, which can take seconds on a loaded machine.
constexpr int patienceMs = 30000;
constexpr int endPatienceMs = 10000;

const QString waylandSessionLine = QStringLiteral("This is a Wayland session: global hot keys fire only while an X11 "
                                                  "window has focus.");
// The presets that every new list starts with, each with a key.
const QStringList builtInPresets{"Available", "Meeting", "Kelvaro"};

/// `kelvaro` started as the desktop starts it, with standard output and error kept line by line.
class KelvaroProcess final {
public:
    explicit KelvaroProcess(const QProcessEnvironment& environment) { m_process.setProcessEnvironment(environment); }
    ~KelvaroProcess() { stop(); }
    KelvaroProcess(const KelvaroProcess&) = delete;
    KelvaroProcess& operator=(const KelvaroProcess&) = delete;

    bool start() {
        m_process.start(QStringLiteral(KELVARO_PROGRAM_PATH), {});
        return m_process.waitForStarted(patienceMs);
    }
    /// Ends it as a desktop's logout does (its normal quit path); its exit code, or -1.
    int stop() {
        if (m_process.state() == QProcess::NotRunning) {
            return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        }
        m_process.terminate();
        if (!m_process.waitForFinished(endPatienceMs)) {
            m_process.kill();
            m_process.waitForFinished();
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    qint64 processId() const { return m_process.processId(); }

    QStringList out() { return lines(QProcess::StandardOutput); }
    QStringList err() { return lines(QProcess::StandardError); }
    /// Waits until standard output (or error) has a line that starts with `start`.
    bool waitForLine(QProcess::ProcessChannel channel, const QString& start) {
        return QTest::qWaitFor(
            [&] {
                const QStringList all = lines(channel);
                return std::any_of(all.begin(), all.end(), [&](const QString& line) { return line.startsWith(start); });
            },
            patienceMs);
    }
    QString transcript() { return "standard output:\n" + out().join('\n') + "\nstandard error:\n" + err().join('\n'); }

private:
    QStringList lines(QProcess::ProcessChannel channel) {
        Channel& c = channel == QProcess::StandardOutput ? m_out : m_err;
        m_process.setReadChannel(channel);
        c.buffer += m_process.readAll();
        qsizetype end = 0;
        while ((end = c.buffer.indexOf('\n')) >= 0) {
            c.lines << QString::fromUtf8(c.buffer.left(end));
            c.buffer.remove(0, end + 1);
        }
        return c.lines;
    }

    struct Channel {
        QByteArray buffer;
        QStringList lines;
    };
    QProcess m_process;
    Channel m_out;
    Channel m_err;
};

/// The environment a program gets on this desktop, with or without an X display, and with no
/// choice of Qt platform.
QProcessEnvironment desktopEnvironment(bool withXDisplay) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    if (withXDisplay) {
        environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("KELVARO_TEST_XWAYLAND_DISPLAY"));
    }
    return environment;
}

template <typename T> struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

/// Whether a window of the process `pid` exists on the X display: windows carry their process in
/// _NET_WM_PID, and a window manager may have put them in frames of its own.
bool hasXWindowOfProcess(const QByteArray& display, qint64 pid) {
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    bool found = false;
    if (xcb_connection_has_error(connection) == 0) {
        const char name[] = "_NET_WM_PID";
        const XcbReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr));
        QList<xcb_window_t> windows;
        for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem;
             xcb_screen_next(&screens)) {
            windows << screens.data->root;
        }
        while (atom && atom->atom != XCB_ATOM_NONE && !found && !windows.isEmpty()) {
            const xcb_window_t window = windows.takeFirst();
            const XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (property && xcb_get_property_value_length(property.get()) == sizeof(std::uint32_t)) {
                found = *static_cast<const std::uint32_t*>(xcb_get_property_value(property.get())) == pid;
            }
            const XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                windows.append(QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get())));
            }
        }
    }
    xcb_disconnect(connection);
    return found;
}

class Wayland : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) << "run under run-under-weston.sh";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("KELVARO_TEST_XWAYLAND_DISPLAY"));
        ASSERT_EQ(QGuiApplication::platformName(), "wayland");
        // No sign: the search looks at this one path only.
        environment.set("KELVARO_SIGN_PORTS", (environment.root() + "/no-sign").toUtf8());
    }
    TempEnvironment environment;
};

TEST_F(Wayland, WithXWaylandTheApplicationRunsOnXcbAndTakesItsKeys) {
    KelvaroProcess kelvaro(desktopEnvironment(true));
    ASSERT_TRUE(kelvaro.start());

    for (const QString& preset : builtInPresets) {
        EXPECT_TRUE(kelvaro.waitForLine(QProcess::StandardOutput, "Success " + preset + ": "))
            << preset.toStdString() << "\n"
            << kelvaro.transcript().toStdString();
    }
    EXPECT_TRUE(kelvaro.waitForLine(QProcess::StandardError, waylandSessionLine)) << kelvaro.transcript().toStdString();
    // The window is an X11 one, on XWayland: the application runs on the xcb platform.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return hasXWindowOfProcess(qgetenv("KELVARO_TEST_XWAYLAND_DISPLAY"), kelvaro.processId()); },
        patienceMs));
    // The sign-off and show-window keys say nothing when taken, and a line when refused.
    EXPECT_TRUE(kelvaro.err().filter("Error registering").isEmpty()) << kelvaro.transcript().toStdString();
    EXPECT_EQ(kelvaro.stop(), 0);
}

TEST_F(Wayland, WithoutAnXDisplayTheKeysCannotBeTakenAndTheGeneralPaneSaysSo) {
    // The program starts on Wayland; every key is refused, each with its line.
    KelvaroProcess kelvaro(desktopEnvironment(false));
    ASSERT_TRUE(kelvaro.start());
    EXPECT_TRUE(kelvaro.waitForLine(QProcess::StandardError, "Error registering window key: "))
        << kelvaro.transcript().toStdString();
    const QStringList refusals = kelvaro.err().filter("Error registering");
    EXPECT_EQ(refusals.size(), builtInPresets.size() + 2) << kelvaro.transcript().toStdString();
    EXPECT_TRUE(refusals.filter("this session uses \"wayland\"").size() == refusals.size())
        << kelvaro.transcript().toStdString();
    EXPECT_EQ(kelvaro.stop(), 0);

    // The General pane on this same desktop, with the program's own key service.
    UiTestEnvironment folders;
    GlobalHotKeyService::setShared(std::make_unique<X11HotKeyService>());
    ASSERT_FALSE(GlobalHotKeyService::shared().isAvailable());
    GeneralPreferencesViewController pane;
    QWidget* view = pane.view();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QLabel* line = pane.hotKeysUnavailableLabel();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().contains("kelvaro commands")) << line->text().toStdString();
    EXPECT_EQ(line->accessibleName(), "Global keys are not available on this desktop");
    EXPECT_TRUE(line->accessibleDescription().contains("kelvaro")) << line->accessibleDescription().toStdString();
}

} // namespace
