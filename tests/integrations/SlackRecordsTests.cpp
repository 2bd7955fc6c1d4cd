/*
 * Tests the nlohmann::json conversions of the Slack reply records. It covers decoding of the
 * status reply, encoding that keeps the records' field order and leaves out absent optionals, and
 * decoding of the token exchange reply. decodeStatus turns any json exception, from parsing or
 * from conversion, into nullopt, so each case is checked with a single truth test.
 */
#include "integrations/SlackRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

std::optional<SlackUpdateStatusResponse> decodeStatus(const std::string& text) {
    try {
        return nlohmann::json::parse(text).get<SlackUpdateStatusResponse>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

TEST(SlackRecords, StatusReplyDecodesMissingAndNullAsAbsentAndRejectsWrongTypes) {
    auto full = decodeStatus(R"({"ok": true, "username": "ada", "extra": [1, 2],
        "profile": {"real_name": "Ada L", "status_text": "Busy", "status_emoji": ":x:", "phone": ""}})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->ok, true);
    EXPECT_EQ(full->username, QStringLiteral("ada"));
    EXPECT_EQ(full->profile.real_name, QStringLiteral("Ada L"));
    EXPECT_EQ(full->profile.status_text, QStringLiteral("Busy"));
    EXPECT_EQ(full->profile.status_emoji, QStringLiteral(":x:"));

    // An explicit null decodes the same as a missing key, for ok, username and the profile's
    // fields alike.
    auto sparse = decodeStatus(R"({"ok": null, "profile": {"status_text": null}})");
    ASSERT_TRUE(sparse);
    EXPECT_FALSE(sparse->ok);
    EXPECT_FALSE(sparse->username);
    EXPECT_FALSE(sparse->profile.status_text);

    // Rejected: profile missing, null or an array; ok as a string or as 1 (no conversion to bool);
    // a numeric username or status_text; and an array at the top level instead of an object.
    const char* undecodable[] = {
        R"({"ok": true})",
        R"({"ok": true, "profile": null})",
        R"({"ok": true, "profile": []})",
        R"({"ok": "yes", "profile": {}})",
        R"({"ok": 1, "profile": {}})",
        R"({"username": 7, "profile": {}})",
        R"({"profile": {"status_text": 5}})",
        R"([{"profile": {}}])",
    };
    for (const char* text : undecodable) {
        EXPECT_FALSE(decodeStatus(text)) << text;
    }
}

TEST(SlackRecords, EncodingKeepsFieldOrderAndLeavesOutAbsentFields) {
    SlackUpdateStatusResponse response;
    response.ok = false;
    response.profile.status_emoji = QStringLiteral(":x:");
    response.profile.real_name = QStringLiteral("Ada");
    // ordered_json keeps the order in which the conversion writes keys. So ok comes before
    // profile, and real_name before status_emoji, whatever order the test assigned them in. Unset
    // optionals produce no key at all.
    EXPECT_EQ(nlohmann::ordered_json(response).dump(),
              R"({"ok":false,"profile":{"real_name":"Ada","status_emoji":":x:"}})");

    SlackOAuthSuccessResponse oauth;
    oauth.team = QMap<QString, QString>{{QStringLiteral("id"), QStringLiteral("T1")}};
    oauth.ok = true;
    oauth.scope = QStringLiteral("identity.basic");
    // team was assigned first but is written last, after ok and scope.
    EXPECT_EQ(nlohmann::ordered_json(oauth).dump(), R"({"ok":true,"scope":"identity.basic","team":{"id":"T1"}})");
}

TEST(SlackRecords, TokenExchangeReplyDecodesTextDictionaries) {
    const auto reply = nlohmann::json::parse(R"({"ok": true, "access_token": "xoxp-1", "scope": "identity.basic",
        "user": {"name": "Ada", "id": "U1"}, "team": {"id": "T1"}})")
                           .get<SlackOAuthSuccessResponse>();
    EXPECT_EQ(reply.access_token, QStringLiteral("xoxp-1"));
    ASSERT_TRUE(reply.user);
    EXPECT_EQ(reply.user->value(QStringLiteral("name")), QStringLiteral("Ada"));
    EXPECT_EQ(reply.team->value(QStringLiteral("id")), QStringLiteral("T1"));
    // One non-text value in the user dictionary makes the whole decode throw rather than skip that
    // entry.
    EXPECT_THROW(nlohmann::json::parse(R"({"user": {"id": 1}})").get<SlackOAuthSuccessResponse>(),
                 nlohmann::json::exception);
}
