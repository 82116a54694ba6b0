// whole_diff.h - the unified diff of two whole texts as dtl makes it, to
// test the diff written as it is made against.
//
// This is the program's former way: every line split out, dtl's shortest
// edit script and its unified hunks of the whole texts, the hunks' lines
// written out by hand. It holds everything at once, which is what the
// streamed diff must not do, and it is right while dtl's edit script
// takes at most two passes (dtl numbers the lines of a third pass from the
// start of the second).
#pragma once

#include <string>
#include <string_view>

namespace kelvra::test {

// The diff from before to after headed "--- a/NAME" and "+++ b/NAME" (a
// plain NAME: no quoting); empty when they are equal.
std::string wholeDiff(std::string_view name, std::string_view before, std::string_view after);

}  // namespace kelvra::test
