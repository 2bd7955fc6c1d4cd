// A save that fails says which file and why, and leaves what was saved before.
#include "model/StateDocumentController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace {

class SavingFailureTest : public ModelTest {};

// Far below any of the files written here: every save runs into it, as into a full disk.
constexpr rlim_t kFullDiskBytes = 256;

} // namespace

TEST_F(SavingFailureTest, EachFailedSaveNamesTheFileAndTheReasonAndKeepsTheOldFile) {
    PresetController& store = PresetController::shared();
    const QString statePath = dataFile("state.plist");
    const QString presetsPath = dataFile("presets.plist");
    const QString defaultsPath = Paths::userDefaultsFile();
    struct Case {
        const char* name;
        // Sets the failure up; the path that then cannot be saved.
        std::function<QString()> prepare;
        std::function<void()> save;
        Log::Channel channel;
        QString line;
        bool fullDisk;
    };
    // Failures of the user defaults go to the system log; the others go to standard output.
    const Case cases[] = {
        {"a folder in place of state.plist",
         [&] {
             // mkpath creates a directory at the file's own path, so saving there fails with "Is a
             // directory".
             EXPECT_TRUE(QDir().mkpath(statePath));
             return statePath;
         },
         [] { StateDocumentController::shared().setState(SignState()); }, Log::Channel::StandardOutput,
         "unable to save " + statePath + ": Is a directory", false},
        {"presets.plist on a full disk",
         [&] {
             store.presets(); // the first run writes the built-ins
             return presetsPath;
         },
         [&] { store.setPresets(store.presets()); }, Log::Channel::StandardOutput,
         "unable to save " + presetsPath + ": File too large", true},
        {"defaults.plist on a full disk",
         [&] {
             // A short value is stored first, before any limit applies, so the file exists and
             // before has contents to compare against.
             UserDefaults::standard().setString(QStringLiteral("https://example.com/"), "HookURLKey");
             return defaultsPath;
         },
         [] { UserDefaults::standard().setString(QString(1000, QLatin1Char('x')), "HookURLKey"); },
         Log::Channel::SystemLog, "unable to save the user defaults: " + defaultsPath + ": File too large", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.prepare();
        // The snapshot is taken before the failure is triggered, so it can be compared afterwards.
        const QByteArray before = readAll(path);
        LogCapture capture;
        if (c.fullDisk) {
            // The limit object is held only within this block, around the save alone; writes past
            // 256 bytes then fail with "File too large".
            const FileSizeLimit full(kFullDiskBytes);
            ASSERT_TRUE(full.isSet());
            c.save();
        } else {
            c.save();
        }
        // Exactly one line on the case's channel, naming the file and the system's reason.
        EXPECT_EQ(capture.lines(c.channel), QStringList{c.line});
        EXPECT_EQ(readAll(path), before);
        // No .saving- temporary may be left next to the file; QDir::Hidden makes dot-files count
        // too.
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath())
                      .entryList({QFileInfo(path).fileName() + ".saving-*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}
