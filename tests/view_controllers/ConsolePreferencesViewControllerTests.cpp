// The Console pane on real files in a temporary folder: the link path comes from
// KELVARO_COMMAND_INSTALLATION_PATH and "brew" is one of the test's making (or none) on PATH.
#include "platform/foundation/Log.h"
#include "shell_utility/MPHomebrewSubprocessController.h"
#include "tests/support/FakeHomebrew.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempEnvironment.h"
#include "view_controllers/preferences/ConsolePreferencesViewController.h"
#include "views/LayerView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Upper bound in milliseconds for each wait on a lookup or on Homebrew runners; every wait returns
// as soon as its condition holds.
constexpr int waitMs = 5000;

/// Takes away, on this thread, the capabilities that let root write into any folder, so that a
/// read-only folder refuses changes as it does for a user. Does nothing for a user.
class WithoutFileOverrides final {
public:
    WithoutFileOverrides() {
        // capget with pid 0 in the header reads this thread's sets into m_saved; if it fails,
        // nothing is changed and the destructor does nothing.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            return;
        }
        // Version 3 capability sets span two 32-bit words, so both are copied; only the first is
        // edited, because the three capabilities dropped are all numbered below 32.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Only the effective set loses them, while the permitted set keeps them, so the destructor
        // can raise them again.
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER));
        // m_changed records whether the reduced set took effect; only then does the destructor
        // restore the saved sets.
        m_changed = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutFileOverrides() {
        if (m_changed) {
            ::syscall(SYS_capset, &m_header, m_saved);
        }
    }
    // A copy would restore the saved capabilities a second time when it is destroyed.
    WithoutFileOverrides(const WithoutFileOverrides&) = delete;
    WithoutFileOverrides& operator=(const WithoutFileOverrides&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_changed = false;
};

class ConsolePreferencesViewControllerTest : public ::testing::Test {
public:
    // Builds, under a temporary root, the layout the pane works on: a bin folder for the link, a
    // support folder holding kelv as a link to an empty launcher, and an installation path of
    // root/bin/kelvaro set through the environment.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(root() + "/bin"));
        ASSERT_TRUE(QDir().mkpath(root() + "/support"));
        QFile launcher(root() + "/launcher");
        ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
        launcher.close();
        // The link is relative, ../launcher seen from support, so it resolves inside the temporary
        // root; the tests check that Uninstall never removes this link or the launcher.
        ASSERT_TRUE(QFile::link("../launcher", utility()));
        environment.set("KELVARO_COMMAND_INSTALLATION_PATH", installationPath().toUtf8());
        // Install links to kelv in this folder; the utilityMissing and noSharedSupportFolder cases
        // take kelv or the folder away.
        pane.setSharedSupportDirectory(root() + "/support");
    }
    void TearDown() override {
        // Restores write permission on bin, which AFailedRemovalLooksAgainAndSaysWhy takes away,
        // so the temporary root can be removed afterwards.
        QFile::setPermissions(root() + "/bin", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString root() const { return environment.root(); }
    QString installationPath() const { return root() + "/bin/kelvaro"; }
    QString utility() const { return root() + "/support/kelv"; }
    /// Where the fake Homebrew says it lives.
    QString prefix() const { return root() + "/brew prefix"; }
    // Creates the parent folders first, then makes path a link to kelv, the same target Install
    // gives its link.
    void linkUtilityAt(const QString& path) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QFile::link(utility(), path));
    }

    /// Shows the pane and waits for the lookup that showing starts.
    void showAndWaitForLookup() {
        pane.loadViewIfNeeded();
        // The spy is made before show because, without Homebrew, showing emits the change
        // synchronously and a later spy would miss it.
        QSignalSpy lookups(&pane, &ConsolePreferencesViewController::shellUtilityURLChanged);
        // FakeHomebrew may or may not have put a brew on PATH, and that decides whether the answer
        // is synchronous or comes later.
        const bool brewOnPath = !QStandardPaths::findExecutable("brew").isEmpty();
        pane.view()->show();
        if (!brewOnPath) {
            // Without Homebrew the answer comes at once.
            ASSERT_EQ(lookups.count(), 1);
            return;
        }
        // Homebrew answers later: until then the pane shows what it showed before.
        EXPECT_EQ(lookups.count(), 0);
        EXPECT_EQ(pane.insalledLabel()->text(), "Shell utility not installed");
        ASSERT_TRUE(lookups.wait(waitMs));
        EXPECT_EQ(lookups.count(), 1);
    }
    /// Clicks Install or Uninstall and, when that starts a lookup, waits for it.
    void clickInstallButton(bool waitForLookup) {
        QSignalSpy lookups(&pane, &ConsolePreferencesViewController::shellUtilityURLChanged);
        QTest::mouseClick(pane.installButton(), Qt::LeftButton);
        if (waitForLookup) {
            // The count is checked first because the lookup may already have answered during the
            // click, and then wait alone would time out.
            ASSERT_TRUE(lookups.count() > 0 || lookups.wait(waitMs));
        }
    }
    // Checks the installed state in every widget at once: URL, labels, a non-italic monospace
    // location, Uninstall and a green circle.
    void expectInstalledAt(const QString& path) {
        ASSERT_TRUE(pane.shellUtilityURL().has_value());
        EXPECT_EQ(pane.shellUtilityURL()->toLocalFile(), path);
        EXPECT_EQ(pane.insalledLabel()->text(), "Shell utility installed");
        EXPECT_EQ(pane.locationLabel()->text(), path);
        EXPECT_EQ(pane.locationLabel()->font().family(), "DejaVu Sans Mono");
        EXPECT_FALSE(pane.locationLabel()->font().italic());
        EXPECT_EQ(pane.installButton()->text(), "Uninstall");
        EXPECT_EQ(pane.activeCircleView()->layer()->backgroundColor(), QColor(Qt::green));
    }
    // The default location is the placeholder text; the not-installed state always shows Install
    // and a red circle.
    void expectNotInstalled(const QString& location = "<Not installed>") {
        EXPECT_FALSE(pane.shellUtilityURL().has_value());
        EXPECT_EQ(pane.insalledLabel()->text(), "Shell utility not installed");
        EXPECT_EQ(pane.locationLabel()->text(), location);
        EXPECT_EQ(pane.installButton()->text(), "Install");
        EXPECT_EQ(pane.activeCircleView()->layer()->backgroundColor(), QColor(Qt::red));
    }

    TempEnvironment environment;
    // Declared after environment, so the fake Homebrew and the pane are built inside the temporary
    // environment and torn down before it is.
    FakeHomebrew brew{environment};
    ConsolePreferencesViewController pane;
};

TEST_F(ConsolePreferencesViewControllerTest, DrawsTheNotInstalledStateOnLoad) {
    pane.loadViewIfNeeded();
    expectNotInstalled();
    EXPECT_TRUE(pane.locationLabel()->font().italic());
    const LayerView* circle = pane.activeCircleView();
    // A corner radius of half the width draws a circle only because the view is square.
    EXPECT_DOUBLE_EQ(circle->layer()->cornerRadius(), circle->width() / 2.0) << "a square view shows a circle";
}

struct LookupCase {
    const char* name;
    std::function<void(ConsolePreferencesViewControllerTest&)> prepare;              // before the pane is shown
    std::function<QString(const ConsolePreferencesViewControllerTest&)> installedAt; // empty: not installed
};

// Lets gtest name a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.name;
}

class LookupTest : public ConsolePreferencesViewControllerTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, ShowsWhatTheLookupFinds) {
    const LookupCase& c = GetParam();
    c.prepare(*this);
    showAndWaitForLookup();
    // A null installedAt means not installed, so it is checked before it is called.
    const QString path = c.installedAt ? c.installedAt(*this) : QString();
    if (path.isEmpty()) {
        expectNotInstalled();
        EXPECT_TRUE(pane.locationLabel()->font().italic());
    } else {
        expectInstalledAt(path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ConsolePane, LookupTest,
    ::testing::Values(LookupCase{
                          "prefixWithTrailingNewline",
                          [](ConsolePreferencesViewControllerTest& t) {
                              auto& test = t;
                              // Homebrew prints its prefix with a trailing newline, which the
                              // lookup must drop to find the link under prefix/bin.
                              test.brew.printing(test.prefix().toUtf8() + "\n");
                              test.linkUtilityAt(test.prefix() + "/bin/kelvaro");
                          },
                          [](const ConsolePreferencesViewControllerTest& t) { return t.prefix() + "/bin/kelvaro"; }},
                      LookupCase{"noBrewUsesTheInstallationPath",
                                 [](ConsolePreferencesViewControllerTest& t) { t.linkUtilityAt(t.installationPath()); },
                                 [](const ConsolePreferencesViewControllerTest& t) { return t.installationPath(); }},
                      LookupCase{"outputThatIsNotUtf8UsesTheInstallationPath",
                                 [](ConsolePreferencesViewControllerTest& t) {
                                     auto& test = t;
                                     // Output containing a byte that is not valid UTF-8 is not
                                     // used as a prefix, so the link at the installation path is
                                     // found instead.
                                     test.brew.printing("/usr/\xFF"
                                                        "local\n");
                                     test.linkUtilityAt(t.installationPath());
                                 },
                                 [](const ConsolePreferencesViewControllerTest& t) { return t.installationPath(); }},
                      // Install links at the installation path whatever the prefix: that link counts too.
                      LookupCase{"prefixWithoutTheUtilityButOurLink",
                                 [](ConsolePreferencesViewControllerTest& t) {
                                     auto& test = t;
                                     test.brew.printing(test.prefix().toUtf8() + "\n");
                                     test.linkUtilityAt(t.installationPath());
                                 },
                                 [](const ConsolePreferencesViewControllerTest& t) { return t.installationPath(); }},
                      // Killed once it has printed more than a prefix: the installation path is used.
                      LookupCase{"endlessBrewUsesTheInstallationPath",
                                 [](ConsolePreferencesViewControllerTest& t) {
                                     t.brew.printingForever();
                                     t.linkUtilityAt(t.installationPath());
                                 },
                                 [](const ConsolePreferencesViewControllerTest& t) { return t.installationPath(); }},
                      LookupCase{"nothingInstalled", [](ConsolePreferencesViewControllerTest&) {}, nullptr},
                      // The existence check follows the link: a link whose utility is gone is not installed.
                      LookupCase{"danglingLink",
                                 [](ConsolePreferencesViewControllerTest& t) {
                                     ASSERT_TRUE(QFile::link(t.root() + "/gone/kelv", t.installationPath()));
                                 },
                                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsolePreferencesViewControllerTest, InstallLinksTheUtilityAndUninstallRemovesOnlyTheLink) {
    showAndWaitForLookup();
    expectNotInstalled();

    clickInstallButton(true);
    expectInstalledAt(installationPath());
    EXPECT_EQ(QFileInfo(installationPath()).symLinkTarget(), utility());

    // Uninstall is not waited on, so the pane must show the not-installed state right after the
    // click.
    clickInstallButton(false);
    expectNotInstalled();
    EXPECT_FALSE(QFileInfo(installationPath()).isSymLink());
    // Uninstall removes only the installation link: kelv in the support folder and the launcher
    // both remain.
    EXPECT_TRUE(QFileInfo(utility()).isSymLink());
    EXPECT_TRUE(QFile::exists(root() + "/launcher"));
}

TEST_F(ConsolePreferencesViewControllerTest, ShowingThePaneAgainLooksAgain) {
    showAndWaitForLookup();
    expectNotInstalled();
    pane.view()->hide();
    // The link appears while the pane is hidden, so only a fresh lookup on the second show can
    // report it.
    ASSERT_TRUE(QFile::link(utility(), installationPath()));
    showAndWaitForLookup();
    expectInstalledAt(installationPath());
}

struct InstallFailureCase {
    const char* name;
    std::function<void(ConsolePreferencesViewControllerTest&)> prepare; // after the first lookup
    QString labelStart;                                                 // empty: the label keeps "<Not installed>"
    QStringList labelContains;
    // Lines expected on standard output during the click, compared in order and in full.
    QStringList printed;
};

void PrintTo(const InstallFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class InstallFailureTest : public ConsolePreferencesViewControllerTest,
                           public ::testing::WithParamInterface<InstallFailureCase> {};

TEST_P(InstallFailureTest, KeepsTheNotInstalledState) {
    const InstallFailureCase& c = GetParam();
    showAndWaitForLookup();
    c.prepare(*this);
    // Made after prepare, so only output from the click is compared.
    LogCapture log;
    QSignalSpy lookups(&pane, &ConsolePreferencesViewController::shellUtilityURLChanged);

    QTest::mouseClick(pane.installButton(), Qt::LeftButton);
    // A lookup, had one been started, has answered once no Homebrew runner is left.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QCoreApplication::instance()->findChildren<MPHomebrewSubprocessController*>().isEmpty(); },
        waitMs));

    // A failed install never reports a new lookup result.
    EXPECT_EQ(lookups.count(), 0);
    EXPECT_EQ(log.standardOutput(), c.printed);
    const QString location = pane.locationLabel()->text();
    if (c.labelStart.isEmpty()) {
        EXPECT_EQ(location, "<Not installed>");
    } else {
        EXPECT_TRUE(location.startsWith(c.labelStart)) << location.toStdString();
    }
    for (const QString& part : c.labelContains) {
        EXPECT_TRUE(location.contains(part)) << location.toStdString();
    }
    EXPECT_EQ(pane.insalledLabel()->text(), "Shell utility not installed");
    EXPECT_EQ(pane.installButton()->text(), "Install");
    EXPECT_EQ(pane.activeCircleView()->layer()->backgroundColor(), QColor(Qt::red));
}

INSTANTIATE_TEST_SUITE_P(
    ConsolePane, InstallFailureTest,
    ::testing::Values(InstallFailureCase{"danglingLinkTakesThePath",
                                         [](ConsolePreferencesViewControllerTest& t) {
                                             // A dangling link already at the path makes linking
                                             // fail with the system's reason, and the label shows
                                             // the message in place of the placeholder.
                                             ASSERT_TRUE(QFile::link(t.root() + "/gone/kelv", t.installationPath()));
                                         },
                                         "unable to link binary ",
                                         {"File exists"},
                                         {}},
                      InstallFailureCase{"folderMissing",
                                         [](ConsolePreferencesViewControllerTest& t) {
                                             // The folder that would hold the link does not exist,
                                             // so the message names the path and the system's
                                             // reason.
                                             t.environment.set("KELVARO_COMMAND_INSTALLATION_PATH",
                                                               t.root().toUtf8() + "/no such folder/kelvaro");
                                         },
                                         "unable to link binary ",
                                         {"no such folder/kelvaro", "No such file or directory"},
                                         {}},
                      InstallFailureCase{"utilityMissing",
                                         [](ConsolePreferencesViewControllerTest& t) { QFile::remove(t.utility()); },
                                         {},
                                         {},
                                         {"didn't find item"}},
                      InstallFailureCase{"noSharedSupportFolder",
                                         [](ConsolePreferencesViewControllerTest& t) {
                                             // Without a support folder, Install prints nothing
                                             // and the placeholder stays.
                                             t.pane.setSharedSupportDirectory(std::nullopt);
                                         },
                                         {},
                                         {},
                                         {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsolePreferencesViewControllerTest, AnotherProgramAtTheLinkPathIsNamedAndNotOfferedForRemoval) {
    struct Case {
        const char* name;
        std::function<QString()> make; // what it made, where the pane should point
    };
    const std::vector<Case> cases{
        {"realFile",
         [&] {
             // The empty file is created on open and closed when the QFile goes out of scope at
             // the end of the lambda.
             QFile file(installationPath());
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return installationPath();
         }},
        // The launcher itself, but not through our link: Uninstall would refuse it.
        {"anotherProgramsLink",
         [&] {
             EXPECT_TRUE(QFile::link(root() + "/launcher", installationPath()));
             return installationPath();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case made; on the first pass there is nothing to remove.
        QFile::remove(installationPath());
        const QString path = c.make();
        showAndWaitForLookup();

        EXPECT_FALSE(pane.shellUtilityURL().has_value());
        ASSERT_TRUE(pane.otherCommand().has_value());
        EXPECT_EQ(pane.otherCommand()->kind, ConsolePreferencesViewController::OtherCommand::OtherProgram);
        EXPECT_EQ(pane.insalledLabel()->text(), "Another program is installed at this path");
        EXPECT_EQ(pane.locationLabel()->text(), path);
        const QColor circle = pane.activeCircleView()->layer()->backgroundColor();
        EXPECT_NE(circle, QColor(Qt::green));
        EXPECT_NE(circle, QColor(Qt::red));
        EXPECT_TRUE(pane.installButton()->isHidden()) << "neither Install nor Uninstall can do anything here";
        EXPECT_TRUE(QFileInfo(path).exists());
        // Hiding lets the next showAndWaitForLookup show the view again and start a new lookup.
        pane.view()->hide();
    }
}

TEST_F(ConsolePreferencesViewControllerTest, AnotherProgramInHomebrewsPrefixIsNamedToo) {
    brew.printing(prefix().toUtf8() + "\n");
    // A plain file at the Homebrew prefix's bin path, not a link to kelv, so it counts as another
    // program.
    ASSERT_TRUE(QDir().mkpath(prefix() + "/bin"));
    QFile file(prefix() + "/bin/kelvaro");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    showAndWaitForLookup();

    ASSERT_TRUE(pane.otherCommand().has_value());
    EXPECT_EQ(pane.otherCommand()->kind, ConsolePreferencesViewController::OtherCommand::OtherProgram);
    EXPECT_EQ(pane.insalledLabel()->text(), "Another program is installed at this path");
    EXPECT_EQ(pane.locationLabel()->text(), prefix() + "/bin/kelvaro");
    EXPECT_TRUE(pane.installButton()->isHidden());
}

TEST_F(ConsolePreferencesViewControllerTest, UninstallLeavesWhatReplacedOurLinkSinceTheLookup) {
    linkUtilityAt(installationPath());
    showAndWaitForLookup();
    expectInstalledAt(installationPath());
    // The link is replaced after the lookup, so the pane still shows installed when Uninstall is
    // clicked; Uninstall must check the path again and leave the new file.
    ASSERT_TRUE(QFile::remove(installationPath()));
    QFile file(installationPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QTest::mouseClick(pane.installButton(), Qt::LeftButton);

    EXPECT_TRUE(QFileInfo(installationPath()).isFile());
    EXPECT_EQ(pane.locationLabel()->text(),
              installationPath() + " is not a link to Kelvaro's shell utility; it was left in place.");
}

/// The layout of the package: the launcher in a bin folder, "kelv" a link to it, and that bin
/// folder on PATH after Homebrew's.
class PackageCommandTest : public ConsolePreferencesViewControllerTest {
public:
    // Remakes kelv as a link to the package's launcher at usr/bin/kelvaro, made executable so it
    // is found on PATH, and puts brew's folder on PATH ahead of the package's bin.
    void SetUp() override {
        ConsolePreferencesViewControllerTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(packageBin()));
        QFile launcher(packageCommand());
        ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
        launcher.close();
        ASSERT_TRUE(launcher.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QFile::remove(utility()));
        ASSERT_TRUE(QFile::link("../usr/bin/kelvaro", utility()));
        setPath({brew.folder(), packageBin()});
    }
    QString packageBin() const { return root() + "/usr/bin"; }
    QString packageCommand() const { return packageBin() + "/kelvaro"; }
    // Joined with ':' in the order given, which is the order of the PATH search.
    void setPath(const QStringList& folders) { environment.set("PATH", folders.join(':').toUtf8()); }
    void expectInstalledByThePackage(const QString& path) {
        EXPECT_FALSE(pane.shellUtilityURL().has_value());
        ASSERT_TRUE(pane.otherCommand().has_value());
        EXPECT_EQ(pane.otherCommand()->kind, ConsolePreferencesViewController::OtherCommand::Package);
        EXPECT_EQ(pane.insalledLabel()->text(), "Shell utility installed by the package");
        EXPECT_EQ(pane.locationLabel()->text(), path);
        EXPECT_EQ(pane.activeCircleView()->layer()->backgroundColor(), QColor(Qt::green));
        EXPECT_TRUE(pane.installButton()->isHidden()) << "no Install for a command the package provides";
    }
};

TEST_F(PackageCommandTest, TheLauncherOnPathCountsAsInstalledWithoutAnInstallButton) {
    showAndWaitForLookup();
    expectInstalledByThePackage(packageCommand());
}

TEST_F(PackageCommandTest, TheLauncherReachedThroughALinkedFolderCountsToo) {
    // Debian's /bin is a link to /usr/bin: PATH may name either.
    ASSERT_TRUE(QFile::link("usr/bin", root() + "/linked-bin"));
    setPath({brew.folder(), root() + "/linked-bin"});
    showAndWaitForLookup();
    // The location shown keeps the linked folder's name from PATH rather than the resolved usr/bin
    // path.
    expectInstalledByThePackage(root() + "/linked-bin/kelvaro");
}

TEST_F(PackageCommandTest, AnotherKelvaroEarlierOnPathIsNotThePackages) {
    ASSERT_TRUE(QDir().mkpath(root() + "/earlier"));
    QFile other(root() + "/earlier/kelvaro");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(other.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // An executable kelvaro that is not the package's launcher comes earlier on PATH and shadows
    // it, so nothing counts as installed and Install is offered.
    setPath({brew.folder(), root() + "/earlier", packageBin()});
    showAndWaitForLookup();
    expectNotInstalled();
    // isVisibleTo checks the button against the pane's view, where the other tests check isHidden.
    EXPECT_TRUE(pane.installButton()->isVisibleTo(pane.view()));
}

TEST_F(PackageCommandTest, OurLinkComesFirstAndUninstallingItLeavesThePackagesCommand) {
    linkUtilityAt(installationPath());
    showAndWaitForLookup();
    expectInstalledAt(installationPath());
    EXPECT_TRUE(pane.installButton()->isVisibleTo(pane.view()));

    // Once our link is gone, the next lookup finds the package's command on PATH and reports it as
    // installed by the package.
    clickInstallButton(false);

    EXPECT_FALSE(QFileInfo(installationPath()).isSymLink());
    expectInstalledByThePackage(packageCommand());
}

TEST_F(ConsolePreferencesViewControllerTest, AFailedRemovalLooksAgainAndSaysWhy) {
    ASSERT_TRUE(QFile::link(utility(), installationPath()));
    showAndWaitForLookup();
    expectInstalledAt(installationPath());
    // Read-only bin makes removing the link fail, though only once root's file-override
    // capabilities are dropped below.
    ASSERT_TRUE(QFile::setPermissions(root() + "/bin", QFile::ReadOwner | QFile::ExeOwner));

    LogCapture log;
    {
        // Scoped so the capabilities come back before the assertions run.
        WithoutFileOverrides readOnlyFolderRefuses;
        clickInstallButton(true);
    }

    EXPECT_TRUE(QFileInfo(installationPath()).isSymLink());
    // Exactly one line is printed, and the location label shows that same line.
    ASSERT_EQ(log.standardOutput().size(), 1);
    const QString printed = log.standardOutput().constFirst();
    EXPECT_TRUE(printed.startsWith("failed to uninstall ") && printed.contains("Permission denied"))
        << printed.toStdString();
    // The failed removal starts a new lookup, which still finds the link and keeps the installed
    // state.
    EXPECT_EQ(pane.insalledLabel()->text(), "Shell utility installed");
    EXPECT_EQ(pane.installButton()->text(), "Uninstall");
    EXPECT_EQ(pane.locationLabel()->text(), printed);
}

} // namespace
