// word_plan.h - what classifying one word does to its line, worked out once.
//
// Classifying a word depends only on the word's text, the word sets and the
// options; what it does to the line is a fixed sequence of replacements
// ("every occurrence of this text becomes that text"), preceded, for a
// command word with a tab command, by the "prototype" test. A WordPlan holds
// that sequence; WordCache keeps the plans of short words, since programs
// use the same words over and over.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/str.h"

namespace kelvra {

struct WordPlan {
    static constexpr int kMaxSteps = 130;  // a 255-character word has at most 128 "(" pieces

    struct Step {
        std::uint16_t search;  // offset of the search text in bytes
        std::uint16_t repl;    // offset of the replacement, of the same length
        std::uint16_t length;
    };

    bool command = false;         // a command word: its tab command may become pending
    std::uint16_t tabCommand = 0;
    int steps = 0;
    int used = 0;
    Step step[kMaxSteps];
    char bytes[1024];

    void add(std::string_view search, std::string_view replacement);
};

// A plan to carry out: a WordPlan, or one kept in the cache.
struct PlanView {
    bool command;
    std::uint16_t tabCommand;
    int steps;
    const WordPlan::Step* step;
    const char* bytes;

    [[nodiscard]] std::string_view searchText(int i) const { return {bytes + step[i].search, step[i].length}; }
    [[nodiscard]] std::string_view replText(int i) const { return {bytes + step[i].repl, step[i].length}; }
};

inline PlanView viewOf(const WordPlan& plan)
{
    return {plan.command, plan.tabCommand, plan.steps, plan.step, plan.bytes};
}

class WordCache {
public:
    static constexpr std::size_t kMaxWord = 31;
    static constexpr int kMaxSteps = 4;
    static constexpr std::size_t kMaxBytes = 64;

    // The plan recorded for word, whose hashBytes is hash; false when there is none.
    bool find(std::string_view word, std::uint32_t hash, PlanView& plan) const;
    // Records the plan when it is small enough to keep.
    void store(std::string_view word, std::uint32_t hash, const WordPlan& plan);

private:
    static constexpr std::size_t kEntries = 2048;  // a power of two

    // An entry is read only when its length is set: the entries are left
    // as they come, so a short run touches only the pages of the words it
    // meets (the whole cache is a quarter of a megabyte).
    struct Entry {
        std::uint32_t hash;
        bool command;
        std::uint8_t steps;
        std::uint8_t used;
        std::uint16_t tabCommand;
        char word[kMaxWord];
        WordPlan::Step step[kMaxSteps];
        char bytes[kMaxBytes];
    };

    std::uint8_t lengths_[kEntries] = {};  // of each entry's word; 0: empty
    Entry entries_[kEntries];
};

}  // namespace kelvra
