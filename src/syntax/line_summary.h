// line_summary.h - reading a file into the summary the layout engine works
// on: what each line is, and the first words of each statement.
//
// Lines end as the format mode reads them (CR with the LFs right after it,
// or LF alone); the data ends at the first Ctrl-Z. A ";" at the end of a
// line's code continues the statement on the next line; a ";" inside it
// starts another statement. Strings and comments are found with the shared
// reading of format/comment_scan.h.
//
// Whole-line comments: "*" or "&&" or the word NOTE at the start, and with
// the modern rules "//" and "/* */". Verbatim: the lines of a text block
// (TEXT ... ENDTEXT) and of foreign code (#pragma BEGINDUMP ... ENDDUMP).
//
// Markers, each a whole-line comment of its own ("//", "*" or "&&", then
// the words): "kelvra: off" and "kelvra: on" keep the lines from one to the
// other, both included, as read; "kelvra: skip-file" in the first
// kSkipFileLines lines keeps the whole file.
#pragma once

#include <string_view>

#include "syntax/layout.h"

namespace kelvra::syntax {

inline constexpr std::size_t kSkipFileLines = 10;

// The summary of text into out (replaced); out.text views text.
void summarize(std::string_view text, bool modernComments, FileSummary& out);

}  // namespace kelvra::syntax
