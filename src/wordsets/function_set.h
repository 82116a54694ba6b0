// function_set.h - the function names of the language, each stored with
// the "(" that marks a call.
#pragma once

#include <string_view>

#include "wordsets/command_set.h"
#include "wordsets/word_index.h"

namespace kelvra {

class FunctionSet {
public:
    // Fills entry n with the text (name and "(", cut to 15 characters).
    void set(int n, std::string_view text);
    // True when an entry that is not blank equals piece apart from trailing
    // spaces. Callers pass a lower-case name followed by "(".
    [[nodiscard]] bool contains(std::string_view piece) const;

private:
    WordEntry entries_[kWordSetSize];
    WordIndex index_;
};

}  // namespace kelvra
