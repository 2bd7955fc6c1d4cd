/*
 * Maps each OptionType case to its request word and back through one nine-entry table, so both
 * directions read the same pairs; lookups are case-sensitive and an unknown word gives none.
 */
#include "url_requests/OptionType.h"

#include "url_requests/WordTable.h"

namespace {

constexpr WordTable<OptionType, 9> words{{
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
    return meaningOfWord(words, rawValue);
}

QString rawValue(OptionType option) {
    return wordForMeaning(words, option);
}
