/*
 * Tests for StateDocumentController, the shared object that keeps the sign's state (connected, on,
 * preset) in state.plist under the kelvaro data directory. Every state() call reads the file again
 * and builds new preset objects. setState writes the whole record, emits stateChanged, and
 * replaces whatever sits at the path, including a FIFO or a symbolic link. A file that is missing,
 * broken or incomplete reads as the default record, and reading never rewrites it.
 */
#include "model/StateDocumentController.h"
#include "platform/foundation/Log.h"
#include "tests/model/ModelTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace {

class StateDocumentTest : public ModelTest {
protected:
    StateDocumentController& document = StateDocumentController::shared();

    // The second system preset, which the tests below show is named Meeting with green 204.
    static SignPresetPtr meeting() { return PresetController::systemPresets()[1]; }
};

} // namespace

// With no file, a read gives not connected, off and no preset; it creates the data directory but
// leaves state.plist absent.
TEST_F(StateDocumentTest, ReadingWithoutAFileGivesDefaultsAndCreatesNoFile) {
    const SignState state = document.state();
    EXPECT_FALSE(state.isConnected);
    EXPECT_FALSE(state.isOn);
    EXPECT_FALSE(state.preset);
    EXPECT_TRUE(QFileInfo(m_env.kelvaroDataDirectory()).isDir()) << "the lookup creates the folder";
    EXPECT_FALSE(QFileInfo::exists(dataFile("state.plist")));
}

TEST_F(StateDocumentTest, RecordsAreWrittenWholeAndReadBackAsNewObjects) {
    int notified = 0;
    QObject::connect(&document, &StateDocumentController::stateChanged, [&] { ++notified; });

    // With no preset, the record holds only isConnected and isOn, in that order, and no preset key
    // at all.
    document.setState(SignState{true, false, nullptr});
    EXPECT_EQ(readPlist(dataFile("state.plist")),
              PlistValue(PlistDict{{"isConnected", PlistValue::boolean(true)}, {"isOn", PlistValue::boolean(false)}}));
    EXPECT_EQ(readPlist(dataFile("state.plist"))->asDict()->keys(), (QStringList{"isConnected", "isOn"}));

    const auto preset = meeting();
    // The largest quint64 flags check that the preset's stored form reaches the file unchanged.
    preset->setHotKey(HotKey{46, std::numeric_limits<quint64>::max()});
    SignState state = document.state();
    state.isOn = true;
    state.preset = preset;
    document.setState(state);
    EXPECT_EQ(notified, 2);
    // The handler captures a local counter by reference and the controller is shared, so it is
    // disconnected before that counter goes away.
    QObject::disconnect(&document, &StateDocumentController::stateChanged, nullptr, nullptr);

    const PlistDict stored = *readPlist(dataFile("state.plist"))->asDict();
    EXPECT_EQ(stored.keys(), (QStringList{"isConnected", "isOn", "preset"}));
    EXPECT_EQ(*stored.value("preset"), PlistValue(preset->storedForm()));

    const SignState first = document.state();
    const SignState second = document.state();
    EXPECT_TRUE(first.isConnected);
    EXPECT_TRUE(first.isOn);
    ASSERT_TRUE(first.preset);
    // Each read builds new objects from the file, so neither the stored pointer nor an earlier
    // read's pointer comes back.
    EXPECT_NE(first.preset, preset) << "a new object, not the one that was stored";
    EXPECT_NE(first.preset, second.preset);
    EXPECT_EQ(first.preset->name(), QStringLiteral("Meeting"));
    EXPECT_EQ(first.preset->green(), 204);
    EXPECT_EQ(first.preset->hotKey()->modifierFlags, std::numeric_limits<quint64>::max());

    // Changing a record that was read, without assigning it, changes nothing.
    const QByteArray before = readAll(dataFile("state.plist"));
    // state() returns a copy; only setState writes the file.
    SignState changed = document.state();
    changed.isOn = false;
    EXPECT_EQ(readAll(dataFile("state.plist")), before);
    EXPECT_TRUE(document.state().isOn);
}

// Each file below lacks a key, holds a preset that fails to load, has a wrong type, or is not a
// property list. Any of these discards the whole record rather than keeping the parts that did
// read.
TEST_F(StateDocumentTest, ABrokenFileReadsAsAWholeDefaultRecord) {
    QDir().mkpath(m_env.kelvaroDataDirectory());
    PlistDict presetWithoutName = meeting()->storedForm();
    presetWithoutName.remove("name");
    const QByteArray cases[] = {
        PropertyList::toXml(PlistDict{{"isConnected", PlistValue::boolean(true)}}).value(),
        PropertyList::toXml(PlistDict{{"isConnected", PlistValue::boolean(true)},
                                      {"isOn", PlistValue::boolean(true)},
                                      {"preset", presetWithoutName}})
            .value(),
        PropertyList::toXml(PlistDict{{"isConnected", PlistValue::integer(1)}, {"isOn", PlistValue::boolean(true)}})
            .value(),
        PropertyList::toXml(PlistArray{}).value(),
        "garbage",
    };
    for (const QByteArray& contents : cases) {
        writeAll(dataFile("state.plist"), contents);
        const SignState state = document.state();
        EXPECT_FALSE(state.isConnected) << contents.toStdString();
        EXPECT_FALSE(state.isOn);
        EXPECT_FALSE(state.preset);
        EXPECT_EQ(readAll(dataFile("state.plist")), contents) << "reading never writes";
    }
    // Writing over a broken file still works and reads back.
    document.setState(SignState{false, true, nullptr});
    EXPECT_TRUE(document.state().isOn);
}

// Opening a FIFO for reading blocks until something writes to it, so a read must not wait on one.
TEST_F(StateDocumentTest, AFileThatIsNotRegularReadsAsDefaultsWithoutWaitingAndIsReplacedOnWrite) {
    QDir().mkpath(m_env.kelvaroDataDirectory());
    const QString path = dataFile("state.plist");
    const std::function<void()> makers[] = {
        [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
        // A link to something that is not a regular file: the link is replaced, never its target.
        [&] {
            const QString fifo = m_env.root() + "/fifo";
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            ASSERT_TRUE(QFile::link(fifo, path));
        },
    };
    for (const auto& make : makers) {
        make();
        const SignState state = document.state();
        EXPECT_FALSE(state.isConnected);
        EXPECT_FALSE(state.isOn);
        document.setState(SignState{true, true, meeting()});
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_TRUE(document.state().isOn);
        // Removed so that the next maker can create its own entry at the same path.
        ASSERT_TRUE(QFile::remove(path));
    }
    // The FIFO the link pointed to must still exist and still be a FIFO.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(m_env.root() + "/fifo").constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the link's target is left alone";
}

// A leftover state.plist.saving- file with a suffix is removed by the first use, even when that
// use is a write; state.plist.old is kept.
TEST_F(StateDocumentTest, TemporariesOfAKilledWriteAreRemovedAtTheFirstUse) {
    QDir().mkpath(m_env.kelvaroDataDirectory());
    writeAll(dataFile("state.plist.saving-q1W2e3"), "<?xml");
    writeAll(dataFile("state.plist.old"), "<?xml");
    // The first use of a run may be a write: the reset at launch.
    document.setState(SignState());
    EXPECT_FALSE(QFileInfo::exists(dataFile("state.plist.saving-q1W2e3")));
    EXPECT_TRUE(QFileInfo::exists(dataFile("state.plist.old")));
}

TEST_F(StateDocumentTest, AFolderThatCannotBeCreatedGivesDefaultsAndWritesNothing) {
    // A regular file at the directory's path means the directory cannot be created.
    writeAll(m_env.kelvaroDataDirectory(), "in the way");
    LogCapture capture;
    document.setState(SignState{true, true, meeting()});
    EXPECT_FALSE(document.state().isOn);
    // Exactly two lines are logged, the first starting with the directory error.
    EXPECT_EQ(capture.standardOutput().size(), 2);
    EXPECT_TRUE(capture.standardOutput().first().startsWith("unable to create directory"));
}

// recordLitPreset saves twice: first it marks the sign connected and on while keeping the previous
// preset, then it sets the new preset.
TEST_F(StateDocumentTest, ALitPresetIsRecordedAsTwoSavesOverWhatTheFileHolds) {
    document.setState(SignState{true, false, PresetController::systemPresets()[0]});
    // Each save is seen with the record as it then stands in the file.
    QList<SignState> seen;
    // The handler reads the file back at each notification, so it sees what each save left there.
    QObject::connect(&document, &StateDocumentController::stateChanged, [&] { seen.append(document.state()); });

    document.recordLitPreset(meeting());
    QObject::disconnect(&document, &StateDocumentController::stateChanged, nullptr, nullptr);

    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].isConnected);
    EXPECT_TRUE(seen[0].isOn);
    ASSERT_TRUE(seen[0].preset);
    EXPECT_EQ(seen[0].preset->name(), PresetController::systemPresets()[0]->name()) << "the preset comes second";
    EXPECT_TRUE(seen[1].isConnected);
    EXPECT_TRUE(seen[1].isOn);
    ASSERT_TRUE(seen[1].preset);
    EXPECT_EQ(seen[1].preset->name(), QStringLiteral("Meeting"));
}
