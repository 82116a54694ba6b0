// spacing_oracle.h - an independent judge of a change of spacing: whether
// a formatted TALIM program is the program it was made from when only the
// blanks inside lines (and the indentation) may have changed.
//
// Written from the documented rules in its own plain code, sharing nothing
// with the formatter: its own reading of lines, statements and tokens. The
// two texts must hold the same lines with the same line ends, the same
// tokens on each line byte for byte, and the same blanks in every gap that
// carries meaning: every gap of a preprocessor line, of a statement that
// makes text of its clauses (USE, INDEX, SET, ...), runs a command line
// ("!"), holds GET or a word a rule of the preprocessor starts with, and
// every gap next to a comment, a macro or a ";". Lines inside block
// comments and verbatim regions must be byte for byte the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::test {

struct SpacingVerdict {
    std::size_t line = 0;  // the first 1-based line at fault, 0 when the same program
    std::string why;
};

// ruleHeads: the first words of the rules of the headers the program
// includes, in lower case; headerMissing: one of them was not found (then a
// statement led by a word in capitals keeps its blanks).
SpacingVerdict judgeSpacing(std::string_view before, std::string_view after,
                            const std::vector<std::string>& ruleHeads = {}, bool headerMissing = false);

}  // namespace kelvra::test
