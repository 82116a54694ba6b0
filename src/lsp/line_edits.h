// line_edits.h - the smallest set of whole-line replacements that turns a
// document's text into its formatted text, so an editor keeps its cursor,
// marks and undo history on every line that formatting leaves alone.
//
// Lines are cut after each LF, CR LF or CR alone, as the protocol counts
// them, the last one possibly without its line end. Each edit replaces one
// run of neighbouring changed lines. When both texts have the
// same number of lines (the formatter keeps every line as one line), line
// i of one is compared with line i of the other; otherwise the edit script
// comes from a line diff.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/positions.h"

namespace kelvra::lsp {

// Replaces the bytes [from, to) of the old text with text.
struct ByteEdit {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string text;
};

// The edits, only those of old lines first to last when these are given
// (a run of the line diff that reaches into them is taken whole). When
// both texts have the same number of lines, only the lines asked for are
// looked at. beforeLines and afterLines are the line starts of the texts.
std::vector<ByteEdit> lineEdits(std::string_view before, const LineStarts& beforeLines, std::string_view after,
                                const LineStarts& afterLines, std::size_t first = 0,
                                std::size_t last = static_cast<std::size_t>(-1));
// The same, finding the line starts.
std::vector<ByteEdit> lineEdits(std::string_view before, std::string_view after,
                                std::size_t first = 0,
                                std::size_t last = static_cast<std::size_t>(-1));

}  // namespace kelvra::lsp
