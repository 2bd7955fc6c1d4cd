#pragma once

#include <QMap>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// Slack's replies as records. JSON keys are the field names; a field that is missing or null in a
// reply is absent, a field of the wrong type makes the reply undecodable, other keys are ignored.
// Encoding writes the fields in declaration order, an optional field only when it is present.

struct SlackProfile {
    std::optional<QString> real_name;
    std::optional<QString> status_text;
    std::optional<QString> status_emoji;
};

/// The reply of "users.profile.set"; it decodes only when it carries a "profile" object.
struct SlackUpdateStatusResponse {
    std::optional<bool> ok;
    std::optional<QString> username;
    SlackProfile profile;
};

/// The reply of Slack's token exchange.
struct SlackOAuthSuccessResponse {
    std::optional<bool> ok;
    std::optional<QString> access_token;
    std::optional<QString> scope;
    std::optional<QMap<QString, QString>> user;
    std::optional<QMap<QString, QString>> team;
};

void from_json(const nlohmann::json& json, SlackProfile& record);
void from_json(const nlohmann::json& json, SlackUpdateStatusResponse& record);
void from_json(const nlohmann::json& json, SlackOAuthSuccessResponse& record);

void to_json(nlohmann::ordered_json& json, const SlackProfile& record);
void to_json(nlohmann::ordered_json& json, const SlackUpdateStatusResponse& record);
void to_json(nlohmann::ordered_json& json, const SlackOAuthSuccessResponse& record);
