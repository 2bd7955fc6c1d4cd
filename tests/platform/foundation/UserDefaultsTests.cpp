/*
 * Tests UserDefaults::standard() against a property-list file in a temporary environment. The
 * cases cover a file written elsewhere, typed reads and their conversions, registered fallbacks,
 * private saving, unreadable files, leftover temporaries, values the file cannot hold and failed
 * saves. The fixture resets the shared instance before and after each test. resetForTesting also
 * reloads the file and drops registered defaults, so a test writes a file first and then resets to
 * make the instance read it. Reports are counted through LogCapture's standard-output and
 * system-log lists.
 */
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // The instance is shared, so resetting on both sides keeps each test from seeing another's
    // values.
    void SetUp() override { defaults().resetForTesting(); }
    void TearDown() override { defaults().resetForTesting(); }

    static UserDefaults& defaults() { return UserDefaults::standard(); }

    // Creates the folder if needed, writes the bytes as they are, then resets so the next read
    // loads them.
    void writeDefaultsFile(const QByteArray& contents) {
        QDir().mkpath(QFileInfo(Paths::userDefaultsFile()).absolutePath());
        QFile file(Paths::userDefaultsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        file.close();
        defaults().resetForTesting();
    }

    // Returns nullopt when the file cannot be opened; otherwise it returns whatever fromXml makes
    // of the bytes.
    static std::optional<PlistValue> fileContents() {
        QFile file(Paths::userDefaultsFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return PropertyList::fromXml(file.readAll());
    }

    // Paths::userDefaultsFile() resolves under m_env.configHome(), as the save test checks.
    TempEnvironment m_env;
};

} // namespace

TEST_F(UserDefaultsTest, ReadsTheUsersFileWrittenOnMacOS) {
    QFile fixture(QStringLiteral(KELVARO_TEST_DATA "/macos-defaults.plist"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    writeDefaultsFile(fixture.readAll());

    EXPECT_TRUE(defaults().boolForKey("OnboardingComplete"));
    EXPECT_FALSE(defaults().boolForKey("AutoStartAtLoginKey"));
    EXPECT_EQ(defaults().floatForKey("BrightnessKey"), 0.7f);
    EXPECT_EQ(defaults().integerForKey("HookFormatKey"), 1);
    EXPECT_EQ(defaults().stringForKey("HookURLKey"), QStringLiteral("https://example.com/hook?a=1&b=<2>"));
    const auto hotKey = defaults().dictionaryForKey("offHotKeyKey");
    ASSERT_TRUE(hotKey);
    // The full unsigned 64-bit maximum must come back unchanged, not clamped to the signed range.
    EXPECT_EQ(hotKey->value("modifierFlags")->asUInt64(), std::numeric_limits<quint64>::max());
    ASSERT_TRUE(defaults().arrayForKey("RecentUsedEmojiCharactersKey"));
    EXPECT_EQ(defaults().arrayForKey("RecentUsedEmojiCharactersKey")->size(), 4u);
}

TEST_F(UserDefaultsTest, TypedReadsConvertAsThePlatformDoes) {
    struct Case {
        const char* name;
        PlistValue value;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        std::optional<QString> asString;
    };
    // Worked examples: "  42abc" reads as integer 42 and true; "3.5" as integer 3;
    // "99999999999999999999" clamps to the qint64 maximum while its double is 1e20; real -3.7
    // truncates toward zero to -3.
    const Case cases[] = {
        {"string YES", QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES")},
        {"string true", QStringLiteral("true"), true, 0, 0.0, QStringLiteral("true")},
        {"string 1", QStringLiteral("1"), true, 1, 1.0, QStringLiteral("1")},
        {"string no", QStringLiteral("no"), false, 0, 0.0, QStringLiteral("no")},
        {"string 0", QStringLiteral("0"), false, 0, 0.0, QStringLiteral("0")},
        {"empty string", QString(), false, 0, 0.0, QString()},
        {"numeric prefix", QStringLiteral("  42abc"), true, 42, 42.0, QStringLiteral("  42abc")},
        {"decimal string", QStringLiteral("3.5"), true, 3, 3.5, QStringLiteral("3.5")},
        {"negative string", QStringLiteral("-12"), true, -12, -12.0, QStringLiteral("-12")},
        {"huge string", QStringLiteral("99999999999999999999"), true, std::numeric_limits<qint64>::max(), 1e20,
         QStringLiteral("99999999999999999999")},
        // Numbers read as their text, so that a hand-edited <integer> under a text key still counts.
        {"real", PlistValue::real(3.7), true, 3, 3.7, QStringLiteral("3.7")},
        {"negative real", PlistValue::real(-3.7), true, -3, -3.7, QStringLiteral("-3.7")},
        {"zero real", PlistValue::real(0.0), false, 0, 0.0, QStringLiteral("0")},
        {"whole real", PlistValue::real(100.0), true, 100, 100.0, QStringLiteral("100")},
        {"huge real", PlistValue::real(1e300), true, std::numeric_limits<qint64>::max(), 1e300,
         QStringLiteral("1e+300")},
        {"integer", PlistValue::integer(7), true, 7, 7.0, QStringLiteral("7")},
        {"negative integer", PlistValue::integer(-42), true, -42, -42.0, QStringLiteral("-42")},
        {"integer above the signed range", PlistValue::unsignedInteger(std::numeric_limits<quint64>::max()), true,
         std::numeric_limits<qint64>::max(), 18446744073709551615.0, QStringLiteral("18446744073709551615")},
        {"true", PlistValue::boolean(true), true, 1, 1.0, QStringLiteral("1")},
        {"false", PlistValue::boolean(false), false, 0, 0.0, QStringLiteral("0")},
        {"array", PlistArray{PlistValue::integer(1)}, false, 0, 0.0, std::nullopt},
        {"dict", PlistDict{{"a", PlistValue::integer(1)}}, false, 0, 0.0, std::nullopt},
        {"data", PlistValue::data("12"), false, 0, 0.0, std::nullopt},
    };
    // Every case overwrites the same key, so each read sees only that case's value.
    for (const auto& c : cases) {
        defaults().setObject(c.value, QStringLiteral("key"));
        EXPECT_EQ(defaults().boolForKey("key"), c.asBool) << c.name;
        EXPECT_EQ(defaults().integerForKey("key"), c.asInteger) << c.name;
        EXPECT_EQ(defaults().doubleForKey("key"), c.asDouble) << c.name;
        // Values beyond float range, such as 1e300, are expected as infinity; every other case is
        // narrowed by a plain cast, so 1e20 stays finite.
        const float expectedFloat = std::fabs(c.asDouble) > std::numeric_limits<float>::max()
                                        ? std::numeric_limits<float>::infinity()
                                        : static_cast<float>(c.asDouble);
        EXPECT_EQ(defaults().floatForKey("key"), expectedFloat) << c.name;
        EXPECT_EQ(defaults().stringForKey("key"), c.asString) << c.name;
    }
    // An absent key reads as false, zero or nullopt, depending on the type asked for.
    EXPECT_FALSE(defaults().boolForKey("absent"));
    EXPECT_EQ(defaults().integerForKey("absent"), 0);
    EXPECT_EQ(defaults().floatForKey("absent"), 0.0f);
    EXPECT_EQ(defaults().stringForKey("absent"), std::nullopt);
    EXPECT_EQ(defaults().objectForKey("absent"), std::nullopt);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerOnlyForWhatTheUserHasNotSet) {
    defaults().registerDefaults({{"BrightnessKey", PlistValue::real(100.0)}, {"Flag", PlistValue::boolean(true)}});
    EXPECT_EQ(defaults().floatForKey("BrightnessKey"), 100.0f);
    // Registered values live only in memory; no file is created until a user value is set.
    EXPECT_FALSE(QFileInfo::exists(Paths::userDefaultsFile())) << "registering writes nothing";

    defaults().setFloat(42.5f, "BrightnessKey");
    EXPECT_EQ(defaults().floatForKey("BrightnessKey"), 42.5f);
    const auto stored = fileContents();
    ASSERT_TRUE(stored);
    // The saved dictionary holds the user's value only, not the registered "Flag".
    EXPECT_EQ(*stored, PlistValue(PlistDict{{"BrightnessKey", PlistValue::real(42.5)}}))
        << "only the user's domain is saved";

    defaults().removeObjectForKey("BrightnessKey");
    // Removing the user's value brings the registered one back and leaves an empty dictionary on
    // disk.
    EXPECT_EQ(defaults().floatForKey("BrightnessKey"), 100.0f);
    EXPECT_EQ(*fileContents(), PlistValue(PlistDict{}));

    // The reset drops the registered defaults too, so "Flag" now reads false.
    defaults().resetForTesting();
    EXPECT_FALSE(defaults().boolForKey("Flag"));
}

TEST_F(UserDefaultsTest, ChangesAreSavedPrivatelyAndReloaded) {
    defaults().setBool(true, "OnboardingComplete");
    defaults().setInteger(-5, "HookFormatKey");
    // A non-ASCII name checks that text survives the save and reload.
    defaults().setString(QStringLiteral("Stéphane"), "SlackUsernameKey");
    defaults().setObject(PlistDict{{"keyCode", PlistValue::unsignedInteger(31)},
                                   {"modifierFlags", PlistValue::unsignedInteger(std::numeric_limits<quint64>::max())}},
                         "offHotKeyKey");

    const QFileInfo info(Paths::userDefaultsFile());
    EXPECT_EQ(info.absoluteFilePath(), m_env.configHome() + "/Kelvaro/defaults.plist");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &status), 0);
    // Owner read and write only.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // Exactly one file in the folder means the save left no temporary behind.
    EXPECT_TRUE(QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden).size() == 1) << "no temporary left";

    // Reloads from disk, so every value below must come from the saved file.
    defaults().resetForTesting();
    EXPECT_TRUE(defaults().boolForKey("OnboardingComplete"));
    EXPECT_EQ(defaults().integerForKey("HookFormatKey"), -5);
    EXPECT_EQ(defaults().stringForKey("SlackUsernameKey"), QStringLiteral("Stéphane"));
    EXPECT_EQ(defaults().dictionaryForKey("offHotKeyKey")->value("modifierFlags")->asUInt64(),
              std::numeric_limits<quint64>::max());
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    writeDefaultsFile("this is not a property list");
    // Content that does not parse falls back to the defaults.
    EXPECT_FALSE(defaults().boolForKey("OnboardingComplete"));
    // Reading alone leaves the file alone.
    QFile original(Paths::userDefaultsFile());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), "this is not a property list");
    original.close();

    LogCapture capture;
    // The first change moves the old file aside; the second must not do it again, which the single
    // log line below confirms.
    defaults().setBool(true, "OnboardingComplete");
    defaults().setBool(false, "Other");
    QFile backup(Paths::userDefaultsFile() + ".unreadable");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), "this is not a property list");
    EXPECT_EQ(capture.standardOutput().size(), 1);
    // The backup is taken before saving, so the new file holds the later values.
    EXPECT_TRUE(fileContents()->asDict()->contains("Other"));
}

TEST_F(UserDefaultsTest, AFileThatIsNotADictionaryCountsAsUnreadable) {
    // A valid property list whose root is an array is refused like text that does not parse.
    writeDefaultsFile(PropertyList::toXml(PlistArray{PlistValue::integer(1)}).value());
    EXPECT_EQ(defaults().objectForKey("0"), std::nullopt);
    LogCapture capture;
    defaults().setInteger(1, "HookFormatKey");
    EXPECT_TRUE(QFileInfo::exists(Paths::userDefaultsFile() + ".unreadable"));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsReportedAtLoadAndKeptAsideUnderAFreshName) {
    const QString path = Paths::userDefaultsFile();
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // Writes straight to the settings path, without resetting, since each case resets after making
    // its file.
    const auto writeFile = [&path](const QByteArray& contents) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    };
    const Case cases[] = {
        {"a typo", [&] { writeFile("<plist version=\"1.0\"><dict><key>HookURLKey</key><string>x</strin></dict>"); }},
        {"a list", [&] { writeFile(PropertyList::toXml(PlistArray{PlistValue::integer(1)}).value()); }},
        // Entities that would expand to 40 million characters.
        {"an entity bomb",
         [&] {
             // The case passes only if loading reports the file as unreadable, so the expansion
             // must yield no HookURLKey value.
             writeFile("<!DOCTYPE plist [<!ENTITY a \"" + QByteArray("x").repeated(4000) +
                       "\">]><plist version=\"1.0\"><dict><key>HookURLKey</key><string>" +
                       QByteArray("&a;").repeated(10000) + "</string></dict></plist>");
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        // (A link to /dev/zero is read the same way; a test that writes stays clear of real devices.)
        {"a link to a FIFO",
         [&] {
             const QString fifo = m_env.root() + "/fifo";
             // mkfifo fails with EEXIST if a FIFO of that name is still there.
             QFile::remove(fifo);
             ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(fifo, path));
         }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }},
    };
    // The folder must exist before the cases create entries at the path.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The first backup takes ".unreadable" and later ones ".unreadable.1", ".unreadable.2" and so
    // on, so no backup replaces another.
    QString expectedBackup = path + ".unreadable";
    int generation = 0;
    for (const Case& c : cases) {
        c.make();
        LogCapture capture;
        defaults().resetForTesting();
        // Each kind of bad file must be reported exactly once when it is loaded.
        ASSERT_EQ(capture.standardOutput().size(), 1) << c.name;
        EXPECT_TRUE(capture.standardOutput().first().startsWith("unable to read " + path + ": ")) << c.name;
        EXPECT_TRUE(capture.standardOutput().first().endsWith("; the default settings are used")) << c.name;
        EXPECT_EQ(defaults().objectForKey("HookURLKey"), std::nullopt) << c.name;

        // The first change keeps the file aside, next to the earlier backups, and then saves.
        defaults().setString(QStringLiteral("https://example.com"), "HookURLKey");
        ASSERT_EQ(capture.standardOutput().size(), 2) << c.name;
        EXPECT_EQ(capture.standardOutput().last(), "unable to read " + path + "; kept it as " + expectedBackup)
            << c.name;
        // A moved link counts even when exists() cannot see through it to a target.
        EXPECT_TRUE(QFileInfo::exists(expectedBackup) || QFileInfo(expectedBackup).isSymLink()) << c.name;
        ASSERT_TRUE(fileContents()) << c.name;
        EXPECT_EQ(fileContents()->asDict()->keys(), QStringList{"HookURLKey"}) << c.name;
        // Removing the new save lets the next case create its own kind of file at the path.
        ASSERT_TRUE(QFile::remove(path));
        expectedBackup = path + ".unreadable." + QString::number(++generation);
    }
    // Every backup is still there, none replaced by a later one.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath())
                  .entryList({"defaults.plist.unreadable*"}, QDir::AllEntries | QDir::System)
                  .size(),
              static_cast<qsizetype>(std::size(cases)));
}

TEST_F(UserDefaultsTest, TemporariesOfAKilledSaveAreRemovedAtLoad) {
    const QString path = Paths::userDefaultsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only the ".saving-" temporary counts as a leftover; a file merely named ".backup" must be
    // kept.
    for (const QString& name : {path + ".saving-x7Gq2Z", path + ".backup"}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml");
    }
    defaults().resetForTesting();
    EXPECT_FALSE(QFileInfo::exists(path + ".saving-x7Gq2Z"));
    EXPECT_TRUE(QFileInfo::exists(path + ".backup"));
}

TEST_F(UserDefaultsTest, AValueTheFileCannotHoldIsRefusedAndLaterChangesAreStillSaved) {
    defaults().setString(QStringLiteral("https://hooks.example.org/kelvaro"), "HookURLKey");
    // 0x0C is a control character that XML 1.0 does not allow in text.
    const QString formFeed = QStringLiteral("a") + QChar(0x0C) + QStringLiteral("b");
    struct Case {
        const char* what;
        std::function<void()> store;
    } const cases[] = {
        {"a string", [&] { defaults().setString(formFeed, "HookURLKey"); }},
        {"a string in an array", [&] { defaults().setObject(PlistArray{PlistValue(formFeed)}, "HookURLKey"); }},
        {"a key", [&] { defaults().setString(QStringLiteral("x"), formFeed); }},
        {"a lone surrogate", [&] { defaults().setString(QString(QChar(0xD800)), "SlackUsernameKey"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        // Each refused store is reported by exactly one system-log line.
        c.store();
        ASSERT_EQ(capture.systemLog().size(), 1);
        EXPECT_FALSE(capture.systemLog().first().contains(QChar(0x0C))) << "the log shows no raw control character";
    }
    // The refused stores leave the earlier valid value in place.
    EXPECT_EQ(defaults().stringForKey("HookURLKey"), QStringLiteral("https://hooks.example.org/kelvaro"));

    defaults().setString(QStringLiteral("Ada"), "SlackUsernameKey");
    const std::optional<PlistValue> file = fileContents();
    ASSERT_TRUE(file && file->asDict());
    // A later valid change still saves, and neither the refused key nor the lone surrogate reaches
    // the file.
    EXPECT_EQ(file->asDict()->keys(), (QStringList{"HookURLKey", "SlackUsernameKey"}));
    EXPECT_EQ(*file->asDict()->value("SlackUsernameKey"), PlistValue(QStringLiteral("Ada")));
}

TEST_F(UserDefaultsTest, AFailedSaveIsLoggedAndKeepsTheValueForTheRun) {
    // A file where the folder should be: the folder cannot be created.
    QFile blocker(m_env.configHome() + "/Kelvaro");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture capture;
    defaults().setString(QStringLiteral("x"), "HookURLKey");
    // The value is kept in memory for the rest of the run even though the save failed.
    EXPECT_EQ(defaults().stringForKey("HookURLKey"), QStringLiteral("x"));
    EXPECT_EQ(capture.systemLog().size(), 1);
}
