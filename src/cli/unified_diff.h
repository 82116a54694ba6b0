// unified_diff.h - the unified diff of a file's old and new bytes, with 3
// lines of context, that patch -p1 and git apply take.
//
// Lines are cut after each LF, as those tools read them, so CR bytes are
// carried inside the lines as they are. A last line without LF gets the
// usual "\ No newline at end of file" marker.
//
// The diff is written as it is made: the edit script is found a stretch
// of lines at a time and each hunk goes to the sink once it is closed, so
// beyond the two texts the memory is a fixed amount plus the shape (not
// the text) of the hunk being made.
#pragma once

#include <string>
#include <string_view>

namespace kelvra::cli {

// Where the diff's text goes, a piece at a time; each piece is whole lines.
class DiffSink {
public:
    virtual ~DiffSink() = default;
    virtual void write(std::string_view text) = 0;
};

// Writes to sink the diff from before to after, headed "--- a/PATH" and
// "+++ b/PATH" as git writes them: an absolute PATH loses its first "/", a
// name with special bytes is quoted, and one with a blank ends with a tab,
// where patch ends the name; writes nothing when they are equal.
void writeUnifiedDiff(std::string_view path, std::string_view before, std::string_view after, DiffSink& sink);

// The same diff appended to out.
void appendUnifiedDiff(std::string_view path, std::string_view before, std::string_view after,
                       std::string& out);

}  // namespace kelvra::cli
