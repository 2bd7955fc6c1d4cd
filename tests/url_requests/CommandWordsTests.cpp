/*
 * Checks in both directions the table between each ArgumentType and OptionType case and the exact
 * word a request URL uses for it. It also checks that any other spelling maps to no case at all,
 * including a change of case, surrounding spaces or the empty string.
 */
#include "url_requests/ArgumentType.h"
#include "url_requests/OptionType.h"

#include <gtest/gtest.h>

TEST(CommandWords, EveryWordMapsToItsCaseAndBack) {
    const std::pair<ArgumentType, QString> arguments[] = {
        {ArgumentType::preset, "preset"},   {ArgumentType::presetShort, "p"},    {ArgumentType::update, "update"},
        {ArgumentType::updateShort, "u"},   {ArgumentType::help, "help"},        {ArgumentType::helpShort, "h"},
        {ArgumentType::helpDash, "--help"}, {ArgumentType::helpDashShort, "-h"}, {ArgumentType::status, "status"},
        {ArgumentType::statusShort, "s"},   {ArgumentType::unknown, "unknown"},
    };
    for (const auto& [argument, word] : arguments) {
        // The streamed word names the failing row, and rawValue must give back the same text, so
        // each pair is a full round trip.
        EXPECT_EQ(argumentTypeFromRawValue(word), argument) << word.toStdString();
        EXPECT_EQ(rawValue(argument), word);
    }
    const std::pair<OptionType, QString> options[] = {
        {OptionType::name, "name"},    {OptionType::nameShort, "n"}, {OptionType::color, "color"},
        {OptionType::colorShort, "c"}, {OptionType::emoji, "emoji"}, {OptionType::emojiShort, "e"},
        {OptionType::save, "save"},    {OptionType::noWeb, "noweb"}, {OptionType::none, "none"},
    };
    for (const auto& [option, word] : options) {
        EXPECT_EQ(optionTypeFromRawValue(word), option) << word.toStdString();
        EXPECT_EQ(rawValue(option), word);
    }
}

TEST(CommandWords, OnlyTheExactWordMatches) {
    // Each text differs from a known word only by case, white space, a prefix, one dash or
    // emptiness, so any match would mean the lookup is not exact.
    for (const QString word : {"Preset", "PRESET", " preset", "preset ", "", "sharedPreset", "-help", "P"}) {
        EXPECT_FALSE(argumentTypeFromRawValue(word)) << word.toStdString();
    }
    for (const QString word : {"Name", "NAME", "noWeb", "colour", "", "N", "save "}) {
        EXPECT_FALSE(optionTypeFromRawValue(word)) << word.toStdString();
    }
}
