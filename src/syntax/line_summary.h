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

// A file's summary read a window of lines at a time, each of windowBytes
// or a little more and ending where a statement does, so that only one
// window's tokens are held; the first window holds the lines a skip-file
// marker may stand on. next() reads the next window into summary(), whose
// offsets count from begin() in text; false once text is read.
class SummaryWindows {
public:
    SummaryWindows(std::string_view text, bool modernComments, std::size_t windowBytes);

    bool next();
    [[nodiscard]] const FileSummary& summary() const { return summary_; }
    [[nodiscard]] std::size_t begin() const { return begin_; }

private:
    std::string_view text_;
    std::size_t windowBytes_;
    std::size_t dataEnd_;
    Lexer lexer_;
    SummaryCarry carry_;
    std::vector<Token> tokens_;
    FileSummary summary_;
    std::size_t begin_ = 0;
    std::size_t next_ = 0;  // where the next window starts
    bool done_ = false;
};

}  // namespace kelvra::syntax
