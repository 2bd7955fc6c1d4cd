#include "url_requests/ArgumentType.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<ArgumentType, const char*>, 11> words{{
    {ArgumentType::preset, "preset"},
    {ArgumentType::presetShort, "p"},
    {ArgumentType::update, "update"},
    {ArgumentType::updateShort, "u"},
    {ArgumentType::help, "help"},
    {ArgumentType::helpShort, "h"},
    {ArgumentType::helpDash, "--help"},
    {ArgumentType::helpDashShort, "-h"},
    {ArgumentType::status, "status"},
    {ArgumentType::statusShort, "s"},
    {ArgumentType::unknown, "unknown"},
}};

} // namespace

std::optional<ArgumentType> argumentTypeFromRawValue(const QString& rawValue) {
    for (const auto& [argument, word] : words) {
        if (rawValue == QLatin1String(word)) {
            return argument;
        }
    }
    return std::nullopt;
}

QString rawValue(ArgumentType argument) {
    for (const auto& [candidate, word] : words) {
        if (candidate == argument) {
            return QString::fromLatin1(word);
        }
    }
    return {};
}
