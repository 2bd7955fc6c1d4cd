#include "integrations/KeychainHelper.h"
#include "platform/foundation/Log.h"
#include "platform/keychain/FakeSecretStore.h"
#include "tests/platform/keychain/SecretTool.h"
#include "tests/support/EventLoopIdle.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("Kelvaro Slack Integration");
const QString kAccount = QStringLiteral("slack");

using Code = KeychainHelper::KeychainError::Code;

// Reads the token through the shared helper: checks that nothing is answered before the call
// returns, then waits for the one answer and for what it queued (a second answer would be there).
KeychainHelper::TokenResult readToken() {
    std::optional<KeychainHelper::TokenResult> answer;
    int calls = 0;
    KeychainHelper::shared().copySecurelyStoredToken([&](const KeychainHelper::TokenResult& result) {
        answer = result;
        ++calls;
    });
    EXPECT_EQ(calls, 0) << "answered before returning";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15'000));
    EXPECT_TRUE(waitUntilIdle());
    EXPECT_EQ(calls, 1);
    return answer.value_or(KeychainHelper::TokenResult{KeychainHelper::KeychainError::decoding(), std::nullopt});
}

// A store whose lookups wait until the test answers them, in any order it likes.
class HeldSecretStore final : public SecretStore {
public:
    void findGenericPassword(const QString&, const QString&, Completion done) override {
        m_waiting.append(std::move(done));
    }
    qsizetype waiting() const { return m_waiting.size(); }
    void answer(qsizetype index, const SecretLookup& lookup) { m_waiting[index](lookup); }

private:
    QList<Completion> m_waiting;
};

// Each test starts without the item, on the real Secret Service of the test session.
class KeychainHelperTest : public testing::Test {
protected:
    void SetUp() override {
        KeychainHelper::setSharedStoreForTesting(nullptr);
        ASSERT_TRUE(SecretTool::clear(kService, kAccount));
    }
    void TearDown() override {
        KeychainHelper::setSharedStoreForTesting(nullptr);
        SecretTool::clear(kService, kAccount);
    }
};

} // namespace

TEST_F(KeychainHelperTest, ReturnsTheStoredTokenUnchangedAndPrintsNothing) {
    const QByteArray tokens[] = {
        QByteArrayLiteral("xoxp-1234567890-0987654321-abcdefabcdef"),
        QByteArrayLiteral("  padded token \t"),
        QByteArrayLiteral("token\n"),
        QByteArray("t\xc3\xb8ken-\xf0\x9f\x94\x91"),
        QByteArray("\xef\xbb\xbfstarts-with-a-byte-order-mark"),
    };
    for (const QByteArray& token : tokens) {
        SCOPED_TRACE(token.toHex().toStdString());
        ASSERT_TRUE(SecretTool::store(kService, kAccount, token));
        LogCapture capture;
        const KeychainHelper::TokenResult read = readToken();
        EXPECT_FALSE(read.error);
        ASSERT_TRUE(read.token);
        EXPECT_EQ(read.token->toUtf8(), token);
        EXPECT_TRUE(capture.standardOutput().isEmpty());
        EXPECT_TRUE(capture.systemLog().isEmpty());
    }
}

TEST_F(KeychainHelperTest, MissingItemGivesDecodingAndPrintsNothing) {
    // An item for another account is not the program's item.
    ASSERT_TRUE(SecretTool::store(kService, QStringLiteral("someone-else"), "not ours"));
    LogCapture capture;
    const KeychainHelper::TokenResult read = readToken();
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->code(), Code::decoding);
    EXPECT_FALSE(read.token);
    EXPECT_TRUE(capture.standardOutput().isEmpty());
    EXPECT_TRUE(capture.systemLog().isEmpty());
    SecretTool::clear(kService, QStringLiteral("someone-else"));
}

TEST_F(KeychainHelperTest, BytesThatAreNotUtf8GiveNoTokenWithoutAnError) {
    const QByteArray notText[] = {
        QByteArray("\xff\xfe"),
        QByteArray("overlong \xc0\xaf"),
        QByteArray("surrogate \xed\xa0\x80"),
        QByteArray("cut short \xe2\x82"),
    };
    for (const QByteArray& bytes : notText) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        ASSERT_TRUE(SecretTool::store(kService, kAccount, bytes));
        LogCapture capture;
        const KeychainHelper::TokenResult read = readToken();
        EXPECT_FALSE(read.error);
        EXPECT_FALSE(read.token);
        EXPECT_TRUE(capture.standardOutput().isEmpty());
    }
}

TEST_F(KeychainHelperTest, AReplacedTokenIsReadOnTheNextCall) {
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "first-token"));
    EXPECT_EQ(readToken().token, QStringLiteral("first-token"));
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "second-token"));
    EXPECT_EQ(readToken().token, QStringLiteral("second-token"));
    ASSERT_TRUE(SecretTool::clear(kService, kAccount));
    EXPECT_TRUE(readToken().error);
}

TEST_F(KeychainHelperTest, ADismissedUnlockPromptIsRefusedAccessWithOneLine) {
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "xoxp-locked-away"));
    ASSERT_TRUE(SecretTool::lockLoginCollection());
    LogCapture capture;
    const KeychainHelper::TokenResult read = readToken();
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->code(), Code::unhandledError);
    EXPECT_EQ(read.error->status(), KeychainStatus::authFailed);
    EXPECT_FALSE(read.token);
    EXPECT_EQ(capture.standardOutput(),
              QStringList{QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error -25293.)")});
}

TEST_F(KeychainHelperTest, AnyOtherKeychainStatusPrintsOneLineAndGivesUnhandled) {
    // The real service cannot be made to give these on demand: a fake store gives them.
    const qint32 statuses[] = {KeychainStatus::interactionNotAllowed, KeychainStatus::internalComponent};
    for (const qint32 status : statuses) {
        SCOPED_TRACE(status);
        FakeSecretStore failing({status, QByteArray("xoxp-must-not-appear")});
        KeychainHelper::setSharedStoreForTesting(&failing);
        LogCapture capture;
        const KeychainHelper::TokenResult read = readToken();
        ASSERT_TRUE(read.error);
        EXPECT_EQ(read.error->code(), Code::unhandledError);
        EXPECT_EQ(read.error->status(), status);
        EXPECT_FALSE(read.token);
        EXPECT_EQ(
            capture.standardOutput(),
            QStringList{QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error %1.)").arg(status)});
        EXPECT_EQ(failing.lookups(), (QList<QPair<QString, QString>>{{kService, kAccount}}));
    }
}

TEST_F(KeychainHelperTest, ReadsAreAnsweredInTheOrderTheyWereMadeWhateverOrderTheStoreAnswersIn) {
    HeldSecretStore held;
    KeychainHelper::setSharedStoreForTesting(&held);
    QStringList answered;
    for (const QString& name : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}) {
        KeychainHelper::shared().copySecurelyStoredToken([&answered, name](const KeychainHelper::TokenResult& read) {
            answered.append(name + QLatin1Char(':') + read.token.value_or(QStringLiteral("error")));
        });
    }
    ASSERT_EQ(held.waiting(), 3);
    LogCapture capture;
    // The third comes back first and waits for the two before it.
    held.answer(2, {KeychainStatus::success, QByteArray("c")});
    EXPECT_TRUE(answered.isEmpty());
    // The first is a refusal: its line is printed when it is answered, before the second's answer.
    held.answer(0, {KeychainStatus::authFailed, std::nullopt});
    EXPECT_EQ(answered, QStringList{QStringLiteral("first:error")});
    EXPECT_EQ(capture.standardOutput().size(), 1);
    held.answer(1, {KeychainStatus::success, QByteArray("b")});
    EXPECT_EQ(answered,
              (QStringList{QStringLiteral("first:error"), QStringLiteral("second:b"), QStringLiteral("third:c")}));
}
