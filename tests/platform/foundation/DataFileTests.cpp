/*
 * Tests the data-file helpers in a throwaway folder: reading a file only when it is regular and
 * within a byte limit, moving an unreadable file aside under a numbered backup name, and deleting
 * leftover temporaries from atomic writes. The fixture gives each test a fresh QTemporaryDir whose
 * path() builds names inside it, plus write and contentsOf helpers for plain files. The permission
 * test needs a second user when run as root, so a helper forks a child that drops to that user and
 * reports back through a pipe.
 */
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Status = DataFile::ReadResult::Status;

class DataFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // ASSERT inside this void helper only returns from the helper on failure, so the calling test
    // carries on with no file written.
    static void write(const QString& file, const QByteArray& contents) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents);
    }

    // Returns the marker "<missing>" rather than empty bytes, so an absent file is told apart from
    // an empty one in comparisons.
    static QByteArray contentsOf(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    // Removed with its contents when the fixture is destroyed, so each test starts from an empty
    // folder.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DataFileTest, ReadsOnlyRegularFilesWithinTheLimitAndNeverWaits) {
    // The limit is inclusive: a 1000-byte file is read, a 1001-byte one is refused as Unreadable.
    constexpr qint64 kLimit = 1000;
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        Status status;
        QByteArray contents;
    };
    // The expected contents are empty for every status other than Read, so a refused or missing
    // file must never hand back partial bytes.
    const Case cases[] = {
        {"regular file", [](const QString& p) { write(p, "<plist/>"); }, Status::Read, "<plist/>"},
        {"empty file", [](const QString& p) { write(p, {}); }, Status::Read, {}},
        {"exactly the limit", [](const QString& p) { write(p, QByteArray(kLimit, 'x')); }, Status::Read,
         QByteArray(kLimit, 'x')},
        {"link to a regular file",
         [this](const QString& p) {
             write(path("target"), "linked");
             ASSERT_TRUE(QFile::link(path("target"), p));
         },
         Status::Read, "linked"},
        {"missing", [](const QString&) {}, Status::Missing, {}},
        {"dangling link",
         [this](const QString& p) { ASSERT_TRUE(QFile::link(path("nowhere"), p)); },
         Status::Missing,
         {}},
        {"one byte over the limit",
         [](const QString& p) { write(p, QByteArray(kLimit + 1, 'x')); },
         Status::Unreadable,
         {}},
        // Without a writer, opening a FIFO for reading would wait forever.
        {"FIFO",
         [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         Status::Unreadable,
         {}},
        // Endless: read whole, it would eat all memory.
        {"link to /dev/zero",
         [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), p)); },
         Status::Unreadable,
         {}},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkpath(p)); }, Status::Unreadable, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        // A fresh name per case (case0.plist, case1.plist, ...) keeps one case's file from
        // affecting the next.
        const QString file = path(QStringLiteral("case%1.plist").arg(index++));
        c.make(file);
        const DataFile::ReadResult result = DataFile::readRegularFile(file, kLimit);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.contents, c.contents) << c.name;
        // A reason is expected exactly when the status is Unreadable; a good read or a missing
        // file comes with none.
        EXPECT_EQ(result.reason.isEmpty(), c.status != Status::Unreadable)
            << c.name << ": " << result.reason.toStdString();
    }
}

namespace {

// Root reads any file, so a read refused by permission needs another user: as root the read runs
// in a child that first becomes "nobody", to whom the file is then given. Returns the status and
// whether a reason came with it; none when the child could not be started.
std::optional<std::pair<Status, bool>> readAsOwnerWithoutReadPermission(const QString& folder, const QString& file) {
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    const bool root = uid == 0;
    if (root) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr) {
            return std::nullopt;
        }
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        // The file is nobody's own, and nobody may pass through the folder to it.
        if (::chown(QFile::encodeName(file).constData(), uid, gid) != 0 ||
            ::chmod(QFile::encodeName(folder).constData(), 0711) != 0) {
            return std::nullopt;
        }
    }
    // Leaves only the owner's write bit (mode 0200), so the owner can reach the file but not read
    // it.
    if (!QFile::setPermissions(file, QFileDevice::WriteOwner)) {
        return std::nullopt;
    }
    // Without root the current user already owns the file and lacks read permission, so the read
    // runs right here.
    if (!root) {
        const DataFile::ReadResult result = DataFile::readRegularFile(file);
        return std::pair{result.status, !result.reason.isEmpty()};
    }
    // The pipe carries two bytes from the child: the status as a digit, then '+' or '-' for
    // whether a reason came with it.
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        // 'x' marks a child that never got as far as reading; the parent treats it as failed
        // setup, not as a result.
        char answer[2] = {'x', 'x'};
        // setgroups, setgid and setuid must run in this order, since once setuid drops root the
        // other two would be refused; geteuid then confirms the switch took.
        struct stat status {};
        // Only a file that can be reached but not read tests the refusal.
        if (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 && ::geteuid() == uid &&
            ::stat(QFile::encodeName(file).constData(), &status) == 0) {
            const DataFile::ReadResult result = DataFile::readRegularFile(file);
            // The status is sent as '0' plus its enum value, so this relies on each status value
            // being a single digit.
            answer[0] = char('0' + int(result.status));
            answer[1] = result.reason.isEmpty() ? '-' : '+';
        }
        // A short write gives exit status 1, but the parent judges only by the bytes it reads, not
        // by that status.
        const ssize_t written = ::write(channel[1], answer, sizeof answer);
        ::_exit(written == sizeof answer ? 0 : 1);
    }
    ::close(channel[1]);
    char answer[2] = {};
    // Fewer than two bytes, as when the child died before writing, count as no result.
    const ssize_t got = ::read(channel[0], answer, sizeof answer);
    ::close(channel[0]);
    // Waiting reaps the child so it does not linger; its exit status is not inspected.
    int childStatus = 0;
    ::waitpid(child, &childStatus, 0);
    if (got != sizeof answer || answer[0] == 'x') {
        return std::nullopt;
    }
    // Reverses the child's encoding: subtracting '0' gives back the enum value, and '+' means a
    // reason was present.
    return std::pair{Status(answer[0] - '0'), answer[1] == '+'};
}

} // namespace

TEST_F(DataFileTest, AFileTheUserCannotReadIsUnreadable) {
    write(path("presets.plist"), "secret");
    // The folder is passed too so that, as root, it can be opened to nobody for traversal.
    const auto result = readAsOwnerWithoutReadPermission(m_dir.path(), path("presets.plist"));
    ASSERT_TRUE(result) << "could not read as a user without read permission";
    EXPECT_EQ(result->first, Status::Unreadable);
    EXPECT_TRUE(result->second) << "a reason is given";
}

TEST_F(DataFileTest, BackupsAreNumberedAndNeverReplaced) {
    const QString file = path("presets.plist");
    // Three generations are kept aside in turn: the first takes .unreadable, the next
    // .unreadable.1, then .unreadable.2, never reusing a name already taken.
    const QByteArray generations[] = {"first", "second", "third"};
    const QString expected[] = {file + ".unreadable", file + ".unreadable.1", file + ".unreadable.2"};
    for (int i = 0; i < 3; ++i) {
        write(file, generations[i]);
        QString error;
        // keepAside returns the new name and moves the file away, so the original path is free for
        // the next generation.
        EXPECT_EQ(DataFile::keepAside(file, &error), expected[i]) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(contentsOf(expected[i]), generations[i]);
    }

    // A gap is filled, a FIFO is moved as it is, without being opened.
    ASSERT_TRUE(QFile::remove(expected[1]));
    // With .1 removed, the next backup takes that lowest free name rather than .3; a FIFO is used
    // because any attempt to open it for reading would block the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_EQ(DataFile::keepAside(file), expected[1]);
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(expected[1]).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(contentsOf(expected[2]), "third");

    // Nothing to move: an error, and nothing is made.
    QString error;
    // With no file at the path there is nothing to move, so no backup name is used up.
    EXPECT_EQ(DataFile::keepAside(file, &error), std::nullopt);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file + ".unreadable.3"));
}

TEST_F(DataFileTest, OnlyTemporariesOfTheFileItselfAreRemoved) {
    struct Case {
        const char* name;
        bool isTemporary;
    };
    // A temporary is the file's own name, then '.saving-', then exactly six ASCII letters or
    // digits: five or seven characters, a dash inside, a non-ASCII letter, a dot instead of the
    // dash, or another file's name all fail.
    const Case names[] = {
        {"presets.plist.saving-AbC123", true},
        {"presets.plist.saving-zzzzzz", true},
        {"presets.plist.saving-000000", true},
        {"presets.plist.saving-abc12", false},
        {"presets.plist.saving-abcdefg", false},
        {"presets.plist.saving-ab-123", false},
        {"presets.plist.saving-äbcdef", false},
        {"presets.plist.saving.abcdef", false},
        // A copy the user made: six letters, but not our pattern.
        {"presets.plist.backup", false},
        {"presets.plist.AbCdEf", false},
        {"presets.plist.unreadable", false},
        {"presets.plist.unreadable.1", false},
        {"state.plist.saving-abcdef", false},
        {"xpresets.plist.saving-abcdef", false},
        {"presets.plist", false},
    };
    for (const Case& c : names) {
        // Each name is both judged by the pattern check and made as a real file, so the removal
        // below meets every case.
        EXPECT_EQ(isAtomicWriteTemporaryName(QString::fromUtf8(c.name), QStringLiteral("presets.plist")), c.isTemporary)
            << c.name;
        write(path(QString::fromUtf8(c.name)), "x");
    }
    // Names of the pattern that are not regular files stay: a folder, and a link (its target too).
    ASSERT_TRUE(QDir().mkpath(path("presets.plist.saving-Folder")));
    // The link's target lies under a non-matching name, so the test can show that removal does not
    // follow the link.
    write(path("elsewhere"), "keep me");
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("presets.plist.saving-Link12")));

    // 3 is the count of true cases above; the folder and the link match the pattern yet are
    // neither removed nor counted, as only regular files go.
    EXPECT_EQ(DataFile::removeAbandonedTemporaries(path("presets.plist")), 3);
    for (const Case& c : names) {
        EXPECT_EQ(QFileInfo::exists(path(QString::fromUtf8(c.name))), !c.isTemporary) << c.name;
    }
    EXPECT_TRUE(QFileInfo(path("presets.plist.saving-Folder")).isDir());
    EXPECT_TRUE(QFileInfo(path("presets.plist.saving-Link12")).isSymLink());
    EXPECT_EQ(contentsOf(path("elsewhere")), "keep me");
}
