// The Integrations pane and the Slack sheet: what each control stores in the user defaults, the
// captions for the format, and Slack sign-in with the browser caught by a URL handler of the
// test's own, so that nothing really opens.
#include "model/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempEnvironment.h"
#include "view_controllers/preferences/IntegrationsPreferencesViewController.h"
#include "view_controllers/preferences/SlackIntegrationViewController.h"
#include "views/SegmentedControl.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

/// Receives the addresses the program asks the desktop to open.
class OpenedUrls final : public QObject {
    Q_OBJECT
public:
    // Each URL passed to QDesktopServices for the http and https schemes while the fixture's
    // handlers are set, in the order the calls came.
    QList<QUrl> urls;
public slots:
    // setUrlHandler names this slot by the string "open", so its name and its const QUrl&
    // parameter must stay as they are; Q_OBJECT and the moc include at the end of the file are
    // what make it callable that way.
    void open(const QUrl& url) { urls.append(url); }
};

namespace {

// The limit in milliseconds for QTest::qWaitFor when the test waits for the sheet to go, so a
// close that happens later in the event loop still passes.
constexpr int waitMs = 5000;

class IntegrationsPreferencesViewControllerTest : public ::testing::Test {
public:
    // The defaults are reset before Settings is initialized, so each test starts from an empty
    // store. Both schemes are redirected before any click, so pressing sign-in appends to
    // openedUrls and starts no browser.
    void SetUp() override {
        UserDefaults::standard().resetForTesting();
        Settings::shared().initialize();
        QDesktopServices::setUrlHandler("https", &openedUrls, "open");
        QDesktopServices::setUrlHandler("http", &openedUrls, "open");
    }
    // Removes both handlers, so no handler points at openedUrls once the fixture that owns it is
    // destroyed.
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("http");
    }
    // A nullopt result means the key is absent, which differs from an empty string being stored
    // under it.
    static std::optional<PlistValue> stored(const QString& key) { return UserDefaults::standard().objectForKey(key); }
    // Looks the button up by the object name "segment<index>Button" inside the format control; it
    // returns null when no child has that name, and the click that follows would then fail.
    QAbstractButton* segment(int index) {
        return pane.postFormatSegemntControl()->findChild<QAbstractButton*>(
            QStringLiteral("segment%1Button").arg(index));
    }
    /// The captions and the event-name row as shown.
    std::tuple<QString, QString, bool> captions() {
        // The third element is true only when neither the event-name field nor its label is
        // hidden. isHidden is used rather than isVisible, so the check also holds for a view that
        // is loaded but never shown, as in OpensWithWhatIsStored.
        return {pane.hookLabel()->text(), pane.usernameLabel()->text(),
                !pane.eventNameField()->isHidden() && !pane.eventNameLabel()->isHidden()};
    }

    // Members are built in declaration order and destroyed in reverse. The pane is therefore
    // created after the environment and the URL catcher exist, and it is destroyed before they
    // are.
    TempEnvironment environment;
    OpenedUrls openedUrls;
    IntegrationsPreferencesViewController pane;
};

// The expected result of captions() for format 0, the message form, where the event-name row is
// hidden; the next line gives format 1, the IFTTT form.
const std::tuple<QString, QString, bool> messageCaptions{"Webhook URL:", "Display Username:", false};
const std::tuple<QString, QString, bool> iftttCaptions{"IFTTT Key:", "Value 1:", true};

TEST_F(IntegrationsPreferencesViewControllerTest, ChoosingAFormatStoresItAndSetsTheCaptions) {
    pane.view()->show();
    // With an empty store, segment 0 is selected at load. The expectations after it are
    // meaningless if this assertion fails, so it stops the test.
    ASSERT_EQ(pane.postFormatSegemntControl()->selectedSegment(), 0) << "nothing stored: the message form";
    EXPECT_EQ(captions(), messageCaptions);

    QTest::mouseClick(segment(1), Qt::LeftButton);
    EXPECT_EQ(stored("HookFormatKey"), PlistValue::integer(1));
    EXPECT_EQ(captions(), iftttCaptions);

    QTest::mouseClick(segment(0), Qt::LeftButton);
    EXPECT_EQ(stored("HookFormatKey"), PlistValue::integer(0));
    EXPECT_EQ(captions(), messageCaptions);

    // No segment selected: nothing is stored and the captions stay as they were.
    QTest::mouseClick(segment(1), Qt::LeftButton);
    // A selection of -1 is set directly, then segmentSwitch is called with the control as sender,
    // as a click would call it. The stored 1 from the click before must survive.
    pane.postFormatSegemntControl()->setSelectedSegment(-1);
    pane.segmentSwitch(pane.postFormatSegemntControl());
    EXPECT_EQ(stored("HookFormatKey"), PlistValue::integer(1));
    EXPECT_EQ(captions(), iftttCaptions);
}

// One row of the parameterized field test: a label for test names, accessors that pick a field and
// its message label from the pane, and the defaults key the field writes.
struct FieldCase {
    const char* name;
    std::function<QLineEdit*(IntegrationsPreferencesViewController&)> field;
    std::function<QLabel*(IntegrationsPreferencesViewController&)> message;
    const char* key;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes in failure messages.
void PrintTo(const FieldCase& c, std::ostream* out) {
    *out << c.name;
}

class FieldTest : public IntegrationsPreferencesViewControllerTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldTest, StoresTheTextUnalteredEmptyIncluded) {
    pane.view()->show();
    // The event-name field is hidden in the message form, so the IFTTT form is chosen first to
    // make all three fields usable.
    QTest::mouseClick(segment(1), Qt::LeftButton); // the event-name row shows in the IFTTT form
    QLineEdit* field = GetParam().field(pane);
    const QString key = QString::fromLatin1(GetParam().key);

    // Leading and trailing spaces, URL punctuation and a multi-byte UTF-8 sequence. Return must
    // store exactly this text, with no trimming and no re-encoding.
    const QString text = QString::fromUtf8("  https://hooks.example.org/x?a=b&c=\xF0\x9F\x93\x86  ");
    field->setFocus();
    field->setText(text);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(stored(key), PlistValue(text));

    field->clear();
    QTest::keyClick(field, Qt::Key_Return);
    // After clear() and Return, the stored value is an empty string. An absent key would come back
    // as nullopt and fail this comparison.
    EXPECT_EQ(stored(key), PlistValue(QString())) << "an empty text is stored, the key stays";
}

TEST_P(FieldTest, TextTheSettingsFileCannotHoldIsRefusedBesideTheFieldAndLaterChangesAreSaved) {
    pane.view()->show();
    QTest::mouseClick(segment(1), Qt::LeftButton);
    QLineEdit* field = GetParam().field(pane);
    QLabel* message = GetParam().message(pane);
    const QString key = QString::fromLatin1(GetParam().key);
    field->setFocus();
    // A valid first value is stored so the refusal below can be seen to leave it in place.
    field->setText("before");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(message->isHidden());

    // A form feed, pasted in with the rest of a line copied from elsewhere.
    field->setText(QString("https://hooks.example.org/a") + QChar(0x0C) + "b");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(stored(key), PlistValue(QString("before"))) << "nothing is stored";
    EXPECT_TRUE(message->isVisible());
    // The message names the refused character by its code point, here U+000C for the form feed.
    EXPECT_TRUE(message->text().contains("U+000C")) << message->text().toStdString();
    // The field's accessible description carries the same message, so a screen reader on the
    // focused field hears why the text was refused.
    EXPECT_EQ(field->accessibleDescription(), message->text());
    EXPECT_EQ(field->text(), QString("https://hooks.example.org/a") + QChar(0x0C) + "b") << "kept to be mended";

    // Other settings are still saved to the file, and so is the mended text.
    QTest::mouseClick(segment(0), Qt::LeftButton);
    QTest::mouseClick(segment(1), Qt::LeftButton);
    field->setText("after");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(message->isHidden());
    EXPECT_TRUE(field->accessibleDescription().isEmpty());
    // After this reset, the two checks below pass only if both values reached the settings file,
    // as the message on the next line states.
    UserDefaults::standard().resetForTesting();
    EXPECT_EQ(stored(key), PlistValue(QString("after"))) << "read back from the file";
    EXPECT_EQ(stored("HookFormatKey"), PlistValue::integer(1));
}

// The name generator turns FieldCase::name into the test name, so each name must be unique and
// usable as a gtest identifier.
INSTANTIATE_TEST_SUITE_P(
    IntegrationsPane, FieldTest,
    ::testing::Values(FieldCase{"webhook", [](auto& p) { return p.webhookField(); },
                                [](auto& p) { return p.webhookMessageLabel(); }, "HookURLKey"},
                      FieldCase{"username", [](auto& p) { return p.slackUsernameField(); },
                                [](auto& p) { return p.slackUsernameMessageLabel(); }, "SlackUsernameKey"},
                      FieldCase{"eventName", [](auto& p) { return p.eventNameField(); },
                                [](auto& p) { return p.eventNameMessageLabel(); }, "HookEventNameKey"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntegrationsPreferencesViewControllerTest, SwitchingTheFormatKeepsTheAddressAndTheName) {
    pane.view()->show();
    pane.webhookField()->setText("https://hooks.example.org/kelvaro");
    // Each field commits on Return, so both values are stored before the format switches.
    QTest::keyClick(pane.webhookField(), Qt::Key_Return);
    pane.slackUsernameField()->setText("Ada Lovelace");
    QTest::keyClick(pane.slackUsernameField(), Qt::Key_Return);

    QTest::mouseClick(segment(1), Qt::LeftButton);
    QTest::mouseClick(segment(0), Qt::LeftButton);

    EXPECT_EQ(stored("HookURLKey"), PlistValue(QString("https://hooks.example.org/kelvaro")));
    EXPECT_EQ(stored("SlackUsernameKey"), PlistValue(QString("Ada Lovelace")));
    EXPECT_EQ(pane.webhookField()->text(), "https://hooks.example.org/kelvaro");
    EXPECT_EQ(pane.slackUsernameField()->text(), "Ada Lovelace");
}

TEST_F(IntegrationsPreferencesViewControllerTest, OpensWithWhatIsStored) {
    UserDefaults& defaults = UserDefaults::standard();
    // setString takes the value first and the key second. All four keys are written before the
    // view loads, so loading has to read them.
    defaults.setString("my-ifttt-key", "HookURLKey");
    defaults.setString("Grace", "SlackUsernameKey");
    defaults.setInteger(1, "HookFormatKey");
    defaults.setString("Kelvaro lit", "HookEventNameKey");

    pane.loadViewIfNeeded();

    EXPECT_EQ(pane.webhookField()->text(), "my-ifttt-key");
    EXPECT_EQ(pane.slackUsernameField()->text(), "Grace");
    EXPECT_EQ(pane.postFormatSegemntControl()->selectedSegment(), 1);
    EXPECT_EQ(pane.eventNameField()->text(), "Kelvaro lit");
    EXPECT_EQ(captions(), iftttCaptions);
    // The check that nothing was stored relies on the value matching what was already set, while
    // loading shows the IFTTT captions.
    EXPECT_EQ(stored("HookFormatKey"), PlistValue::integer(1)) << "loading stores nothing";
}

TEST_F(IntegrationsPreferencesViewControllerTest, SignInOpensSlacksAuthorizePageThenTheSheetWhoseDoneClosesIt) {
    // Points the sign-in at a test host through the environment, so the host and path of the
    // opened URL can be checked exactly.
    environment.set("KELVARO_SLACK_AUTHORIZE_URL", "https://slack.example.org/oauth/authorize");
    pane.view()->show();

    // The click goes through the https handler set in SetUp, so the URL lands in openedUrls
    // instead of a browser.
    QTest::mouseClick(pane.slackSignInButton(), Qt::LeftButton);

    ASSERT_EQ(openedUrls.urls.size(), 1);
    const QUrl opened = openedUrls.urls.constFirst();
    EXPECT_EQ(opened.host(), "slack.example.org");
    EXPECT_EQ(opened.path(), "/oauth/authorize");
    QStringList names;
    for (const auto& item : QUrlQuery(opened).queryItems()) {
        names.append(item.first);
    }
    // The query item names are compared as an ordered list, so both their order and their count of
    // three are part of what is checked.
    EXPECT_EQ(names, (QStringList{"scope", "client_id", "redirect_uri"}));

    SlackIntegrationViewController* sheet = pane.slackSheet();
    ASSERT_NE(sheet, nullptr);
    QWidget* sheetWindow = sheet->view()->window();
    // The sheet has a top-level window of its own, separate from the pane's window.
    ASSERT_NE(sheetWindow, pane.view()->window());
    EXPECT_TRUE(sheetWindow->isVisible());
    EXPECT_TRUE(sheet->view()->findChild<QLabel*>("commandLabel")->text().startsWith("secret-tool store "));

    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    // Polls the event loop until slackSheet() returns null, up to waitMs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane.slackSheet() == nullptr; }, waitMs));
    EXPECT_TRUE(pane.view()->isVisible()) << "only the sheet goes";
}

TEST_F(IntegrationsPreferencesViewControllerTest, APaneThatGoesWhileItsSheetIsShownTakesTheSheetAlong) {
    environment.set("KELVARO_SLACK_AUTHORIZE_URL", "https://slack.example.org/oauth/authorize");
    // The pane sits in a window that stays, as in the preferences window.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Held in a unique_ptr so the pane can be destroyed at a chosen moment, while the outer window
    // it was placed in stays alive.
    auto placed = std::make_unique<IntegrationsPreferencesViewController>();
    layout->addWidget(placed->view());
    window.show();
    QTest::mouseClick(placed->slackSignInButton(), Qt::LeftButton);
    // QPointer becomes null when its object is destroyed, which is how the checks after reset()
    // see that the sheet and its window went with the pane.
    QPointer<SlackIntegrationViewController> sheet = placed->slackSheet();
    ASSERT_FALSE(sheet.isNull());
    QPointer<QWidget> sheetWindow = sheet->view()->window();
    ASSERT_TRUE(sheetWindow->isVisible());

    // Destroys the pane while its sheet is still shown.
    placed.reset();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(sheetWindow.isNull()) << "no sheet is left over the window";
    EXPECT_TRUE(window.isVisible());
}

TEST(SlackSheet, DoneClosesTheWindowItIsTheContentOf) {
    // A sheet used alone, whose view is its own window, unlike the sheet the pane opens.
    SlackIntegrationViewController sheet;
    sheet.view()->show();
    ASSERT_TRUE(sheet.view()->isVisible());
    QTest::mouseClick(sheet.doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet.view()->isVisible());
}

} // namespace

#include "IntegrationsPreferencesViewControllerTests.moc"
