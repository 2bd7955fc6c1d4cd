#include "SecretServiceStore.h"
#include "SecretTool.h"

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("Kelvaro Slack Integration");
const QString kAccount = QStringLiteral("slack");

class SecretServiceStoreTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SecretTool::clear(kService, kAccount)); }
    void TearDown() override { SecretTool::clear(kService, kAccount); }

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
        const SecretLookup lookup = m_store.findGenericPassword(kService, kAccount);
        EXPECT_EQ(lookup.status, KeychainStatus::success);
        ASSERT_TRUE(lookup.data);
        EXPECT_EQ(*lookup.data, secret);
    }
}

TEST_F(SecretServiceStoreTest, OnlyTheItemWithBothAttributesMatches) {
    ASSERT_TRUE(SecretTool::store(kService, QStringLiteral("someone-else"), "other account"));
    ASSERT_TRUE(SecretTool::store(QStringLiteral("Another Service"), kAccount, "other service"));
    SecretLookup lookup = m_store.findGenericPassword(kService, kAccount);
    EXPECT_EQ(lookup.status, KeychainStatus::itemNotFound);
    EXPECT_FALSE(lookup.data);

    ASSERT_TRUE(SecretTool::store(kService, kAccount, "the token"));
    lookup = m_store.findGenericPassword(kService, kAccount);
    EXPECT_EQ(lookup.status, KeychainStatus::success);
    EXPECT_EQ(lookup.data, QByteArray("the token"));
    SecretTool::clear(kService, QStringLiteral("someone-else"));
    SecretTool::clear(QStringLiteral("Another Service"), kAccount);
}
