// unified_diff.h - the unified diff of a file's old and new bytes, with 3
// lines of context, that patch -p1 and git apply take.
//
// Lines are cut after each LF, as those tools read them, so CR bytes are
// carried inside the lines as they are. A last line without LF gets the
// usual "\ No newline at end of file" marker.
#pragma once

#include <string>
#include <string_view>

namespace kelvra::cli {

// Appends to out the diff from before to after, headed "--- a/PATH" and
// "+++ b/PATH" as git writes them: an absolute PATH loses its first "/", a
// name with special bytes is quoted, and one with a blank ends with a tab,
// where patch ends the name; appends nothing when they are equal.
void appendUnifiedDiff(std::string_view path, std::string_view before, std::string_view after,
                       std::string& out);

}  // namespace kelvra::cli
