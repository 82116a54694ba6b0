// whole_diff.h - the unified diff of two whole texts as dtl makes it, to
// test the diff written as it is made against.
//
// This is the program's former way: every line split out, dtl's shortest
// edit script and its unified hunks of the whole texts, the hunks' lines
// written out by hand. It holds everything at once, which is what the
// streamed diff must not do, and it is right while dtl's edit script
// takes at most two passes (dtl numbers the lines of a third pass from the
// start of the second). Beside it, a plain reading of a unified diff to
// check any diff's hunks against the texts, whatever made it.
#pragma once

#include <string>
#include <string_view>

namespace kelvra::test {

// The diff from before to after headed "--- a/NAME" and "+++ b/NAME" (a
// plain NAME: no quoting); empty when they are equal.
std::string wholeDiff(std::string_view name, std::string_view before, std::string_view after);

// The diff less its hunk headers: what the hunks hold, whatever they are
// numbered.
std::string withoutHunkHeaders(std::string_view diff);

// Applies diff (headers "---" and "+++", then hunks) to before as the hunk
// headers say, taking no liberty: each hunk's context and removed lines
// must be the lines of before from a on, b of them, its context and added
// lines land at line c of the result, d of them, and the hunks come in
// order. The result, or error set.
std::string applyStrictly(std::string_view before, std::string_view diff, std::string& error);

}  // namespace kelvra::test
