/*
 * Tests Settings on top of the shared UserDefaults. It covers the exact stored key names, and
 * initialize() registering defaults that read back but are never written to disk. It also covers
 * hot keys stored as keyCode/modifierFlags dictionaries and logged on each read. Malformed stored
 * hot keys read as none while staying stored. The hook format maps stored integers to a message
 * type.
 */
#include "model/Settings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "tests/model/ModelTestSupport.h"

#include <QFileInfo>

namespace {

class SettingsTest : public ModelTest {
protected:
    Settings& settings = Settings::shared();
    UserDefaults& defaults = UserDefaults::standard();
};

} // namespace

TEST_F(SettingsTest, KeyNamesAreExactlyTheStoredOnes) {
    // Keys must match the stored names exactly, including case: two begin in lower case, and
    // OnboardingComplete lacks the Key suffix.
    EXPECT_EQ((QStringList{settings.onboardingCompleteKey(), settings.autoStartAtLoginKey(), settings.brightnessKey(),
                           settings.hookEventNameKey(), settings.hookFormatKey(), settings.hookURLKey(),
                           settings.slackUsernameKey(), settings.offHotKeyKey(), settings.windowHotKeyKey()}),
              (QStringList{"OnboardingComplete", "AutoStartAtLoginKey", "BrightnessKey", "HookEventNameKey",
                           "HookFormatKey", "HookURLKey", "SlackUsernameKey", "offHotKeyKey", "windowHotKeyKey"}));
}

TEST_F(SettingsTest, InitializeRegistersDefaultsWithoutStoringThem) {
    LogCapture capture;
    // Before registration there is no value at all for the off hot key.
    EXPECT_FALSE(settings.hotKey(settings.offHotKeyKey())) << "nothing before initialize()";
    settings.initialize();
    // A second call must leave the same registered values.
    settings.initialize();
    EXPECT_EQ(defaults.floatForKey(settings.brightnessKey()), 100.0f);
    EXPECT_FALSE(defaults.boolForKey(settings.autoStartAtLoginKey()));
    // Auto-start has a registered value, false, while onboarding gets none.
    EXPECT_TRUE(defaults.objectForKey(settings.autoStartAtLoginKey()));
    EXPECT_FALSE(defaults.objectForKey(settings.onboardingCompleteKey()));
    // Registration stays in memory; no defaults file is written.
    EXPECT_FALSE(QFileInfo::exists(Paths::userDefaultsFile()));

    capture.clear();
    const auto off = settings.hotKey(settings.offHotKeyKey());
    ASSERT_TRUE(off);
    EXPECT_EQ(off->keyCode, 31);
    EXPECT_EQ(off->modifierFlags, 0x1A012Au);
    const auto window = settings.hotKey(settings.windowHotKeyKey());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->keyCode, 3);
    // Each read logs the key and the dictionary; the flags 0x1A012A print in decimal as 1704234.
    EXPECT_EQ(capture.standardOutput(),
              (QStringList{"get offHotKeyKey: [\"keyCode\": 31, \"modifierFlags\": 1704234]",
                           "get windowHotKeyKey: [\"keyCode\": 3, \"modifierFlags\": 1704234]"}));
}

TEST_F(SettingsTest, UpdatedHotKeyIsStoredAndReadBack) {
    LogCapture capture;
    settings.initialize();
    settings.update(HotKey{5, 0x100000}, settings.windowHotKeyKey());
    // 65535, the top of 16 bits, is accepted along with all 64 flag bits set.
    settings.update(HotKey{65535, std::numeric_limits<quint64>::max()}, settings.offHotKeyKey());
    defaults.resetForTesting(); // the values come from the file now
    const auto window = settings.hotKey(settings.windowHotKeyKey());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->keyCode, 5);
    EXPECT_EQ(window->modifierFlags, 0x100000u);
    const auto off = settings.hotKey(settings.offHotKeyKey());
    ASSERT_TRUE(off);
    EXPECT_EQ(off->keyCode, 65535);
    EXPECT_EQ(off->modifierFlags, std::numeric_limits<quint64>::max());
}

TEST_F(SettingsTest, MalformedHotKeysReadAsNoneAndStayStored) {
    struct Case {
        const char* name;
        PlistValue stored;
    };
    const Case cases[] = {
        {"text", QStringLiteral("F")},
        {"key code too big",
         PlistDict{{"keyCode", PlistValue::integer(70000)}, {"modifierFlags", PlistValue::integer(1)}}},
        {"negative key code",
         PlistDict{{"keyCode", PlistValue::integer(-1)}, {"modifierFlags", PlistValue::integer(1)}}},
        {"no key code", PlistDict{{"modifierFlags", PlistValue::integer(1)}}},
        {"fractional flags", PlistDict{{"keyCode", PlistValue::integer(1)}, {"modifierFlags", PlistValue::real(0.5)}}},
        {"flags as text", PlistDict{{"keyCode", PlistValue::integer(1)}, {"modifierFlags", QStringLiteral("1")}}},
    };
    for (const auto& c : cases) {
        // Stored straight into the defaults, bypassing update().
        defaults.setObject(c.stored, settings.windowHotKeyKey());
        LogCapture capture;
        EXPECT_FALSE(settings.hotKey(settings.windowHotKeyKey())) << c.name;
        // A rejected value logs nil for the key.
        EXPECT_EQ(capture.standardOutput(), QStringList{"getwindowHotKeyKey: nil"}) << c.name;
        // Reading leaves the malformed value stored as it was.
        EXPECT_EQ(defaults.objectForKey(settings.windowHotKeyKey()), c.stored) << c.name;
    }
}

TEST_F(SettingsTest, HookFormatIsDataValuesOnlyForOne) {
    // With no stored integer the format is messageBody.
    EXPECT_EQ(settings.hookFormatMessage(), WebhookMessageType::messageBody) << "absent";
    // Only 1 selects dataValues; 0, 2 and -1 all give messageBody.
    const std::pair<qint64, WebhookMessageType> cases[] = {{1, WebhookMessageType::dataValues},
                                                           {0, WebhookMessageType::messageBody},
                                                           {2, WebhookMessageType::messageBody},
                                                           {-1, WebhookMessageType::messageBody}};
    for (const auto& [stored, expected] : cases) {
        defaults.setInteger(stored, settings.hookFormatKey());
        EXPECT_EQ(settings.hookFormatMessage(), expected) << stored;
    }
}
