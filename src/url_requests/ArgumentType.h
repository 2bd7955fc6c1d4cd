#pragma once

#include <QString>
#include <optional>

/// The command words of a kelvaro:// request (its host) and of the command-line utility.
enum class ArgumentType {
    preset,
    presetShort,
    update,
    updateShort,
    help,
    helpShort,
    helpDash,
    helpDashShort,
    status,
    statusShort,
    unknown,
};

/// The case whose word is exactly `rawValue` (case-sensitive), or none.
std::optional<ArgumentType> argumentTypeFromRawValue(const QString& rawValue);

/// The word of a case.
QString rawValue(ArgumentType argument);
