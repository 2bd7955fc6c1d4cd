// The Account pane's signed-out state, and the Devices pane over real simulated signs.
#include "platform/foundation/Paths.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignManager.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SignSimulatorProcess.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/preferences/AccountPreferencesViewController.h"
#include "view_controllers/preferences/DevicesPreferencesViewController.h"
#include "view_controllers/preferences/SignsArrayController.h"
#include "views/HeightConstraint.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QtTest/QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Upper bound for each wait on simulated signs appearing or going; each wait ends as soon as its
// condition holds.
constexpr int waitMs = 5000;

TEST(AccountPane, AlwaysShowsTheSignedOutStateAndItsButtonsChangeNothing) {
    UiTestEnvironment environment;
    AccountPreferencesViewController pane;
    pane.view()->show();

    // Gathers the visible account state into one tuple: the link button text, whether Sign Out is
    // hidden, the profile block's height constraint and its actual height, and which fields are
    // enabled.
    const auto state = [&] {
        return std::make_tuple(pane.linkButton()->text(), pane.signOutButton()->isHidden(),
                               pane.profileInfoHeight()->constant(), pane.profileInfoHeight()->view()->height(),
                               pane.firstNameTextField()->isEnabled(), pane.lastNameTextField()->isEnabled(),
                               pane.accountEmailField()->isEnabled());
    };
    EXPECT_EQ(state(), std::make_tuple(QString("Sign In or Sign Up"), true, 0, 0, false, false, true));

    // Fills the email field, then invokes every action the pane offers, including save and both
    // edit handlers with a null sender; the state tuple must come out as it was before.
    pane.accountEmailField()->setText("ada@example.org");
    QTest::mouseClick(pane.linkButton(), Qt::LeftButton);
    pane.save(nullptr);
    pane.firstNameEdited(nullptr);
    pane.lastNameEdited(nullptr);

    EXPECT_EQ(state(), std::make_tuple(QString("Sign In or Sign Up"), true, 0, 0, false, false, true));
    EXPECT_FALSE(QFile::exists(Paths::userDefaultsFile())) << "nothing is stored";
}

TEST(AccountPane, TabReachesOnlyTheControlsInSight) {
    UiTestEnvironment environment;
    AccountPreferencesViewController pane;
    pane.view()->show();
    // Key presses go to the focus widget, so the window is made active before focus is set and Tab
    // is sent.
    pane.view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.view()));
    pane.accountEmailField()->setFocus();
    QList<QWidget*> reached;
    // Six presses are more than the two reachable controls need, so any further control in the
    // focus chain would show up in the set.
    for (int press = 0; press < 6; ++press) {
        reached << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The email field and the sign-in button, in turn; never the hidden Sign Out nor the Save of the
    // collapsed profile block.
    EXPECT_EQ(QSet<QWidget*>(reached.begin(), reached.end()),
              (QSet<QWidget*>{pane.accountEmailField(), pane.linkButton()}));
}

struct VersionCase {
    const char* name;
    // Firmware versions are floats, so the comparison with the latest is tested in single
    // precision.
    float version;
    bool olderThanLatest;
};

TEST(DevicesPane, ComparesVersionsWithTheLatestInSinglePrecision) {
    const VersionCase cases[] = {
        {"older", 0.2F, true},
        {"latest", 0.3F, false},
        {"newer", 0.4F, false},
        {"justBelowLatest", std::nextafter(0.3F, 0.0F), true},
        {"notANumber", std::numeric_limits<float>::quiet_NaN(), false},
        {"infinity", std::numeric_limits<float>::infinity(), false},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(DevicesPreferencesViewController::isOlderThanLatest(c.version), c.olderThanLatest) << c.name;
    }
}

/// The shared manager with three simulated signs attached, firmware 0.2, 0.3 and 0.4 in that order.
class DevicesPaneTest : public ::testing::Test {
public:
    // Starts three simulators in version order, points the environment at their ports, scans, and
    // waits until the manager lists all three. A failed start or wait aborts the set-up.
    void SetUp() override {
        QStringList ports;
        for (const char* version : {"0.2", "0.3", "0.4"}) {
            auto simulator = std::make_unique<SignSimulatorProcess>();
            ASSERT_TRUE(simulator->start(version));
            ports.append(simulator->portPath());
            simulators.push_back(std::move(simulator));
        }
        environment.setSignPorts(ports);
        manager()->scanForSigns();
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager()->availableSigns().size() == 3; }, waitMs));
        // Replaces the pane's beep with a counter, so tests can see when Update refuses.
        pane.setBeep([this] { ++beeps; });
        pane.view()->show();
    }
    // Terminates every simulator and waits until the manager lists no signs, so the next test
    // starts with the shared manager empty.
    void TearDown() override {
        for (auto& simulator : simulators) {
            simulator->terminate();
        }
        waitForNoSigns(*manager());
    }
    static KLSignManager* manager() { return KLSignManager::sharedManager(); }
    // Matches by exact float equality with a simulator's firmware, or returns null if no listed
    // sign has it.
    KLSign* signWithVersion(float version) {
        for (KLSign* sign : manager()->availableSigns()) {
            if (sign->version() == version) {
                return sign;
            }
        }
        return nullptr;
    }
    void selectRow(int row) { pane.signsTableView()->selectRow(row); }
    QString cell(int row, int column) const {
        return pane.signsArrayController()->index(row, column).data().toString();
    }

    UiTestEnvironment environment;
    std::vector<std::unique_ptr<SignSimulatorProcess>> simulators;
    DevicesPreferencesViewController pane;
    int beeps = 0;
};

TEST_F(DevicesPaneTest, ListsEachSignWithItsPortAndFirmware) {
    ASSERT_EQ(pane.signsArrayController()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        // Rows follow the order the simulators were started in, so row n shows the port of
        // simulator n.
        EXPECT_EQ(cell(row, SignsArrayController::PortColumn), simulators.at(size_t(row))->portPath());
    }
    EXPECT_EQ(cell(0, SignsArrayController::VersionColumn), "0.2");
    EXPECT_EQ(cell(1, SignsArrayController::VersionColumn), "0.3");
    EXPECT_EQ(cell(2, SignsArrayController::VersionColumn), "0.4");
}

TEST_F(DevicesPaneTest, TheFirstSelectedSignDecidesAndUpdateBeepsOnlyWhenItCannot) {
    struct Step {
        const char* name;
        QList<int> rows;
        bool canUpdate;
    };
    // Only the first selected sign decides: 0.2 then 0.4 can update, 0.3 then 0.4 cannot, and an
    // empty selection cannot.
    const Step steps[] = {
        {"older", {0}, true},
        {"latest", {1}, false},
        {"newer", {2}, false},
        {"olderFirstOfTwo", {0, 2}, true},
        {"newerFirstOfTwo", {1, 2}, false},
        {"nothing", {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QList<KLSign*> signs;
        for (int row : step.rows) {
            signs.append(pane.signsArrayController()->arrangedObjects().at(row));
        }
        pane.signsArrayController()->setSelectedObjects(signs);
        EXPECT_EQ(pane.canUpdateSelectedSign(), step.canUpdate);
        EXPECT_EQ(pane.updateButton()->isEnabled(), step.canUpdate);

        const int beepsBefore = beeps;
        // Update is invoked with its button as sender. When no update is possible it beeps once,
        // and either way the result of canUpdateSelectedSign stays the same.
        pane.updateFirmware(pane.updateButton());
        EXPECT_EQ(beeps - beepsBefore, step.canUpdate ? 0 : 1);
        EXPECT_EQ(pane.canUpdateSelectedSign(), step.canUpdate) << "Update changes nothing";
    }
}

TEST_F(DevicesPaneTest, AClickOnARowSelectsIt) {
    QTableView* table = pane.signsTableView();
    // Clicks the centre of the first row's first cell in the viewport, as a user would, instead of
    // selecting through the model.
    const QRect firstRow = table->visualRect(pane.signsArrayController()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, firstRow.center());
    EXPECT_EQ(pane.signsArrayController()->selectedObjects(), QList<KLSign*>{signWithVersion(0.2F)});
    EXPECT_TRUE(pane.canUpdateSelectedSign());
    // With an updatable sign selected, pressing Update must not beep.
    QTest::mouseClick(pane.updateButton(), Qt::LeftButton);
    EXPECT_EQ(beeps, 0);
}

TEST_F(DevicesPaneTest, StaysFalseUntilTheSelectionFirstChanges) {
    // A fresh controller whose selection is already made is handed to the pane.
    // canUpdateSelectedSign stays false until that controller's selection changes afterwards.
    SignsArrayController controller(manager());
    controller.setSelectedObjects({signWithVersion(0.2F)});
    pane.setSignsArrayController(&controller);
    EXPECT_FALSE(pane.canUpdateSelectedSign()) << "a sign that can be updated is selected, but nothing changed";

    controller.setSelectedObjects({signWithVersion(0.4F)});
    EXPECT_FALSE(pane.canUpdateSelectedSign());
    // Going back to 0.2 is a change of selection, so the value is worked out again and becomes
    // true.
    controller.setSelectedObjects({signWithVersion(0.2F)});
    EXPECT_TRUE(pane.canUpdateSelectedSign());
}

TEST_F(DevicesPaneTest, ASelectedSignThatGoesLeavesTheSelection) {
    selectRow(0);
    ASSERT_TRUE(pane.canUpdateSelectedSign());
    KLSign* newer = signWithVersion(0.4F);

    // Ending the first simulator removes the 0.2 sign; the wait covers both the manager noticing
    // and the table dropping the row.
    ASSERT_TRUE(simulators.front()->terminate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.signsArrayController()->rowCount() == 2; }, waitMs));
    EXPECT_TRUE(pane.signsArrayController()->selectedObjects().isEmpty());
    EXPECT_FALSE(pane.canUpdateSelectedSign());

    // A selection of signs that stay is kept through a change of the list.
    pane.signsArrayController()->setSelectedObjects({newer});
    // Ending the 0.3 simulator while only 0.4 is selected must leave that selection as it was.
    ASSERT_TRUE(simulators.at(1)->terminate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.signsArrayController()->rowCount() == 1; }, waitMs));
    EXPECT_EQ(pane.signsArrayController()->selectedObjects(), QList<KLSign*>{newer});
}

} // namespace
