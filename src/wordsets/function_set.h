// function_set.h - the function names of the language, each stored with
// the "(" that marks a call.
#pragma once

#include <string_view>

#include "wordsets/command_set.h"
#include "wordsets/word_index.h"

namespace kelvra {

class FunctionSet {
public:
    FunctionSet() = default;
    explicit constexpr FunctionSet(AllBytesSet all) : entries_{}, index_(all) {}

    // Fills entry n with the text (name and "(", cut to 15 characters).
    constexpr void set(int n, std::string_view text)
    {
        entries_[n].assign(text);
        index_.add(entries_[n].view(), n);
    }
    // True when an entry that is not blank equals piece apart from trailing
    // spaces. Callers pass a lower-case name followed by "(".
    [[nodiscard]] bool contains(std::string_view piece) const;

    // The same entries, indexed alike.
    bool operator==(const FunctionSet&) const = default;

private:
    WordEntry entries_[kWordSetSize];
    WordIndex index_;
};

}  // namespace kelvra
