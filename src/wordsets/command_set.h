// command_set.h - the command words of the language and their tab commands.
#pragma once

#include <cstdint>
#include <string_view>

#include "wordsets/word_index.h"

namespace kelvra {

// How a command word moves the indentation (see the Indenter).
enum TabCommand : std::uint16_t {
    kTabNone = 0,
    kTabIndent = 1,
    kTabOutdent = 2,
    kTabOutdentIndent = 3,
    kTabExtra = 4,
};

inline constexpr int kWordSetSize = 400;
inline constexpr int kEntryLength = 15;

// One stored entry: at most 15 characters.
struct WordEntry {
    char text[kEntryLength];
    std::uint8_t length = 0;

    [[nodiscard]] constexpr std::string_view view() const { return {text, length}; }
    constexpr void assign(std::string_view s)
    {
        length = static_cast<std::uint8_t>(s.size() < kEntryLength ? s.size() : kEntryLength);
        for (std::size_t i = 0; i < length; ++i) text[i] = s[i];
    }
    bool operator==(const WordEntry& other) const { return view() == other.view(); }
};

struct CommandEntry {
    WordEntry word;
    std::uint16_t tabCommand = kTabNone;

    bool operator==(const CommandEntry&) const = default;
};

class CommandSet {
public:
    CommandSet() = default;
    explicit constexpr CommandSet(AllBytesSet all) : entries_{}, index_(all) {}

    // Fills entry n (0 to 399) with the word (cut to 15 characters) and its
    // tab command. Entries are filled once, in order, by the loader.
    constexpr void set(int n, std::string_view word, std::uint16_t tabCommand)
    {
        entries_[n].word.assign(word);
        entries_[n].tabCommand = tabCommand;
        index_.add(entries_[n].word.view(), n);
    }
    // The first entry that is not blank and equals word apart from trailing
    // spaces, or nullptr. Letter case counts: callers pass lower case.
    [[nodiscard]] const CommandEntry* find(std::string_view word) const;
    // The same for a word that holds no space, whose hashBytes is hash:
    // for callers that have read the word byte by byte already.
    [[nodiscard]] const CommandEntry* findWord(std::string_view word, std::uint32_t hash) const
    {
        int n = index_.findWord(word, hash);
        return n < 0 ? nullptr : &entries_[n];
    }

    // The same entries, indexed alike.
    bool operator==(const CommandSet&) const = default;

private:
    CommandEntry entries_[kWordSetSize];
    WordIndex index_;
};

}  // namespace kelvra
