#include "FakeSecretStore.h"
#include "KeychainHelper.h"
#include "Log.h"
#include "SecretTool.h"

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("Kelvaro Slack Integration");
const QString kAccount = QStringLiteral("slack");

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
        const std::optional<QString> read = KeychainHelper::shared().copySecurelyStoredToken();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->toUtf8(), token);
        EXPECT_TRUE(capture.standardOutput().isEmpty());
        EXPECT_TRUE(capture.systemLog().isEmpty());
    }
}

TEST_F(KeychainHelperTest, MissingItemThrowsDecodingAndPrintsNothing) {
    // An item for another account is not the program's item.
    ASSERT_TRUE(SecretTool::store(kService, QStringLiteral("someone-else"), "not ours"));
    LogCapture capture;
    try {
        KeychainHelper::shared().copySecurelyStoredToken();
        FAIL() << "expected a keychain error";
    } catch (const KeychainHelper::KeychainError& error) {
        EXPECT_EQ(error.code(), KeychainHelper::KeychainError::Code::decoding);
    }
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
        std::optional<QString> read = QStringLiteral("unset");
        EXPECT_NO_THROW(read = KeychainHelper::shared().copySecurelyStoredToken());
        EXPECT_FALSE(read);
        EXPECT_TRUE(capture.standardOutput().isEmpty());
    }
}

TEST_F(KeychainHelperTest, AReplacedTokenIsReadOnTheNextCall) {
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "first-token"));
    EXPECT_EQ(KeychainHelper::shared().copySecurelyStoredToken(), QStringLiteral("first-token"));
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "second-token"));
    EXPECT_EQ(KeychainHelper::shared().copySecurelyStoredToken(), QStringLiteral("second-token"));
    ASSERT_TRUE(SecretTool::clear(kService, kAccount));
    EXPECT_THROW(KeychainHelper::shared().copySecurelyStoredToken(), KeychainHelper::KeychainError);
}

TEST_F(KeychainHelperTest, AnyOtherKeychainStatusPrintsOneLineAndThrowsUnhandled) {
    // The real service cannot be made to refuse on demand: a fake store gives the refusal.
    FakeSecretStore refusing({KeychainStatus::authFailed, QByteArray("xoxp-must-not-appear")});
    KeychainHelper::setSharedStoreForTesting(&refusing);
    LogCapture capture;
    try {
        KeychainHelper::shared().copySecurelyStoredToken();
        FAIL() << "expected a keychain error";
    } catch (const KeychainHelper::KeychainError& error) {
        EXPECT_EQ(error.code(), KeychainHelper::KeychainError::Code::unhandledError);
        EXPECT_EQ(error.status(), KeychainStatus::authFailed);
    }
    EXPECT_EQ(capture.standardOutput(),
              QStringList{QStringLiteral("The operation couldn\u2019t be completed. (OSStatus error -25293.)")});
    EXPECT_EQ(refusing.lookups(), (QList<QPair<QString, QString>>{{kService, kAccount}}));
}
