#include "platform/foundation/AtomicFile.h"
#include "tests/support/TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(AtomicFile, ReplacesTheWholeFileAndSetsPermissions) {
    TempEnvironment env;
    const QString path = env.root() + "/file.plist";
    ASSERT_TRUE(writeFileAtomically(path, "first version, quite long"));
    ASSERT_TRUE(writeFileAtomically(path, "second", QFile::ReadOwner | QFile::WriteOwner));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(env.root()).entryList({"file.plist*"}, QDir::Files).size(), 1);
}

TEST(AtomicFile, AFailedWriteReportsAnErrorAndKeepsTheOldFile) {
    TempEnvironment env;
    const QString missingFolder = env.root() + "/missing/file.plist";
    QString error;
    ASSERT_FALSE(writeFileAtomically(missingFolder, "data", std::nullopt, &error));
    EXPECT_FALSE(error.isEmpty());

    const QString folder = env.root() + "/locked";
    QDir().mkpath(folder);
    ASSERT_TRUE(writeFileAtomically(folder + "/kept", "old"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() != 0) { // root ignores folder permissions
        EXPECT_FALSE(writeFileAtomically(folder + "/kept", "new"));
        QFile file(folder + "/kept");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "old");
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(AtomicFile, ALinkIsFollowedOnlyToARegularFile) {
    TempEnvironment env;
    const QString root = env.root();
    const auto contentsOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    };
    // To a regular file: that file is replaced, the link stays (a list kept elsewhere and linked in).
    {
        QFile target(root + "/kept-elsewhere.plist");
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("old");
    }
    ASSERT_TRUE(QFile::link(root + "/kept-elsewhere.plist", root + "/linked.plist"));
    ASSERT_TRUE(writeFileAtomically(root + "/linked.plist", "new"));
    EXPECT_TRUE(QFileInfo(root + "/linked.plist").isSymLink());
    EXPECT_EQ(contentsOf(root + "/kept-elsewhere.plist"), "new");
    // Unless the link itself is to be replaced: then the file it points at stays as it is.
    ASSERT_TRUE(
        writeFileAtomically(root + "/linked.plist", "own", std::nullopt, nullptr, AtomicWriteOption::ReplaceLink));
    EXPECT_FALSE(QFileInfo(root + "/linked.plist").isSymLink());
    EXPECT_EQ(contentsOf(root + "/linked.plist"), "own");
    EXPECT_EQ(contentsOf(root + "/kept-elsewhere.plist"), "new");

    // To a FIFO (as to a device): the link is replaced by the file, and the FIFO is left alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(root + "/fifo", root + "/state.plist"));
    ASSERT_TRUE(writeFileAtomically(root + "/state.plist", "state"));
    EXPECT_FALSE(QFileInfo(root + "/state.plist").isSymLink());
    EXPECT_EQ(contentsOf(root + "/state.plist"), "state");
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(root + "/fifo").constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}
