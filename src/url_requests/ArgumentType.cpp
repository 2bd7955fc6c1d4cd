/*
 * Maps each ArgumentType case to its command word and back through one shared table, so parsing
 * and printing use the same spelling.
 */
#include "url_requests/ArgumentType.h"

#include "url_requests/WordTable.h"

namespace {

// Every case appears once, so rawValue always finds a word; "unknown" itself parses too.
constexpr WordTable<ArgumentType, 11> words{{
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
    return meaningOfWord(words, rawValue);
}

QString rawValue(ArgumentType argument) {
    return wordForMeaning(words, argument);
}
