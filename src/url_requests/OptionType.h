#pragma once

#include <QString>
#include <optional>

/// The option words of a kelvaro:// request (its query names) and of the command-line utility.
enum class OptionType {
    name,
    nameShort,
    color,
    colorShort,
    emoji,
    emojiShort,
    save,
    noWeb,
    none,
};

/// The case whose word is exactly `rawValue` (case-sensitive), or none.
std::optional<OptionType> optionTypeFromRawValue(const QString& rawValue);

/// The word of a case.
QString rawValue(OptionType option);
