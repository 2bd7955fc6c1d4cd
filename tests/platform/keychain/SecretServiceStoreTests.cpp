#include "platform/keychain/SecretServiceStore.h"
#include "tests/platform/keychain/SecretTool.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("Kelvaro Slack Integration");
const QString kAccount = QStringLiteral("slack");

class SecretServiceStoreTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SecretTool::clear(kService, kAccount)); }
    void TearDown() override { SecretTool::clear(kService, kAccount); }

    // Starts a lookup, checks that it did not answer before returning, and waits for the answer.
    SecretLookup lookup(const QString& service, const QString& account) {
        std::optional<SecretLookup> answer;
        int calls = 0;
        m_store.findGenericPassword(service, account, [&](const SecretLookup& result) {
            answer = result;
            ++calls;
        });
        EXPECT_EQ(calls, 0) << "answered before returning";
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 15'000));
        EXPECT_EQ(calls, 1);
        return answer.value_or(SecretLookup{KeychainStatus::internalComponent, std::nullopt});
    }

    SecretServiceStore m_store;
};

} // namespace

TEST_F(SecretServiceStoreTest, ItemStoredWithSecretToolComesBackByteForByte) {
    const QByteArray secrets[] = {
        QByteArrayLiteral("xoxp-1234567890-abcdef"),
        QByteArrayLiteral("  spaced token\t"),
        QByteArrayLiteral("token with a line break\n"),
        QByteArray("t\xc3\xb8ken \xf0\x9f\x98\x80"),
        QByteArray("\xff\xfe not text"),
    };
    for (const QByteArray& secret : secrets) {
        SCOPED_TRACE(secret.toHex().toStdString());
        ASSERT_TRUE(SecretTool::store(kService, kAccount, secret));
        const SecretLookup result = lookup(kService, kAccount);
        EXPECT_EQ(result.status, KeychainStatus::success);
        ASSERT_TRUE(result.data);
        EXPECT_EQ(*result.data, secret);
    }
}

TEST_F(SecretServiceStoreTest, OnlyTheItemWithBothAttributesMatches) {
    ASSERT_TRUE(SecretTool::store(kService, QStringLiteral("someone-else"), "other account"));
    ASSERT_TRUE(SecretTool::store(QStringLiteral("Another Service"), kAccount, "other service"));
    SecretLookup result = lookup(kService, kAccount);
    EXPECT_EQ(result.status, KeychainStatus::itemNotFound);
    EXPECT_FALSE(result.data);

    ASSERT_TRUE(SecretTool::store(kService, kAccount, "the token"));
    result = lookup(kService, kAccount);
    EXPECT_EQ(result.status, KeychainStatus::success);
    EXPECT_EQ(result.data, QByteArray("the token"));
    SecretTool::clear(kService, QStringLiteral("someone-else"));
    SecretTool::clear(QStringLiteral("Another Service"), kAccount);
}

TEST_F(SecretServiceStoreTest, ADismissedUnlockPromptIsRefusedAccessNotAMissingItem) {
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "the token"));
    ASSERT_TRUE(SecretTool::lockLoginCollection());
    const SecretLookup locked = lookup(kService, kAccount);
    EXPECT_EQ(locked.status, KeychainStatus::authFailed);
    EXPECT_FALSE(locked.data);

    // A missing item in the locked keyring is still just missing.
    EXPECT_EQ(lookup(QStringLiteral("Another Service"), kAccount).status, KeychainStatus::itemNotFound);
}

TEST_F(SecretServiceStoreTest, LookupsStartedTogetherAllAnswer) {
    ASSERT_TRUE(SecretTool::store(kService, kAccount, "the token"));
    constexpr int kLookups = 5;
    QList<SecretLookup> answers;
    for (int i = 0; i < kLookups; ++i) {
        m_store.findGenericPassword(kService, kAccount, [&](const SecretLookup& result) { answers.append(result); });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == kLookups; }, 15'000));
    for (const SecretLookup& answer : std::as_const(answers)) {
        EXPECT_EQ(answer.status, KeychainStatus::success);
        EXPECT_EQ(answer.data, QByteArray("the token"));
    }
}
