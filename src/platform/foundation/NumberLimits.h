#pragma once

#include <QString>
#include <locale.h>

/// 2^63 and 2^64 as doubles: the first values beyond the signed and unsigned 64-bit ranges. A double
/// is range-checked against these before it is converted to an integer.
inline constexpr double kTwoTo63 = 9223372036854775808.0;
inline constexpr double kTwoTo64 = 18446744073709551616.0;

/// The C locale, made once: stored numbers always read with "." and no grouping, whatever the
/// user's locale (for strtod_l and strtoll_l).
locale_t cLocale();

/// The shortest text that reads back as the same double ("0.1", "100" for 100.0, "nan", "inf"),
/// whatever the user's locale.
QString shortestNumberText(double value);
