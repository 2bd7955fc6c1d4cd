#pragma once

#include <QLatin1String>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

/// A fixed table of words and what each stands for, as the command and option words are kept: read
/// both ways, the first entry that matches wins.
template <typename Meaning, std::size_t Size> using WordTable = std::array<std::pair<Meaning, const char*>, Size>;

/// What `text` stands for in the table; none for a word the table does not hold.
template <typename Meaning, std::size_t Size>
std::optional<Meaning> meaningOfWord(const WordTable<Meaning, Size>& table, const QString& text) {
    for (const auto& [meaning, word] : table) {
        if (text == QLatin1String(word)) {
            return meaning;
        }
    }
    return std::nullopt;
}

/// The word the table gives for `meaning`; empty when it gives none.
template <typename Meaning, std::size_t Size>
QString wordForMeaning(const WordTable<Meaning, Size>& table, Meaning meaning) {
    for (const auto& [candidate, word] : table) {
        if (candidate == meaning) {
            return QString::fromLatin1(word);
        }
    }
    return {};
}
