// line_summary.h - reading a file into the summary the layout engine works
// on: what each line is, and the first words of each statement.
//
// The lexer (syntax/lexer.h) reads the file line by line; this turns each
// line's tokens into its kind and its statements' heads. A line of one
// comment token is a whole-line comment; one that starts inside a block
// comment, or is verbatim (a text block, foreign code), is kept as read; a
// line whose first code does not start a statement continues one.
//
// Markers, each a whole-line comment of its own ("//", "*" or "&&", then
// the words): "kelvra: off" and "kelvra: on" keep the lines from one to the
// other, both included, as read; "kelvra: skip-file" in the first
// kSkipFileLines lines keeps the whole file.
#pragma once

#include <string_view>

#include <vector>

#include "syntax/layout.h"
#include "syntax/lexer.h"

namespace kelvra::syntax {

inline constexpr std::size_t kSkipFileLines = 10;

// The summary of text into out (replaced), from the tokens the lexer made
// of it (syntax::lexFile); out.text views text.
void summarizeTokens(std::string_view text, const std::vector<Token>& tokens, FileSummary& out);

// What the reading of a file carries from one window of its lines to the
// next: where the window starts, and whether the markers have turned the
// formatter off.
struct SummaryCarry {
    std::size_t firstLine = 0;  // 0-based, of the next window
    bool off = false;
};

// The summary of one window of a file: text holds its whole lines (and,
// in the last window, the tail), tokens the lexer's tokens of them with
// offsets into text (syntax::lexLines). out.firstLine is carry.firstLine,
// which moves on past the window's lines; the first window is read as a
// file's start (a byte-order mark, the skip-file marker).
void summarizeWindow(std::string_view text, const std::vector<Token>& tokens, SummaryCarry& carry,
                     FileSummary& out);
// The same, lexing text first.
void summarize(std::string_view text, bool modernComments, FileSummary& out);

}  // namespace kelvra::syntax
