/*
 * Decodes and encodes the Slack reply records with nlohmann::json through the from_json and
 * to_json functions that the library finds by argument-dependent lookup. Decoding first requires
 * an object, then reads each key through presentValue. A missing or null key leaves the field
 * empty, while a value of the wrong type throws a type error from get_ref. Encoding builds an
 * ordered_json object and adds each optional field only when it is set, so keys come out in the
 * order they are put here.
 */
#include "integrations/SlackRecords.h"

#include <nlohmann/json.hpp>
#include <string>

namespace {

// Throws a JSON type error when `json` is not an object.
const nlohmann::json::object_t& objectOf(const nlohmann::json& json) {
    // get_ref does not convert, so a null, an array or any other non-object value throws a type
    // error here.
    return json.get_ref<const nlohmann::json::object_t&>();
}

// Null counts as missing, so {"real_name": null} and {} both decode to an empty field. The
// returned pointer is only good while `object` lives.
const nlohmann::json* presentValue(const nlohmann::json::object_t& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->second.is_null()) {
        return nullptr;
    }
    return &it->second;
}

std::optional<QString> optionalText(const nlohmann::json::object_t& object, const char* key) {
    const nlohmann::json* value = presentValue(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // A number or boolean under a text key throws instead of being turned into text.
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<bool> optionalBool(const nlohmann::json::object_t& object, const char* key) {
    const nlohmann::json* value = presentValue(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Only a JSON boolean is accepted: 1 or "true" throws.
    return value->get_ref<const bool&>();
}

std::optional<QMap<QString, QString>> optionalTextMap(const nlohmann::json::object_t& object, const char* key) {
    const nlohmann::json* value = presentValue(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    QMap<QString, QString> map;
    // Every member must be a string: {"id": "U1"} gives one entry, while {"id": 5} throws. QMap
    // keeps its keys sorted, so the member order of the reply is not kept.
    for (const auto& [name, text] : objectOf(*value)) {
        map.insert(QString::fromStdString(name), QString::fromStdString(text.get_ref<const std::string&>()));
    }
    return map;
}

// Used for the bool fields. For QString and QMap the non-template overloads below win, because a
// non-template function beats a template of the same signature.
template <typename Value>
void putIfPresent(nlohmann::ordered_json& json, const char* key, const std::optional<Value>& value) {
    if (value) {
        json[key] = *value;
    }
}

void putIfPresent(nlohmann::ordered_json& json, const char* key, const std::optional<QString>& value) {
    if (value) {
        json[key] = value->toStdString();
    }
}

// QMap iterates in key order, so {"name": …, "id": …} is written back with "id" first.
void putIfPresent(nlohmann::ordered_json& json, const char* key, const std::optional<QMap<QString, QString>>& value) {
    if (value) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        for (auto it = value->cbegin(); it != value->cend(); ++it) {
            object[it.key().toStdString()] = it.value().toStdString();
        }
        json[key] = std::move(object);
    }
}

} // namespace

void from_json(const nlohmann::json& json, SlackProfile& record) {
    const auto& object = objectOf(json);
    record.real_name = optionalText(object, "real_name");
    record.status_text = optionalText(object, "status_text");
    record.status_emoji = optionalText(object, "status_emoji");
}

void from_json(const nlohmann::json& json, SlackUpdateStatusResponse& record) {
    const auto& object = objectOf(json);
    record.ok = optionalBool(object, "ok");
    record.username = optionalText(object, "username");
    // Required: a missing "profile" throws out_of_range.
    record.profile = json.at("profile").get<SlackProfile>();
}

// A missing or null "user" leaves the map absent, while {} gives a present but empty map.
void from_json(const nlohmann::json& json, SlackOAuthSuccessResponse& record) {
    const auto& object = objectOf(json);
    record.ok = optionalBool(object, "ok");
    record.access_token = optionalText(object, "access_token");
    record.scope = optionalText(object, "scope");
    record.user = optionalTextMap(object, "user");
    record.team = optionalTextMap(object, "team");
}

void to_json(nlohmann::ordered_json& json, const SlackProfile& record) {
    json = nlohmann::ordered_json::object();
    putIfPresent(json, "real_name", record.real_name);
    putIfPresent(json, "status_text", record.status_text);
    putIfPresent(json, "status_emoji", record.status_emoji);
}

void to_json(nlohmann::ordered_json& json, const SlackUpdateStatusResponse& record) {
    json = nlohmann::ordered_json::object();
    putIfPresent(json, "ok", record.ok);
    putIfPresent(json, "username", record.username);
    // The profile is written even when all its fields are absent, as {}, which decoding then
    // requires.
    json["profile"] = record.profile;
}

void to_json(nlohmann::ordered_json& json, const SlackOAuthSuccessResponse& record) {
    json = nlohmann::ordered_json::object();
    putIfPresent(json, "ok", record.ok);
    putIfPresent(json, "access_token", record.access_token);
    putIfPresent(json, "scope", record.scope);
    putIfPresent(json, "user", record.user);
    putIfPresent(json, "team", record.team);
}
