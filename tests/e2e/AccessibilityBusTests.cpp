// What a screen reader is given: the program runs on a display of its own (run-under-xvfb.sh) on
// a session bus of its own, with the desktop's accessibility bus (at-spi2-core) started here, and
// its windows are read over that bus exactly as an assistive technology reads them.
#include "platform/foundation/PropertyList.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/TempEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QtTest/QTest>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>

namespace {

using ::testing::IsEmpty;

constexpr int patienceMs = 15000;
// Tab presses that reach any control of a preferences pane, and how long one may take to arrive.
constexpr int maximumTabs = 20;
constexpr int tabPatienceMs = 1000;
const QString busLauncherPath = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString registryPath = QStringLiteral("/usr/libexec/at-spi2-registryd");
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");

// Bits of the AT-SPI state set (AtspiStateType).
constexpr int focusableState = 11;
constexpr int selectedState = 23;
constexpr int checkedState = 4;
constexpr int focusedState = 12;
constexpr int visibleState = 30;

/// One accessible object on the accessibility bus.
struct Node {
    QString service;
    QString path;
};

/// An accessible object as read once: what a screen reader says of it.
struct Reading {
    Node node;
    QString role;
    QString name;
    QString description;
    QList<uint> states;

    bool has(int state) const {
        const auto word = static_cast<qsizetype>(state / 32);
        return word < states.size() && (states.at(word) & (1U << (state % 32))) != 0;
    }
};

/// The accessibility bus as an assistive technology reaches it: its address from the session bus,
/// then plain calls of the AT-SPI interfaces.
class AccessibilityBus final {
public:
    explicit AccessibilityBus(const QDBusConnection& connection) : m_bus(connection) {}

    static std::optional<QString> address() {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        return reply.arguments().constFirst().toString();
    }

    QList<Node> children(const Node& node) const {
        QList<Node> nodes;
        const QDBusMessage reply = call(node, accessibleInterface, QStringLiteral("GetChildren"));
        if (reply.arguments().isEmpty()) {
            return nodes;
        }
        const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString service;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> service >> path;
            argument.endStructure();
            nodes.append({service, path.path()});
        }
        argument.endArray();
        return nodes;
    }

    Reading read(const Node& node) const {
        Reading reading{node, {}, {}, {}, {}};
        const QDBusMessage role = call(node, accessibleInterface, QStringLiteral("GetRoleName"));
        reading.role = role.arguments().isEmpty() ? QString() : role.arguments().constFirst().toString();
        reading.name = property(node, QStringLiteral("Name"));
        reading.description = property(node, QStringLiteral("Description"));
        const QDBusMessage state = call(node, accessibleInterface, QStringLiteral("GetState"));
        if (!state.arguments().isEmpty()) {
            const QVariant value = state.arguments().constFirst();
            if (value.canConvert<QDBusArgument>()) {
                const auto argument = value.value<QDBusArgument>();
                argument.beginArray();
                while (!argument.atEnd()) {
                    uint word = 0;
                    argument >> word;
                    reading.states.append(word);
                }
                argument.endArray();
            } else {
                reading.states = value.value<QList<uint>>();
            }
        }
        return reading;
    }

    /// Everything under the node, the node first; the cells of tables are left out.
    QList<Reading> tree(const Node& node) const {
        QList<Reading> readings{read(node)};
        if (readings.constFirst().role == QLatin1String("table")) {
            return readings;
        }
        for (const Node& child : children(node)) {
            readings += tree(child);
        }
        return readings;
    }

    /// The names of the object's actions, in the order the bus gives them.
    QStringList actions(const Node& node) const {
        QStringList names;
        const QDBusMessage reply = call(node, actionInterface, QStringLiteral("GetActions"));
        if (reply.arguments().isEmpty()) {
            return names;
        }
        const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString name;
            QString description;
            QString keys;
            argument.beginStructure();
            argument >> name >> description >> keys;
            argument.endStructure();
            names << name;
        }
        argument.endArray();
        return names;
    }

    /// Runs the object's action of that name, as a screen reader does; false when it has none.
    bool doAction(const Node& node, const QString& actionName) const {
        const QStringList names = actions(node);
        const auto found = std::find_if(names.begin(), names.end(), [&](const QString& name) {
            return name.compare(actionName, Qt::CaseInsensitive) == 0;
        });
        if (found == names.end()) {
            return false;
        }
        const QDBusMessage done =
            call(node, actionInterface, QStringLiteral("DoAction"), {int(std::distance(names.begin(), found))});
        return done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty() &&
               done.arguments().constFirst().toBool();
    }

    /// Runs the object's action called "Press" (or its first), as a screen reader's activation does.
    bool press(const Node& node) const {
        const QStringList names = actions(node);
        const bool hasPress = std::any_of(names.begin(), names.end(), [](const QString& name) {
            return name.compare(QLatin1String("press"), Qt::CaseInsensitive) == 0;
        });
        if (hasPress) {
            return doAction(node, QStringLiteral("press"));
        }
        const QDBusMessage done = call(node, actionInterface, QStringLiteral("DoAction"), {0});
        return done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty() &&
               done.arguments().constFirst().toBool();
    }

private:
    QDBusMessage call(const Node& node, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, patienceMs);
    }
    QString property(const Node& node, const QString& name) const {
        const QDBusMessage reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {accessibleInterface, name});
        return reply.arguments().isEmpty() ? QString()
                                           : reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    QDBusConnection m_bus;
};

/// What "state.plist" in the folder records: a sign connected, lit, and with which preset.
struct RecordedState {
    bool isConnected = false;
    bool isOn = false;
    QString preset;
    bool operator==(const RecordedState&) const = default;
};

RecordedState recordedState(const QString& dataDirectory) {
    QFile file(dataDirectory + QStringLiteral("/state.plist"));
    const auto stored = file.open(QIODevice::ReadOnly) ? PropertyList::fromXml(file.readAll()) : std::nullopt;
    const PlistDict* dict = stored ? stored->asDict() : nullptr;
    RecordedState state;
    if (dict == nullptr) {
        return state;
    }
    const auto flag = [dict](const QString& key) {
        const PlistValue* value = dict->value(key);
        return value != nullptr && value->asBool() && *value->asBool();
    };
    state.isConnected = flag(QStringLiteral("isConnected"));
    state.isOn = flag(QStringLiteral("isOn"));
    if (const PlistValue* preset = dict->value(QStringLiteral("preset")); preset != nullptr && preset->asDict()) {
        if (const PlistValue* name = preset->asDict()->value(QStringLiteral("name")); name && name->asString()) {
            state.preset = *name->asString();
        }
    }
    return state;
}

/// Ends a process it was given: asked first, killed when it does not go.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(patienceMs)) {
        process.kill();
        process.waitForFinished();
    }
}

class AccessibilityBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under run-under-xvfb.sh";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run on a session bus of its own";

        // The desktop's accessibility bus, as a desktop session starts it.
        launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher.start(busLauncherPath, {QStringLiteral("--launch-immediately")});
        ASSERT_TRUE(launcher.waitForStarted(patienceMs)) << busLauncherPath.toStdString();
        std::optional<QString> address;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (address = AccessibilityBus::address()).has_value(); }, patienceMs));
        const QDBusConnection connection =
            QDBusConnection::connectToBus(*address, QStringLiteral("accessibility-test"));
        ASSERT_TRUE(connection.isConnected()) << address->toStdString();
        bus.emplace(connection);
        // The registry, which the bus would otherwise start on demand and leave running until the
        // display goes: started here, it ends with the test.
        registry.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        registry.start(registryPath, QStringList{});
        ASSERT_TRUE(registry.waitForStarted(patienceMs)) << registryPath.toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return connection.interface()->isServiceRegistered(registryService).value(); }, patienceMs));

        const QString link = environment.root() + QStringLiteral("/sign");
        ASSERT_TRUE(sign.start({}, link));
        QProcessEnvironment programEnvironment = QProcessEnvironment::systemEnvironment();
        programEnvironment.insert(QStringLiteral("KELVARO_SIGN_PORTS"), link);
        programEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        kelvaro.setProcessEnvironment(programEnvironment);
        kelvaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        kelvaro.start(QStringLiteral(KELVARO_PROGRAM_PATH));
        ASSERT_TRUE(kelvaro.waitForStarted(patienceMs));
    }

    void TearDown() override {
        stop(kelvaro);
        stop(registry);
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("accessibility-test"));
        stop(launcher);
    }

    /// The application's object among those the registry lists; none until it has registered.
    std::optional<Node> application() const {
        for (const Node& child : bus->children({registryService, rootPath})) {
            if (bus->read(child).name == QLatin1String("Kelvaro")) {
                return child;
            }
        }
        return std::nullopt;
    }

    /// The first reading under the application that matches, once one does.
    std::optional<Reading> waitFor(const std::function<bool(const Reading&)>& matches, const Node& under) const {
        std::optional<Reading> found;
        (void)QTest::qWaitFor(
            [&] {
                for (const Reading& reading : bus->tree(under)) {
                    if (matches(reading)) {
                        found = reading;
                        return true;
                    }
                }
                return false;
            },
            patienceMs);
        return found;
    }
    std::optional<Reading> waitFor(const QString& role, const QString& name, const Node& under) const {
        return waitFor([&](const Reading& r) { return r.role == role && r.name == name; }, under);
    }

    /// What is wrong with what a screen reader is given for the window: every object that shows and
    /// takes the focus has a name and a role of its own, not a mere filler or panel. A hidden one (a
    /// pane not chosen, a message label with nothing to say) is not offered to the user.
    static QStringList problems(const QList<Reading>& window) {
        QStringList found;
        for (const Reading& reading : window) {
            if (!reading.has(focusableState) || !reading.has(visibleState)) {
                continue;
            }
            if (reading.name.trimmed().isEmpty()) {
                found << reading.role + QStringLiteral(" without a name");
            }
            if (reading.role == QLatin1String("filler") || reading.role == QLatin1String("panel") ||
                reading.role == QLatin1String("unknown")) {
                found << reading.role + QStringLiteral(" \"") + reading.name + QStringLiteral("\" takes the focus");
            }
        }
        return found;
    }

    /// Opens the preferences with the gear, as a screen reader's user does: the window's reading.
    std::optional<Reading> openPreferences(const Node& app) const {
        const std::optional<Reading> gear = waitFor(QStringLiteral("push button"), QStringLiteral("Preferences"), app);
        if (!gear || !bus->press(gear->node)) {
            return std::nullopt;
        }
        return waitFor(QStringLiteral("frame"), QStringLiteral("General"), app);
    }

    /// Types keys on the display, where the focused window receives them.
    static bool type(const QString& keys) {
        return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
    }

    static std::optional<Reading> find(const QList<Reading>& readings, const QString& role, const QString& name) {
        for (const Reading& reading : readings) {
            if (reading.role == role && reading.name == name) {
                return reading;
            }
        }
        return std::nullopt;
    }

    TempEnvironment environment;
    SignSimulatorProcess sign;
    QProcess launcher;
    QProcess registry;
    QProcess kelvaro;
    std::optional<AccessibilityBus> bus;
};

} // namespace

TEST_F(AccessibilityBusTest, AScreenReaderIsGivenANameAndRoleForEveryControl) {
    std::optional<Node> app;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (app = application()).has_value(); }, patienceMs))
        << "the application never joined the accessibility bus";

    // First launch: the main window with the onboarding window over it.
    const std::optional<Reading> mainWindow = waitFor(QStringLiteral("frame"), QStringLiteral("Kelvaro"), *app);
    ASSERT_TRUE(mainWindow);
    const std::optional<Reading> onboarding =
        waitFor(QStringLiteral("dialog"), QStringLiteral("Welcome to Kelvaro"), *app);
    ASSERT_TRUE(onboarding);
    EXPECT_THAT(problems(bus->tree(onboarding->node)), IsEmpty());

    // The grid has the saved presets once the sign is connected and the list is shown.
    ASSERT_TRUE(waitFor([](const Reading& r) { return r.role == "list item" && r.name.endsWith("Meeting"); },
                        mainWindow->node));
    const QList<Reading> main = bus->tree(mainWindow->node);
    EXPECT_THAT(problems(main), IsEmpty());
    for (const auto& [role, name] :
         {std::pair{"push button", "Search for signs"}, std::pair{"push button", "New preset"},
          std::pair{"push button", "Preferences"}, std::pair{"list", "Presets"}}) {
        EXPECT_TRUE(find(main, role, name)) << role << " \"" << name << '"';
    }

    // The key that lights Meeting marks its tile: it reads as checked, and the others do not. The
    // program says on its standard output when the key is registered.
    QByteArray output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += kelvaro.readAllStandardOutput();
            return output.contains("Success Meeting: ");
        },
        patienceMs))
        << "the key that lights Meeting was never registered";
    ASSERT_TRUE(
        waitFor([](const Reading& r) { return r.role == "list item" && !r.has(checkedState); }, mainWindow->node));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+m")}),
              0);
    const std::optional<Reading> lit =
        waitFor([](const Reading& r) { return r.role == "list item" && r.has(checkedState); }, mainWindow->node);
    ASSERT_TRUE(lit) << "no tile reads as checked";
    EXPECT_TRUE(lit->name.endsWith(QLatin1String("Meeting"))) << lit->name.toStdString();
    const QList<Reading> afterKey = bus->tree(mainWindow->node);
    EXPECT_EQ(std::count_if(afterKey.begin(), afterKey.end(),
                            [](const Reading& r) { return r.role == "list item" && r.has(checkedState); }),
              1);

    // The new-preset panel, opened as a screen reader's user opens it.
    const std::optional<Reading> add = find(main, QStringLiteral("push button"), QStringLiteral("New preset"));
    ASSERT_TRUE(add);
    ASSERT_TRUE(bus->press(add->node));
    ASSERT_TRUE(waitFor(QStringLiteral("push button"), QStringLiteral("Choose emoji"), mainWindow->node));
    const QList<Reading> withPanel = bus->tree(mainWindow->node);
    EXPECT_THAT(problems(withPanel), IsEmpty());
    EXPECT_TRUE(find(withPanel, QStringLiteral("push button"), QStringLiteral("Close")));
    EXPECT_TRUE(find(withPanel, QStringLiteral("slider"), QStringLiteral("Colour")));

    // The preferences window and its pane switcher.
    const std::optional<Reading> gear = find(main, QStringLiteral("push button"), QStringLiteral("Preferences"));
    ASSERT_TRUE(gear);
    ASSERT_TRUE(bus->press(gear->node));
    const std::optional<Reading> preferences = waitFor(QStringLiteral("frame"), QStringLiteral("General"), *app);
    ASSERT_TRUE(preferences);
    const QList<Reading> general = bus->tree(preferences->node);
    EXPECT_THAT(problems(general), IsEmpty());
    EXPECT_TRUE(
        find(general, QStringLiteral("page tab list"), QString()) ||
        std::any_of(general.begin(), general.end(), [](const Reading& r) { return r.role == "page tab list"; }));
    const std::optional<Reading> generalTab = find(general, QStringLiteral("page tab"), QStringLiteral("General"));
    ASSERT_TRUE(generalTab);
    EXPECT_TRUE(generalTab->has(selectedState));
    for (const QString& key : {QStringLiteral("Turn the sign off: key"), QStringLiteral("Show the window: key")}) {
        const auto field =
            std::find_if(general.begin(), general.end(), [&](const Reading& r) { return r.name == key; });
        ASSERT_NE(field, general.end()) << key.toStdString();
        EXPECT_NE(field->description, QLatin1String("None"));
    }
    EXPECT_TRUE(find(general, QStringLiteral("push button"), QStringLiteral("Edit the key that turns the sign off")));
    EXPECT_TRUE(find(general, QStringLiteral("push button"), QStringLiteral("Edit the key that shows the window")));

    const std::optional<Reading> presetsTab = find(general, QStringLiteral("page tab"), QStringLiteral("Presets"));
    ASSERT_TRUE(presetsTab);
    ASSERT_TRUE(bus->press(presetsTab->node));
    const std::optional<Reading> presetsPane = waitFor(QStringLiteral("frame"), QStringLiteral("Presets"), *app);
    ASSERT_TRUE(presetsPane);
    const QList<Reading> presets = bus->tree(presetsPane->node);
    EXPECT_TRUE(find(presets, QStringLiteral("table"), QStringLiteral("Presets")));
    EXPECT_THAT(problems(presets), IsEmpty());
}

TEST_F(AccessibilityBusTest, AKeyFieldsRefusalIsItsDescriptionAndALabelBesideIt) {
    std::optional<Node> app;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (app = application()).has_value(); }, patienceMs))
        << "the application never joined the accessibility bus";
    const std::optional<Reading> preferences = openPreferences(*app);
    ASSERT_TRUE(preferences);

    const QString fieldName = QStringLiteral("Turn the sign off: key");
    const QString editName = QStringLiteral("Edit the key that turns the sign off");
    const std::optional<Reading> edit = waitFor(QStringLiteral("push button"), editName, preferences->node);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(bus->press(edit->node));
    ASSERT_TRUE(
        waitFor([&](const Reading& r) { return r.name == fieldName && r.has(focusedState); }, preferences->node))
        << "the field never took the focus";

    // Shift+A: refused. The focused field's description says why, and so does a label in the window.
    ASSERT_TRUE(type(QStringLiteral("shift+a")));
    const std::optional<Reading> field = waitFor(
        [&](const Reading& r) { return r.name == fieldName && r.description.startsWith("Shift+A would be taken"); },
        preferences->node);
    ASSERT_TRUE(field) << "the refusal is not the field's description";
    EXPECT_TRUE(field->has(focusedState));
    const QList<Reading> refused = bus->tree(preferences->node);
    EXPECT_TRUE(find(refused, QStringLiteral("label"), field->description)) << field->description.toStdString();

    // An allowed combination takes the reason away.
    ASSERT_TRUE(type(QStringLiteral("ctrl+alt+shift+k")));
    ASSERT_TRUE(waitFor(
        [&](const Reading& r) { return r.name == fieldName && !r.description.startsWith("Shift+A would be taken"); },
        preferences->node));
    EXPECT_FALSE(find(bus->tree(preferences->node), QStringLiteral("label"), field->description));

    // Refused again, then Return: the button that has the focus next says that nothing was saved.
    ASSERT_TRUE(type(QStringLiteral("shift+a")));
    ASSERT_TRUE(waitFor([&](const Reading& r) { return r.name == fieldName && r.description == field->description; },
                        preferences->node));
    ASSERT_TRUE(type(QStringLiteral("Return")));
    const QString notSaved = QStringLiteral("Not saved. The key is still Ctrl+Alt+Shift+O.");
    const std::optional<Reading> button =
        waitFor([&](const Reading& r) { return r.role == "push button" && r.name == editName && r.has(focusedState); },
                preferences->node);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->description, notSaved);
    EXPECT_TRUE(find(bus->tree(preferences->node), QStringLiteral("label"), notSaved));

    // The Presets table's key editor, opened with Return on the first row: the same label while it
    // records, and the row's Edit, where the focus goes back, says that nothing was saved.
    const std::optional<Reading> tab =
        waitFor(QStringLiteral("page tab"), QStringLiteral("Presets"), preferences->node);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(bus->press(tab->node));
    const std::optional<Reading> pane = waitFor(QStringLiteral("frame"), QStringLiteral("Presets"), *app);
    ASSERT_TRUE(pane);
    const std::optional<Reading> table = waitFor(QStringLiteral("table"), QStringLiteral("Presets"), pane->node);
    ASSERT_TRUE(table);
    const auto firstRowEdit = [&]() -> std::optional<Reading> {
        for (const Node& cell : bus->children(table->node)) {
            if (const Reading reading = bus->read(cell); reading.name == "Edit the key of Available") {
                return reading;
            }
        }
        return std::nullopt;
    };
    // Tab through the window to the table, whose first row has the focus when it is reached.
    const auto tableHasFocus = [&] {
        const auto cell = firstRowEdit();
        return cell && cell->has(focusedState);
    };
    for (int tabs = 0; tabs < maximumTabs && !tableHasFocus(); ++tabs) {
        ASSERT_TRUE(type(QStringLiteral("Tab")));
        (void)QTest::qWaitFor(tableHasFocus, tabPatienceMs);
    }
    ASSERT_TRUE(tableHasFocus()) << "Tab never reached the table";
    // Return opens the row's key editor, which records what is typed next.
    ASSERT_TRUE(type(QStringLiteral("Return")));
    ASSERT_TRUE(type(QStringLiteral("shift+a")));
    ASSERT_TRUE(
        waitFor([&](const Reading& r) { return r.role == "label" && r.name == field->description; }, pane->node))
        << "no label says why";
    ASSERT_TRUE(type(QStringLiteral("Return")));
    const QString presetNotSaved = QStringLiteral("Not saved. The key is still Ctrl+Alt+Shift+A.");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto cell = firstRowEdit();
            return cell && cell->has(focusedState) && cell->description == presetNotSaved;
        },
        patienceMs))
        << "the row's Edit does not say that nothing was saved";
    EXPECT_TRUE(find(bus->tree(pane->node), QStringLiteral("label"), presetNotSaved));
}

TEST_F(AccessibilityBusTest, AScreenReadersActionsDoWhatTheKeyboardDoes) {
    std::optional<Node> app;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (app = application()).has_value(); }, patienceMs))
        << "the application never joined the accessibility bus";
    const std::optional<Reading> mainWindow = waitFor(QStringLiteral("frame"), QStringLiteral("Kelvaro"), *app);
    ASSERT_TRUE(mainWindow);
    const auto meeting = [](const Reading& r) { return r.role == "list item" && r.name.endsWith("Meeting"); };
    std::optional<Reading> tile = waitFor(meeting, mainWindow->node);
    ASSERT_TRUE(tile);
    const auto tileReading = [&] { return waitFor(meeting, mainWindow->node); };
    const QString data = environment.kelvaroDataDirectory();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordedState(data).isConnected; }, patienceMs)) << "no sign connected";

    // A tile's Toggle lights its preset, as Space on the focused tile does: the sign shows it,
    // the tile reads as checked and the state document records it.
    sign.clearReceivedLines();
    ASSERT_TRUE(bus->doAction(tile->node, QStringLiteral("Toggle")))
        << bus->actions(tile->node).join(", ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sign.receivedCommands().size() >= 3; }, patienceMs));
    ASSERT_FALSE(sign.receivedCommands().isEmpty());
    EXPECT_EQ(sign.receivedCommands().constFirst(), "ON") << sign.receivedCommands().join(" | ").toStdString();
    EXPECT_TRUE(sign.receivedCommands().value(1).startsWith("COLOR "))
        << sign.receivedCommands().join(" | ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return recordedState(data) == RecordedState{true, true, "Meeting"};
        },
        patienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tileReading() && tileReading()->has(checkedState); }, patienceMs));

    // On the lit tile, its Press switches the sign off and clears the mark, and the state document
    // records the sign as dark, as Space does.
    ASSERT_TRUE(sign.waitForAllWritten());
    sign.clearReceivedLines();
    ASSERT_TRUE(bus->doAction(tile->node, QStringLiteral("Press")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sign.receivedCommands() == QStringList{"OFF"}; }, patienceMs))
        << sign.receivedCommands().join(" | ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tileReading() && !tileReading()->has(checkedState); }, patienceMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return recordedState(data) == RecordedState{true, false, "Meeting"};
        },
        patienceMs));

    // Launch at login: the box's Toggle writes the autostart entry and, toggled back, removes it.
    const std::optional<Reading> gear =
        waitFor(QStringLiteral("push button"), QStringLiteral("Preferences"), mainWindow->node);
    ASSERT_TRUE(gear);
    ASSERT_TRUE(bus->press(gear->node));
    const std::optional<Reading> preferences = waitFor(QStringLiteral("frame"), QStringLiteral("General"), *app);
    ASSERT_TRUE(preferences);
    const QString boxName = QStringLiteral("Start Kelvaro when you log in");
    const std::optional<Reading> box = waitFor(QStringLiteral("check box"), boxName, preferences->node);
    ASSERT_TRUE(box);
    ASSERT_FALSE(box->has(checkedState));
    const QString entry = environment.configHome() + QStringLiteral("/autostart/app.kelvaro.Kelvaro.desktop");
    ASSERT_FALSE(QFile::exists(entry));

    ASSERT_TRUE(bus->doAction(box->node, QStringLiteral("Toggle")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(entry); }, patienceMs)) << entry.toStdString();
    EXPECT_TRUE(bus->read(box->node).has(checkedState));
    ASSERT_TRUE(bus->doAction(box->node, QStringLiteral("Toggle")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(entry); }, patienceMs)) << entry.toStdString();
    EXPECT_FALSE(bus->read(box->node).has(checkedState));

    // The webhook's format: a segment's Toggle switches the pane to that format, as Space does.
    const std::optional<Reading> integrationsTab =
        waitFor(QStringLiteral("page tab"), QStringLiteral("Integrations"), preferences->node);
    ASSERT_TRUE(integrationsTab);
    ASSERT_TRUE(bus->press(integrationsTab->node));
    const std::optional<Reading> integrations = waitFor(QStringLiteral("frame"), QStringLiteral("Integrations"), *app);
    ASSERT_TRUE(integrations);
    const std::optional<Reading> ifttt =
        waitFor([](const Reading& r) { return r.name == "IFTTT" && r.role != "label"; }, integrations->node);
    ASSERT_TRUE(ifttt);
    ASSERT_FALSE(ifttt->has(checkedState));
    ASSERT_TRUE(bus->doAction(ifttt->node, QStringLiteral("Toggle")))
        << bus->actions(ifttt->node).join(", ").toStdString();
    EXPECT_TRUE(waitFor([](const Reading& r) { return r.name == "IFTTT Key:"; }, integrations->node))
        << "the pane still asks for a webhook address";
    EXPECT_TRUE(bus->read(ifttt->node).has(checkedState));
}
