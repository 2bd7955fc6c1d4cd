/*
 * Tests how PresetController registers global hot keys through GlobalHotKeyService, and what
 * pressing them does. The fixture installs an InProcessHotKeyService as the shared service, puts
 * the previous one back afterwards, and initializes Settings. registerAllHotKeys registers each
 * preset's key and then the sign-off and window keys from the settings. press() triggers a key
 * through the service and processes events, so the action reaches the RecordingActionTarget. The
 * tests cover order, log lines, refusals, unreadable settings, which preset object a registration
 * holds, and the bridges between stored and registered keys on presets and settings.
 */
#include "model/Settings.h"
#include "platform/foundation/Log.h"
#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/InProcessHotKeyService.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RecordingActionTarget.h"

#include <QCoreApplication>

namespace {

// Printed in decimal in the log lines as 1704234, which is 0x1A012A.
constexpr quint64 builtInMask = 0x1A012A; // Ctrl+Alt+Shift
constexpr quint16 keyA = 0;
constexpr quint16 keyF = 3;
constexpr quint16 keyW = 13;
constexpr quint16 keyO = 31;
constexpr quint16 keyM = 46;
constexpr quint16 keyK = 40;

class HotKeyRegistrationTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        service = new InProcessHotKeyService;
        // setShared takes ownership of the new service and returns the previous one. The raw
        // pointer stays usable until TearDown swaps the previous service back in.
        m_previous = GlobalHotKeyService::setShared(std::unique_ptr<GlobalHotKeyService>(service));
        settings.initialize();
    }
    void TearDown() override {
        GlobalHotKeyService::setShared(std::move(m_previous));
        ModelTest::TearDown();
    }

    /// Presses a key and lets its action run, as the event loop would.
    void press(quint16 keyCode, quint64 flags = builtInMask) {
        service->press(keyCode, flags);
        QCoreApplication::processEvents();
    }

    static SignPresetPtr preset(const QString& name, std::optional<HotKey> hotKey) {
        return std::make_shared<SignPreset>(name, QString(), QColor(1, 2, 3), hotKey);
    }

    QList<GlobalHotKey> registered() const { return service->registeredHotKeys(); }

    InProcessHotKeyService* service = nullptr;
    PresetController& store = PresetController::shared();
    Settings& settings = Settings::shared();
    RecordingActionTarget target;

private:
    std::unique_ptr<GlobalHotKeyService> m_previous;
};

// Lines that the registration itself writes (reading the settings keys prints "get ..." lines).
QStringList registrationLines(const QStringList& lines) {
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.startsWith("get")) {
            kept << line;
        }
    }
    return kept;
}

} // namespace

TEST_F(HotKeyRegistrationTest, TheBuiltInsAndBothSettingsKeysAreRegisteredInOrderAndFireTheirActions) {
    LogCapture capture;
    store.registerAllHotKeys();

    // Preset keys come first, in list order (Available A, Meeting M, Kelvaro W), then the sign-off
    // key O, then the window key F.
    EXPECT_EQ(
        registered(),
        (QList<GlobalHotKey>{
            {keyA, builtInMask}, {keyM, builtInMask}, {keyW, builtInMask}, {keyO, builtInMask}, {keyF, builtInMask}}));
    // Only the presets' keys print; the sign-off and show-window keys write nothing.
    EXPECT_EQ(registrationLines(capture.standardOutput()),
              (QStringList{R"(Success Available: ["keyCode": 0, "modifierFlags": 1704234])",
                           R"(Success Meeting: ["keyCode": 46, "modifierFlags": 1704234])",
                           R"(Success Kelvaro: ["keyCode": 13, "modifierFlags": 1704234])"}));
    EXPECT_TRUE(capture.systemLog().isEmpty());

    press(keyM);
    press(keyO);
    press(keyF);
    ASSERT_EQ(target.actions(), (QStringList{"activatePreset", "turnSignOff", "globalWindow"}));
    // Meeting sits at index 1 of the default list. The call carries that same shared pointer, not
    // an equal copy.
    EXPECT_EQ(target.calls[0].preset, store.presets().at(1)) << "the very object of the list";
    for (const auto& call : target.calls) {
        // Every action reports the hot key service as its sender.
        EXPECT_EQ(call.sender, service);
    }
}

TEST_F(HotKeyRegistrationTest, AnEmptyListRegistersOnlyTheSettingsKeysAndKeylessPresetsAreSkippedSilently) {
    store.setPresets({});
    store.registerAllHotKeys();
    // With no presets, only the two settings keys, O and F, are registered.
    EXPECT_EQ(registered(), (QList<GlobalHotKey>{{keyO, builtInMask}, {keyF, builtInMask}}));

    LogCapture capture;
    const SignPresetPtr keyless = preset("Focus", std::nullopt);
    store.setPresets({keyless});
    store.registerAllHotKeys();
    // Registering a keyless preset directly changes nothing and logs nothing either.
    store.registerHotKey(keyless);
    EXPECT_EQ(registered(), (QList<GlobalHotKey>{{keyO, builtInMask}, {keyF, builtInMask}}));
    EXPECT_TRUE(registrationLines(capture.standardOutput()).isEmpty());
    EXPECT_TRUE(capture.systemLog().isEmpty());
}

TEST_F(HotKeyRegistrationTest, RefusedKeysAreLoggedWithTheirTextsAndTheRestStillRegister) {
    const SignPresetPtr first = preset("First", HotKey{keyK, builtInMask});
    // These flags differ from builtInMask only in their low bits, yet the service treats the
    // combination as one this application already holds. The % signs in the name appear verbatim
    // in the message, so the name is not used as a format string.
    const SignPresetPtr second = preset("100% Focus %@ %n", HotKey{keyK, 0x1A0000}); // same combination
    const SignPresetPtr last = preset("Last", HotKey{keyA, builtInMask});
    store.setPresets({first, second, last});
    // Makes O and F fail to register, with the message that another application already uses them.
    service->takeByAnotherProgram(keyO, builtInMask);
    service->takeByAnotherProgram(keyF, builtInMask);

    LogCapture capture;
    store.registerAllHotKeys();
    // Only First's K and Last's A register. The refusals do not stop the loop, and the system log
    // lists them in the order they were tried.
    EXPECT_EQ(registered(), (QList<GlobalHotKey>{{keyK, builtInMask}, {keyA, builtInMask}}));
    EXPECT_EQ(
        capture.systemLog(),
        (QStringList{"Error registering hot key for 100% Focus %@ %n: Ctrl+Alt+Shift+K is already registered as "
                     "a hot key of this application.",
                     "Error registering sign off key: Ctrl+Alt+Shift+O is already in use by another application.",
                     "Error registering window key: Ctrl+Alt+Shift+F is already in use by another application."}));
    EXPECT_EQ(registrationLines(capture.standardOutput()),
              (QStringList{R"(Success First: ["keyCode": 40, "modifierFlags": 1704234])",
                           R"(Success Last: ["keyCode": 0, "modifierFlags": 1704234])"}));

    // K fires First, the preset that got the combination before the second preset was refused.
    press(keyK);
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.calls[0].preset, first);
}

TEST_F(HotKeyRegistrationTest, AKeyThatCannotBeReadIsNotRegistered) {
    // An unreadable value: a string where a key dictionary is expected.
    UserDefaults::standard().setObject(PlistValue(QStringLiteral("not a key")), settings.offHotKeyKey());
    // 70000 does not fit the 16-bit key code, so this entry cannot be read as a key either;
    // neither key registers, and neither logs an error.
    const PlistDict tooLarge{{"keyCode", PlistValue::integer(70000)},
                             {"modifierFlags", PlistValue::integer(builtInMask)}};
    UserDefaults::standard().setObject(PlistValue(tooLarge), settings.windowHotKeyKey());
    store.setPresets({});
    LogCapture capture;
    store.registerAllHotKeys();
    EXPECT_TRUE(registered().isEmpty());
    EXPECT_TRUE(capture.systemLog().isEmpty());
}

TEST_F(HotKeyRegistrationTest, RegistrationsHoldTheirPresetUntilAllAreRegisteredAgain) {
    store.registerAllHotKeys();
    const SignPresetPtr meeting = store.presets().at(1);

    // Removed from the list: its key still hands over the very object.
    store.setPresets({store.presets().at(0), store.presets().at(2)});
    press(keyM);
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.calls[0].preset, meeting);

    // A changed key: the old one stays registered beside the new one until the next full registration.
    const SignPresetPtr available = store.presets().at(0);
    available->setHotKey(HotKey{keyK, builtInMask});
    store.registerHotKey(available);
    press(keyA);
    press(keyK);
    ASSERT_EQ(target.calls.size(), 3);
    EXPECT_EQ(target.calls[1].preset, available);
    EXPECT_EQ(target.calls[2].preset, available);

    // The full registration rebuilds from the current list. M (removed preset) and A (Available's
    // old key) are dropped, and only K fires.
    store.registerAllHotKeys();
    target.calls.clear();
    press(keyM);
    press(keyA);
    press(keyK);
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.calls[0].preset, available);
    EXPECT_EQ(registered().size(), 4); // K, W, O, F
}

TEST_F(HotKeyRegistrationTest, WithoutAnInstalledTargetAPressDoesNothing) {
    store.registerAllHotKeys();
    // With no shared target, presses must neither act nor wait for a later target: the target is
    // put back before the check and has seen nothing.
    HotKeyActionTarget::setShared(nullptr);
    press(keyM);
    press(keyO);
    HotKeyActionTarget::setShared(&target);
    EXPECT_TRUE(target.calls.isEmpty());
}

TEST_F(HotKeyRegistrationTest, PresetBridgeReadsOnlyRegisteredKeysAndWritesOnlyThePreset) {
    const SignPresetPtr focus = preset("Focus", HotKey{keyK, builtInMask});
    store.setPresets({focus});
    // registeredHotKey reports a key only once the service holds it. A key that is merely stored
    // on the preset does not count.
    EXPECT_FALSE(focus->registeredHotKey()) << "stored but not registered";

    store.registerAllHotKeys();
    EXPECT_EQ(focus->registeredHotKey(), GlobalHotKey(keyK, builtInMask));

    // A stored key with other device bits is not the registered key.
    focus->setHotKey(HotKey{keyK, 0x1A0000});
    EXPECT_FALSE(focus->registeredHotKey());

    // The recorder's key code keeps its low 16 bits; nothing is registered or saved.
    const QByteArray fileBefore = readAll(dataFile("presets.plist"));
    // 0x10000 + 46 = 65582; keeping the low 16 bits leaves 46, which is keyM.
    focus->setRegisteredHotKey(GlobalHotKey(0x10000 + keyM, 0x100108));
    ASSERT_TRUE(focus->hotKey());
    EXPECT_EQ(focus->hotKey()->keyCode, keyM);
    EXPECT_EQ(focus->hotKey()->modifierFlags, 0x100108u);
    // Still the three from the earlier registration: focus's K, then O and F.
    EXPECT_EQ(registered().size(), 3);
    EXPECT_EQ(readAll(dataFile("presets.plist")), fileBefore);

    // None removes the key from the preset, not from the service.
    focus->setHotKey(HotKey{keyK, builtInMask});
    // std::nullopt clears the key stored on the preset, while the service keeps K registered.
    focus->setRegisteredHotKey(std::nullopt);
    EXPECT_FALSE(focus->hotKey());
    EXPECT_EQ(registered().first(), GlobalHotKey(keyK, builtInMask));
}

TEST_F(HotKeyRegistrationTest, SettingsBridgesStoreRecordedKeysAndIgnoreNone) {
    EXPECT_FALSE(settings.registeredOffHotKey());
    EXPECT_FALSE(settings.registeredWindowHotKey());
    store.setPresets({});
    store.registerAllHotKeys();
    // After registration, the bridges report the settings' O and F keys.
    EXPECT_EQ(settings.registeredOffHotKey(), GlobalHotKey(keyO, builtInMask));
    EXPECT_EQ(settings.registeredWindowHotKey(), GlobalHotKey(keyF, builtInMask));

    // The settings bridges ignore none: the stored keys stay as they were, unlike the preset
    // bridge.
    settings.setRegisteredOffHotKey(std::nullopt);
    settings.setRegisteredWindowHotKey(std::nullopt);
    EXPECT_EQ(settings.hotKey(settings.offHotKeyKey())->keyCode, keyO);
    EXPECT_EQ(settings.hotKey(settings.windowHotKeyKey())->keyCode, keyF);

    // The key code is cut to 16 bits as on presets, giving keyK; the flags are kept as given.
    settings.setRegisteredOffHotKey(GlobalHotKey(0x10000 + keyK, 0x40101));
    settings.setRegisteredWindowHotKey(GlobalHotKey(keyW, 0x100108));
    const auto off = settings.hotKey(settings.offHotKeyKey());
    const auto window = settings.hotKey(settings.windowHotKeyKey());
    ASSERT_TRUE(off && window);
    EXPECT_EQ(off->keyCode, keyK);
    EXPECT_EQ(off->modifierFlags, 0x40101u);
    EXPECT_EQ(window->keyCode, keyW);
    // Stored, not registered: until registration the bridges read none.
    EXPECT_FALSE(settings.registeredOffHotKey());
    EXPECT_EQ(registered().size(), 2);
    // Registering the stored off key makes the bridge report it.
    store.registerOffKey(*off);
    EXPECT_EQ(settings.registeredOffHotKey(), GlobalHotKey(keyK, 0x40101));
}
