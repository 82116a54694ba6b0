// diff_colour.h - a unified diff in the colours of a terminal: file
// headers bold, hunk headers cyan, removed lines red, added lines green.
#pragma once

#include <string>
#include <string_view>

namespace kelvra::cli {

// Colours one file's diff given a piece of whole lines at a time: up to its
// first hunk header the lines are the file's header.
class DiffColourer {
public:
    // Appends the lines to out with ANSI colours around each line but its
    // LF; the bytes of the lines themselves are unchanged.
    void append(std::string_view lines, std::string& out);

private:
    bool inHunk_ = false;
};

// Appends one file's whole diff to out, coloured as DiffColourer does.
void appendColouredDiff(std::string_view diff, std::string& out);

}  // namespace kelvra::cli
