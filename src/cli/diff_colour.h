// diff_colour.h - a unified diff in the colours of a terminal: file
// headers bold, hunk headers cyan, removed lines red, added lines green.
#pragma once

#include <string>
#include <string_view>

namespace kelvra::cli {

// Appends diff to out with ANSI colours around each line but its LF; the
// bytes of the lines themselves are unchanged.
void appendColouredDiff(std::string_view diff, std::string& out);

}  // namespace kelvra::cli
