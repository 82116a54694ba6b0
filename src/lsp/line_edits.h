// line_edits.h - the smallest set of whole-line replacements that turns a
// document's text into its formatted text, so an editor keeps its cursor,
// marks and undo history on every line that formatting leaves alone.
//
// Lines are cut after each LF, the last one possibly without it. Each edit
// replaces one run of neighbouring changed lines. When both texts have the
// same number of lines (the formatter keeps every line as one line), line
// i of one is compared with line i of the other; otherwise the edit script
// comes from a line diff.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::lsp {

// Replaces the bytes [from, to) of the old text with text.
struct ByteEdit {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string text;
};

std::vector<ByteEdit> lineEdits(std::string_view before, std::string_view after);

}  // namespace kelvra::lsp
