/*
 * Exercises the preset store's file handling through its shared instance. The first read creates
 * the data folder and writes the built-ins, and later reads come from the cache. Each setPresets
 * or appendPreset writes presets.plist and emits presetsChanged. An unreadable file makes reads
 * fall back to the built-ins with one log line, and the next write renames it aside under a fresh
 * .unreadable name. Failed saves are logged and leave the old file in place.
 */
#include "platform/foundation/Log.h"
#include "tests/model/ModelTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PresetControllerTest : public ModelTest {
protected:
    // A reference to the singleton; ModelTest resets it around every test, so each test starts
    // with an empty cache.
    PresetController& store = PresetController::shared();

    // Calls presets(), so on an empty cache it triggers the same load, and the same first-run
    // write, that the tests check.
    QStringList names() {
        QStringList result;
        for (const auto& preset : store.presets()) {
            result.append(preset->name());
        }
        return result;
    }
};

} // namespace

TEST_F(PresetControllerTest, FirstRunCreatesTheFolderAndWritesTheBuiltIns) {
    // The folder is absent, so the presets() call inside names() must create it.
    ASSERT_FALSE(QFileInfo::exists(m_env.kelvaroDataDirectory()));
    EXPECT_EQ(names(), (QStringList{"Available", "Meeting", "Kelvaro"}));

    const auto stored = readPlist(dataFile("presets.plist"));
    ASSERT_TRUE(stored);
    const PlistArray& array = *stored->asArray();
    ASSERT_EQ(array.size(), 3u);
    struct Expected {
        const char* name;
        const char* emoji;
        qint64 red, blue, green;
        quint64 keyCode;
    };
    // The struct lists the fields as red, blue, green, matching the stored key order; for example,
    // Available stores red 25, blue 0 and green 255. The emoji are given as UTF-8 bytes and turned
    // into QString by fromUtf8.
    const Expected expected[] = {{"Available", "\xF0\x9F\x91\xA4", 25, 0, 255, 0},
                                 {"Meeting", "\xF0\x9F\x93\x86", 255, 0, 204, 46},
                                 {"Kelvaro", "\xF0\x9F\x8E\xA7", 255, 0, 0, 13}};
    for (size_t i = 0; i < 3; ++i) {
        const PlistDict builtIn{{"name", QString::fromUtf8(expected[i].name)},
                                {"emoji", QString::fromUtf8(expected[i].emoji)},
                                {"red", PlistValue::integer(expected[i].red)},
                                {"blue", PlistValue::integer(expected[i].blue)},
                                {"green", PlistValue::integer(expected[i].green)},
                                {"hotKey", PlistDict{{"keyCode", PlistValue::unsignedInteger(expected[i].keyCode)},
                                                     {"modifierFlags", PlistValue::unsignedInteger(0x1A012A)}}}};
        EXPECT_EQ(array[i], PlistValue(builtIn)) << expected[i].name;
        // Beside value equality, the dictionaries' key lists must match as keys() returns them.
        EXPECT_EQ(array[i].asDict()->keys(), builtIn.keys());
    }
    // Each emoji is one code point without a variation selector.
    EXPECT_EQ(store.presets().first()->emoji().size(), 2);
}

TEST_F(PresetControllerTest, LaterReadsUseTheCacheAndNeverTheFile) {
    const auto first = store.presets();
    // The first presets() call wrote the file; removing it shows that the second call does not
    // read the file again.
    QFile::remove(dataFile("presets.plist"));
    const auto second = store.presets();
    // Compares shared pointers, so equality means the same objects, not merely equal values.
    EXPECT_EQ(first, second) << "the very same objects";
    EXPECT_FALSE(QFileInfo::exists(dataFile("presets.plist")));
}

TEST_F(PresetControllerTest, AnEmptyStoredListStaysEmptyAndUnwritten) {
    QDir().mkpath(m_env.kelvaroDataDirectory());
    // A valid property list holding an empty array means zero presets, which is not the same as
    // having no file.
    const QByteArray empty = PropertyList::toXml(PlistArray{}).value();
    writeAll(dataFile("presets.plist"), empty);
    const QDateTime before = QFileInfo(dataFile("presets.plist")).lastModified();
    EXPECT_TRUE(store.presets().isEmpty());
    EXPECT_EQ(readAll(dataFile("presets.plist")), empty);
    // An unchanged modification time shows that the built-ins were not written over the empty
    // list.
    EXPECT_EQ(QFileInfo(dataFile("presets.plist")).lastModified(), before);
}

TEST_F(PresetControllerTest, AFileWrittenOnMacOSIsReadAndWrittenBackIdentically) {
    QDir().mkpath(m_env.kelvaroDataDirectory());
    const QByteArray original = readAll(QStringLiteral(KELVARO_TEST_DATA "/macos-presets.plist"));
    writeAll(dataFile("presets.plist"), original);

    const auto presets = store.presets();
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets[0]->name(), QStringLiteral("Available"));
    ASSERT_TRUE(presets[0]->hotKey());
    // Values outside the built-ins' ranges survive reading: all-ones modifier flags here, and red
    // 510 and blue -3 below.
    EXPECT_EQ(presets[0]->hotKey()->modifierFlags, std::numeric_limits<quint64>::max());
    EXPECT_EQ(presets[1]->name(), QStringLiteral("Focus & Flow"));
    EXPECT_EQ(presets[1]->red(), 510);
    EXPECT_EQ(presets[1]->blue(), -3);
    EXPECT_FALSE(presets[1]->hotKey());

    // Saving the loaded objects must reproduce the fixture byte for byte; comparing as std::string
    // makes a mismatch print as text.
    store.savePresetPlist(presets);
    EXPECT_EQ(readAll(dataFile("presets.plist")).toStdString(), original.toStdString());
}

TEST_F(PresetControllerTest, AppendingAddsTheSameObjectLastAndWritesTheFile) {
    // Loads the list first, so the first-run write is done before counting and the count covers
    // only the append.
    store.presets();
    int notified = 0;
    QObject::connect(&store, &PresetController::presetsChanged, [&] { ++notified; });
    // Empty emoji and no hot key; QColor(0, 0, 255) should be stored as blue 255.
    const auto added = std::make_shared<SignPreset>("Focus", "", QColor(0, 0, 255), std::nullopt);
    store.appendPreset(added);
    // The lambda holds a reference to a local counter while the store outlives the test, so every
    // connection to the signal is dropped here.
    QObject::disconnect(&store, &PresetController::presetsChanged, nullptr, nullptr);

    EXPECT_EQ(notified, 1);
    EXPECT_EQ(names(), (QStringList{"Available", "Meeting", "Kelvaro", "Focus"}));
    // Pointer equality: the appended object itself is cached, not a copy.
    EXPECT_EQ(store.presets().last(), added);
    const auto stored = readPlist(dataFile("presets.plist"));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->asArray()->size(), 4u);
    const PlistDict* last = stored->asArray()->back().asDict();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->value("name")->asString(), "Focus");
    EXPECT_EQ(last->value("blue")->asInt64(), 255);
    // A preset without a hot key stores no hotKey entry at all, rather than an empty one.
    EXPECT_FALSE(last->contains("hotKey"));
}

TEST_F(PresetControllerTest, AssignmentWritesTheFileAndNotifiesEveryTime) {
    int notified = 0;
    QObject::connect(&store, &PresetController::presetsChanged, [&] { ++notified; });
    auto presets = store.presets();
    // Drops Meeting, leaving Available and Kelvaro.
    presets.removeAt(1);
    store.setPresets(presets);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(readPlist(dataFile("presets.plist"))->asArray()->size(), 2u);

    // The same list again: written again.
    QFile::remove(dataFile("presets.plist"));
    // The file was removed first, so its reappearance shows that the unchanged list was still
    // written.
    store.setPresets(store.presets());
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(readPlist(dataFile("presets.plist"))->asArray()->size(), 2u);
    QObject::disconnect(&store, &PresetController::presetsChanged, nullptr, nullptr);

    // A change in place reaches the file through savePresetPlist, without touching the cache.
    store.presets().first()->setHotKey(HotKey{1, std::numeric_limits<quint64>::max()});
    // The cached object was changed through its pointer. savePresetPlist writes that list without
    // assigning it, and the reset then forces a fresh read from the file.
    store.savePresetPlist(store.presets());
    store.resetForTesting();
    EXPECT_EQ(store.presets().first()->hotKey()->modifierFlags, std::numeric_limits<quint64>::max());
    EXPECT_EQ(names(), (QStringList{"Available", "Kelvaro"}));

    // Writes an empty list to the file; the cache still holds two presets until the next reset.
    store.savePresetPlist({});
    EXPECT_EQ(names(), (QStringList{"Available", "Kelvaro"})) << "cache untouched";
}

TEST_F(PresetControllerTest, AnUnreadableFileServesTheBuiltInsAndIsKeptAsideWhenReplaced) {
    QDir().mkpath(m_env.kelvaroDataDirectory());
    // storedForm() of a built-in with green removed gives a list entry that fails to read, while
    // the list around it still parses.
    PlistDict missingGreen = store.systemPresets().first()->storedForm();
    missingGreen.remove("green");
    const QByteArray cases[] = {
        "not a property list",
        PropertyList::toXml(PlistDict{{"name", QStringLiteral("a dictionary, not a list")}}).value(),
        PropertyList::toXml(
            PlistArray{PlistValue(store.systemPresets().first()->storedForm()), PlistValue(missingGreen)})
            .value(),
    };
    for (const QByteArray& contents : cases) {
        // Clears the cache left by the previous case, so this case's file is read again.
        store.resetForTesting();
        // Removes the previous case's backup, so this case's backup takes the plain .unreadable
        // name instead of a numbered one.
        QFile::remove(dataFile("presets.plist.unreadable"));
        writeAll(dataFile("presets.plist"), contents);
        LogCapture capture;
        EXPECT_EQ(names(), (QStringList{"Available", "Meeting", "Kelvaro"}));
        EXPECT_EQ(readAll(dataFile("presets.plist")), contents) << "left alone while only read";
        EXPECT_FALSE(QFileInfo::exists(dataFile("presets.plist.unreadable")));
        ASSERT_EQ(capture.standardOutput().size(), 1);
        // The line starts with the path and a colon; the reason that follows differs between
        // cases.
        EXPECT_TRUE(capture.standardOutput().first().startsWith("unable to read " + dataFile("presets.plist") + ": "));
        capture.clear();

        // Deleting a tile writes the two remaining built-ins, after keeping the old file aside.
        auto presets = store.presets();
        presets.removeAt(1);
        store.setPresets(presets);
        // The backup holds the unreadable bytes unchanged, and the new file holds the two
        // remaining presets.
        EXPECT_EQ(readAll(dataFile("presets.plist.unreadable")), contents);
        EXPECT_EQ(readPlist(dataFile("presets.plist"))->asArray()->size(), 2u);
        ASSERT_EQ(capture.standardOutput().size(), 1);
        EXPECT_TRUE(capture.standardOutput().first().contains("presets.plist.unreadable"));

        // Only the first write keeps a copy.
        store.setPresets(presets);
        EXPECT_EQ(readAll(dataFile("presets.plist.unreadable")), contents);
        // Still one line: the second save makes no new backup and logs nothing.
        EXPECT_EQ(capture.standardOutput().size(), 1);
    }
}

TEST_F(PresetControllerTest, OnlyARegularFileIsReadAndEachUnreadableOneGetsItsOwnBackup) {
    QDir().mkpath(m_env.kelvaroDataDirectory());
    const QString path = dataFile("presets.plist");
    struct Case {
        const char* name;
        std::function<void()> make;
        // Why it cannot be read, as the line says; none where the property-list reader words it.
        const char* reason;
    };
    const Case cases[] = {
        // Opening a FIFO for reading waits for a writer: start-up would hang.
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "it is not a regular file"},
        // (A link to /dev/zero is refused the same way; a test that writes stays clear of real devices.)
        {"link to a FIFO",
         [&] {
             // The FIFO sits outside the data folder and only a link to it sits at the path, so
             // the backup has to move the link itself.
             const QString fifo = m_env.root() + "/fifo";
             ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(fifo, path));
         },
         "it is not a regular file"},
        // Far larger than any real list; not read at all (sparse, so it costs no disk).
        {"huge file",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 64 MiB, four times the 16777216-byte (16 MiB) limit named in the expected reason.
             ASSERT_TRUE(file.resize(64 * 1024 * 1024));
         },
         "it is larger than 16777216 bytes"},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, "it is not a regular file"},
        {"not a property list", [&] { writeAll(path, "not a property list"); }, nullptr},
        // Entities that would expand to 40 million characters.
        {"an entity bomb",
         [&] {
             writeAll(path, "<!DOCTYPE plist [<!ENTITY a \"" + QByteArray("x").repeated(4000) +
                                "\">]><plist version=\"1.0\"><array><string>" + QByteArray("&a;").repeated(10000) +
                                "</string></array></plist>");
         },
         nullptr},
        {"a dictionary", [&] { writeAll(path, PropertyList::toXml(PlistDict{}).value()); }, "it does not hold a list"},
        {"a preset without green",
         [&] {
             PlistDict preset = store.systemPresets().first()->storedForm();
             preset.remove("green");
             // The first entry is intact, so the reason, which counts from 1, names preset 2.
             const PlistArray list{PlistValue(store.systemPresets().first()->storedForm()), PlistValue(preset)};
             writeAll(path, PropertyList::toXml(list).value());
         },
         "preset 2 in it cannot be read"},
        {"no permission to read",
         [&] {
             writeAll(path, PropertyList::toXml(PlistArray{}).value());
             // Mode 0200 leaves the owner write-only, so opening the file for reading fails.
             ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0200), 0);
         },
         "Permission denied"},
    };
    QStringList backups;
    for (const Case& c : cases) {
        // This case is last in the array, so skipping it shifts none of the backup indices checked
        // after the loop.
        if (std::string_view(c.name) == "no permission to read" && ::geteuid() == 0) {
            continue; // permission bits do not keep root from reading
        }
        // Each case starts from an empty cache, so names() reads the freshly made path.
        store.resetForTesting();
        c.make();
        LogCapture capture;
        EXPECT_EQ(names(), (QStringList{"Available", "Meeting", "Kelvaro"})) << c.name;
        // One line names the file and why, before the built-in presets stand in.
        ASSERT_EQ(capture.standardOutput().size(), 1) << c.name;
        const QString line = capture.standardOutput().first();
        const QString prefix = "unable to read " + path + ": ";
        const QString suffix = "; the built-in presets are used";
        EXPECT_TRUE(line.startsWith(prefix) && line.endsWith(suffix)) << c.name << ": " << line.toStdString();
        // Cuts out the reason: a line ending in ": it is not a regular file; the built-in presets
        // are used" yields "it is not a regular file".
        const QString reason = line.mid(prefix.size(), line.size() - prefix.size() - suffix.size());
        if (c.reason != nullptr) {
            EXPECT_EQ(reason, c.reason) << c.name;
        } else {
            EXPECT_GT(reason.size(), 3) << c.name;
        }
        capture.clear();

        // The first write keeps it aside under a name no earlier backup has, then saves.
        store.setPresets(store.presets());
        // Backups are numbered by how many came before: first .unreadable, then .unreadable.1, so
        // the fifth case's backup is .unreadable.4.
        const QString backup =
            backups.isEmpty() ? path + ".unreadable" : path + ".unreadable." + QString::number(backups.size());
        EXPECT_EQ(capture.standardOutput(), QStringList{"unable to read " + path + "; kept it as " + backup}) << c.name;
        EXPECT_TRUE(QFileInfo::exists(backup)) << c.name;
        // The path now holds a fresh list of the three built-ins.
        ASSERT_TRUE(readPlist(path)) << c.name;
        EXPECT_EQ(readPlist(path)->asArray()->size(), 3u) << c.name;
        backups.append(backup);
        // Clears the path so the next case can make its own FIFO, link, folder or file there.
        ASSERT_TRUE(QFile::remove(path));
    }
    // None of them replaced another.
    EXPECT_EQ(readAll(backups.at(4)), "not a property list");
    struct stat status {};
    // lstat inspects the entry itself rather than following it, so the renamed FIFO is seen as a
    // FIFO.
    ASSERT_EQ(::lstat(QFile::encodeName(backups.first()).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    // The link case's backup is still a link, not a copy of its target.
    EXPECT_TRUE(QFileInfo(backups.at(1)).isSymLink());
}

TEST_F(PresetControllerTest, TemporariesOfAKilledWriteAreRemovedAtTheFirstRead) {
    QDir().mkpath(m_env.kelvaroDataDirectory());
    const QByteArray list =
        PropertyList::toXml(PlistArray{PlistValue(store.systemPresets().first()->storedForm())}).value();
    writeAll(dataFile("presets.plist"), list);
    // What a write killed between creating its temporary and renaming it leaves behind.
    writeAll(dataFile("presets.plist.saving-Ab3dE9"), list.left(40));
    // Files with other suffixes beside presets.plist must survive the cleanup.
    writeAll(dataFile("presets.plist.backup"), list);
    writeAll(dataFile("presets.plist.unreadable"), "old");
    // The intact one-preset list is what gets read, not the 40-byte temporary.
    EXPECT_EQ(names(), QStringList{"Available"});
    EXPECT_FALSE(QFileInfo::exists(dataFile("presets.plist.saving-Ab3dE9")));
    EXPECT_TRUE(QFileInfo::exists(dataFile("presets.plist.backup")));
    EXPECT_EQ(readAll(dataFile("presets.plist.unreadable")), "old");
}

TEST_F(PresetControllerTest, EveryFailedSaveIsReportedAndTheListCanBeSavedAgainOnceMended) {
    // Triggers the first-run write, so before holds the built-ins.
    auto presets = store.presets();
    const QByteArray before = readAll(dataFile("presets.plist"));
    // Renames the cached object in place; the character U+000C cannot be written into the property
    // list.
    presets.first()->setName(QStringLiteral("Form\fFeed"));
    LogCapture capture;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        store.setPresets(presets);
        EXPECT_EQ(capture.standardOutput().size(), attempt) << "not only the first failure is reported";
        // The file on disk keeps the built-ins after every failed attempt.
        EXPECT_EQ(readAll(dataFile("presets.plist")), before);
    }
    presets.first()->setName(QStringLiteral("Form Feed"));
    // Once the name is printable the save succeeds and logs nothing; the reset that follows proves
    // the name reached the file.
    store.setPresets(presets);
    EXPECT_EQ(capture.standardOutput().size(), 3);
    store.resetForTesting();
    EXPECT_EQ(names(), (QStringList{"Form Feed", "Meeting", "Kelvaro"}));
}

TEST_F(PresetControllerTest, AFolderThatCannotBeCreatedGivesTheBuiltInsAndWritesNothing) {
    // A plain file where the folder should be.
    writeAll(m_env.kelvaroDataDirectory(), "in the way");
    LogCapture capture;
    // Creating the folder fails because a file holds its path, so the built-ins are served along
    // with one log line.
    EXPECT_EQ(names(), (QStringList{"Available", "Meeting", "Kelvaro"}));
    ASSERT_EQ(capture.standardOutput().size(), 1);
    EXPECT_TRUE(capture.standardOutput().first().startsWith("unable to create directoryThe folder"));

    // The save looks the folder up again, fails again and writes nothing.
    store.setPresets({});
    EXPECT_EQ(capture.standardOutput().size(), 2) << "one line for each lookup";
    // The file in the folder's place is neither replaced nor written into.
    EXPECT_EQ(readAll(m_env.kelvaroDataDirectory()), "in the way");
    EXPECT_TRUE(store.presets().isEmpty()) << "the cache keeps what was assigned";
}

TEST_F(PresetControllerTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
    // Ensures the first-run file exists before its bytes are taken.
    store.presets();
    const QByteArray before = readAll(dataFile("presets.plist"));
    auto presets = store.presets();
    // A name that XML cannot carry fails the encoding.
    presets.first()->setName(QStringLiteral("bell\a"));
    LogCapture capture;
    store.setPresets(presets);
    EXPECT_EQ(capture.standardOutput().size(), 1);
    EXPECT_EQ(readAll(dataFile("presets.plist")), before);
    // The cache keeps the unsaveable name even though the save failed.
    EXPECT_EQ(store.presets().first()->name(), QStringLiteral("bell\a"));

    // A folder that cannot be written to.
    capture.clear();
    // Owner read and execute only, so nothing can be created in the folder.
    QFile::setPermissions(m_env.kelvaroDataDirectory(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    presets.first()->setName(QStringLiteral("fine"));
    store.setPresets(presets);
    // Write access is restored before any check, so the folder is writable again whatever the
    // checks find.
    QFile::setPermissions(m_env.kelvaroDataDirectory(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root ignores permission bits, so the save may succeed there.
    if (::geteuid() != 0) {
        EXPECT_EQ(capture.standardOutput().size(), 1);
        EXPECT_EQ(readAll(dataFile("presets.plist")), before);
    }
}

TEST_F(PresetControllerTest, SystemPresetsAreNewObjectsEachTime) {
    const auto first = store.systemPresets();
    const auto second = store.systemPresets();
    for (int i = 0; i < 3; ++i) {
        // Different pointers with equal names: each call builds fresh objects, so changing one
        // leaves the results of the next call alone.
        EXPECT_NE(first[i], second[i]);
        EXPECT_EQ(first[i]->name(), second[i]->name());
    }
}

TEST_F(PresetControllerTest, UnsavedPresetIsMemoryOnly) {
    // There is no unsaved preset until one is set.
    EXPECT_FALSE(store.unsavedPreset());
    const auto preset = store.systemPresets().first();
    store.setUnsavedPreset(preset);
    EXPECT_EQ(store.unsavedPreset(), preset);
    // Setting it writes no file, and neither does systemPresets(); presets() is never called here.
    EXPECT_FALSE(QFileInfo::exists(dataFile("presets.plist")));
}
