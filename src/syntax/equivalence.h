// equivalence.h - whether a formatted text is the same program as the text
// it was made from.
//
// They are the same program when they hold the same tokens in the same
// order, each of the same kind, flags and bytes, and the same white space
// between tokens, but for the white space at the start and at the end of a
// line. Letter case is compared too: the caller gives the expected text
// with the case changes it allowed already made. The formatted text is
// lexed a line at a time, so the check needs no memory beyond one line's
// tokens; a line that starts in code, in the state the expected line started
// in, and holds the same bytes as that line but for the blanks and tabs at
// its two ends, is not lexed again: it gives the same tokens (see lexFile);
// nor is one that holds the same tokens with only the blanks between them
// changed where that cannot change their reading (see equivalence.cpp).
//
// With a mask of free gaps (syntax/spacing.h), the blanks before a token
// whose gap is free may differ too; every other gap, those of the regions
// whose blanks carry meaning among them, must hold the same bytes.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/spacing.h"

namespace kelvra::syntax {

class EquivalenceCheck {
public:
    // The 1-based line of expected where actual first differs, or 0 when
    // they are the same program. expectedStates are the states lexFile gave
    // with expectedTokens, or empty (then every line is lexed). freeGaps,
    // when given, marks the expected tokens whose blanks before may differ.
    std::size_t firstDifference(std::string_view expected, const std::vector<Token>& expectedTokens,
                                const std::vector<LexState>& expectedStates, std::string_view actual,
                                const LexOptions& options, const GapMask* freeGaps = nullptr);

    // The same check window by window, for a reader that keeps one window
    // of the expected text's tokens at a time: start, then each window in
    // order. A window of expected is whole lines (in the last one, the
    // tail too) with the tokens and states lexLines gave, offsets into it;
    // the window of actual is what those lines became, the same number of
    // line ends; freeGaps, when given, marks the window's tokens whose
    // blanks before may differ. Returns the 1-based line in the file of the
    // first difference, or 0.
    void start(const LexOptions& options);
    std::size_t window(std::string_view expected, const std::vector<Token>& expectedTokens,
                       const std::vector<LexState>& expectedStates, std::string_view actual,
                       const GapMask* freeGaps = nullptr);

private:
    Lexer lexer_;
    std::size_t line_ = 1;           // of the next window's first line
    std::vector<Token> lineTokens_;  // the tokens of one line of actual
};

// The 1-based line of input whose counterpart in output differs, or 0,
// among the lines formatting keeps: the lines of text blocks and of foreign
// code (byte for byte), and preprocessor lines with their continuations
// (but for the letter case of the directive word and the white space at
// their two ends). Where a statement starts in code (states: lexFile's for
// input), the line is read on its own, with any blanks, tabs and form feeds
// at its start and a byte-order mark at the file's as white space, by the
// words that open and close these regions; so a misreading by the lexer of
// what starts a line, which the token comparison cannot see as it is the
// same in both texts, is caught here. The letter case the caller allowed to
// change is compared as in input.
// fileStart: input begins the file (a byte-order mark may start it).
std::size_t firstChangedKeptLine(std::string_view input, std::string_view output,
                                 const std::vector<LexState>& states, bool fileStart = true);

}  // namespace kelvra::syntax
