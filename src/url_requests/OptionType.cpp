#include "url_requests/OptionType.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<OptionType, const char*>, 9> words{{
    {OptionType::name, "name"},
    {OptionType::nameShort, "n"},
    {OptionType::color, "color"},
    {OptionType::colorShort, "c"},
    {OptionType::emoji, "emoji"},
    {OptionType::emojiShort, "e"},
    {OptionType::save, "save"},
    {OptionType::noWeb, "noweb"},
    {OptionType::none, "none"},
}};

} // namespace

std::optional<OptionType> optionTypeFromRawValue(const QString& rawValue) {
    for (const auto& [option, word] : words) {
        if (rawValue == QLatin1String(word)) {
            return option;
        }
    }
    return std::nullopt;
}

QString rawValue(OptionType option) {
    for (const auto& [candidate, word] : words) {
        if (candidate == option) {
            return QString::fromLatin1(word);
        }
    }
    return {};
}
