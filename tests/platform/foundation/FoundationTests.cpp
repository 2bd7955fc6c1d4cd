/*
 * Tests logging, XDG-based paths, configuration, atomic file writes and notification delivery
 * through their public calls. Log tests install a LogCapture, which collects lines per channel
 * while it lives and can be nested; path and configuration tests rely on TempEnvironment to point
 * environment variables at a temporary home. In this file writeFileAtomically is expected to give
 * an empty result on success and an error text on failure. Notification tests use a local
 * NotificationCenter and check order of delivery, filtering by sender, and removal while a post is
 * running.
 */
#include "AtomicFile.h"
#include "Configuration.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(Log, CaptureKeepsChannelsApartAndRestoresTheSink) {
    {
        // Lines go to the innermost capture alive: the inner one takes its line, so the outer
        // count reaches 2, not 3.
        LogCapture capture;
        // The % signs come back unchanged, so the text is stored as given and not treated as a
        // format string.
        Log::standardOutput(QStringLiteral("get %s: %n"));
        Log::systemLog(QStringLiteral("lost"));
        EXPECT_EQ(capture.standardOutput(), QStringList{QStringLiteral("get %s: %n")});
        EXPECT_EQ(capture.systemLog(), QStringList{QStringLiteral("lost")});
        {
            LogCapture inner;
            Log::standardOutput(QStringLiteral("inner"));
            EXPECT_EQ(inner.standardOutput().size(), 1);
        }
        Log::standardOutput(QStringLiteral("outer again"));
        EXPECT_EQ(capture.standardOutput().size(), 2);
    }
    // With no capture the sink is the real output again.
    EXPECT_FALSE(Log::setSink({}));
}

TEST(Log, LinesFromSeveralThreadsAreAllKept) {
    LogCapture capture;
    std::vector<std::thread> threads;
    // Four threads of 250 lines each make 1000; any smaller count would mean lines lost between
    // concurrent writers.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) {
                Log::standardOutput(QStringLiteral("line"));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(capture.standardOutput().size(), 1000);
}

TEST(Paths, FollowTheXdgVariablesAndTheirDefaults) {
    TempEnvironment env;
    // TempEnvironment sets each XDG variable, so every path is expected to equal the value it set.
    EXPECT_EQ(Paths::configHome(), env.configHome());
    EXPECT_EQ(Paths::dataHome(), env.dataHome());
    EXPECT_EQ(Paths::stateHome(), env.stateHome());
    EXPECT_EQ(Paths::runtimeDirectory(), env.runtimeDirectory());
    EXPECT_EQ(Paths::userDefaultsFile(), env.configHome() + "/Kelvaro/defaults.plist");
    EXPECT_EQ(Paths::crashReportsDirectory(), env.stateHome() + "/kelvaro/crashes");

    // Unset or relative values fall back to the home folder.
    env.set("XDG_DATA_HOME", "relative/path");
    // A relative value is ignored like an unset one, giving the default under the home folder; an
    // empty value below does the same.
    EXPECT_EQ(Paths::dataHome(), env.home() + "/.local/share");
    env.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(Paths::configHome(), env.home() + "/.config");
}

TEST(Configuration, EnvironmentOverridesTheDefaults) {
    TempEnvironment env;
    env.set("KELVARO_SLACK_API_URL", "");
    EXPECT_EQ(Configuration::slackApiUrl(), QUrl("https://slack.com"));
    EXPECT_TRUE(Configuration::slackClientSecret().isEmpty());
    EXPECT_EQ(Configuration::feedUrl().path(), "/apps/kelvaro-mac/release/appcast.xml");
    EXPECT_EQ(Configuration::oauthRedirectUrl().path(), "/");

    env.set("KELVARO_SLACK_API_URL", "http://127.0.0.1:8123");
    env.set("KELVARO_SIGN_PORTS", "/tmp/a::/tmp/b");
    EXPECT_EQ(Configuration::slackApiUrl(), QUrl("http://127.0.0.1:8123"));
    EXPECT_EQ(Configuration::signPorts(), (QStringList{"/tmp/a", "/tmp/b"}));
}

TEST(AtomicFile, ReplacesTheWholeFileAndSetsPermissions) {
    TempEnvironment env;
    const QString path = env.root() + "/file.plist";
    // Both writes are expected to return an empty result, which in this file means success.
    ASSERT_FALSE(writeFileAtomically(path, "first version, quite long"));
    ASSERT_FALSE(writeFileAtomically(path, "second", QFile::ReadOwner | QFile::WriteOwner));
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
    // A write into a folder that does not exist must hand back a non-empty error text.
    const auto error = writeFileAtomically(missingFolder, "data");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());

    const QString folder = env.root() + "/locked";
    QDir().mkpath(folder);
    ASSERT_FALSE(writeFileAtomically(folder + "/kept", "old"));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() != 0) { // root ignores folder permissions
        // Here a non-empty result means the write was refused by the read-only folder, and the old
        // contents must remain.
        EXPECT_TRUE(writeFileAtomically(folder + "/kept", "new"));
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
    // Through a link to a regular file, the target's contents change while the link itself stays a
    // link.
    ASSERT_FALSE(writeFileAtomically(root + "/linked.plist", "new"));
    EXPECT_TRUE(QFileInfo(root + "/linked.plist").isSymLink());
    EXPECT_EQ(contentsOf(root + "/kept-elsewhere.plist"), "new");

    // To a FIFO (as to a device): the link is replaced by the file, and the FIFO is left alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(root + "/fifo", root + "/state.plist"));
    // A link to a FIFO is not followed: the link is replaced by a regular file and the FIFO is
    // never opened.
    ASSERT_FALSE(writeFileAtomically(root + "/state.plist", "state"));
    EXPECT_FALSE(QFileInfo(root + "/state.plist").isSymLink());
    EXPECT_EQ(contentsOf(root + "/state.plist"), "state");
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(root + "/fifo").constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(NotificationCenter, DeliversByNameAndSenderInOrderOfObservers) {
    NotificationCenter center;
    QObject first;
    QObject second;
    QStringList seen;
    // A null sender makes this observer receive every post of that name, whatever object sent it.
    center.addObserver("Changed", nullptr,
                       [&](const Notification& n) { seen << "any:" + n.userInfo.value("status").toString(); });
    const auto token = center.addObserver("Changed", &first, [&](const Notification& n) {
        EXPECT_EQ(n.object, &first);
        seen << "first";
    });
    center.addObserver("Other", nullptr, [&](const Notification&) { seen << "other"; });

    // Observers run in the order they were added: the any-sender one first, then the one bound to
    // first; the one for "Other" never runs.
    center.post("Changed", &first, {{"status", "on"}});
    // Posted from second, only the any-sender observer matches, so "first" is not added again.
    center.post("Changed", &second, {{"status", "off"}});
    EXPECT_EQ(seen, (QStringList{"any:on", "first", "any:off"}));

    center.removeObserver(token);
    seen.clear();
    // With no user info the status lookup yields an empty string, so only "any:" is recorded.
    center.post("Changed", &first);
    EXPECT_EQ(seen, QStringList{"any:"});
}

TEST(NotificationCenter, AnObserverGoesAwayWithItsContext) {
    NotificationCenter center;
    int calls = 0;
    {
        QObject context;
        // The trailing context ties the observer's life to that QObject; once it is destroyed the
        // observer is gone, so the second post adds nothing.
        center.addObserver(
            "Changed", nullptr, [&](const Notification&) { ++calls; }, &context);
        center.post("Changed");
    }
    center.post("Changed");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingCalled) {
    NotificationCenter center;
    int calls = 0;
    // token is assigned before any post, and the lambda reads it by reference, so it removes the
    // right observer when called.
    NotificationCenter::Token token = 0;
    token = center.addObserver("Changed", nullptr, [&](const Notification&) {
        ++calls;
        center.removeObserver(token);
    });
    center.post("Changed");
    center.post("Changed");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, AnObserverRemovedDuringAPostIsNotCalledByIt) {
    NotificationCenter center;
    QStringList seen;
    NotificationCenter::Token second = 0;
    // Removing second during this post keeps it from being called by the same post, and the
    // observer added here is not called by that post either.
    center.addObserver("Changed", nullptr, [&](const Notification&) {
        seen << "first";
        center.removeObserver(second);
        center.addObserver("Changed", nullptr, [&](const Notification&) { seen << "added"; });
    });
    second = center.addObserver("Changed", nullptr, [&](const Notification&) { seen << "second"; });
    center.post("Changed");
    EXPECT_EQ(seen, QStringList{"first"});
}
