// folding_ranges.h - the folding ranges of a document, from the summary and
// the block layout that formatting reads it by (syntax/line_summary.h,
// syntax/layout.h), so the editor folds what the formatter sees:
// - a block comment over several lines, and a run of two or more
//   whole-line comments (kind comment);
// - each branch of #if, #ifdef and #ifndef up to its #elif, #else or
//   #endif, which stays visible (kind region);
// - the lines of a verbatim region (a text block, foreign code), under the
//   line before them (kind region);
// - the blocks: a line of code that the layout puts a line of code after
//   it deeper than folds the lines after it that stand deeper, up to the
//   last of them (kind region). Whole-line comments start none: one is
//   inside the folds whose lines stand less deep, and inside that of a
//   line at its own level with no code under it yet (a comment right under
//   a routine's header); blank lines, preprocessor
//   lines and the lines inside block comments and verbatim regions
//   neither end nor start one; the lines between the markers that turn
//   formatting off are code inside the folds open around them and start
//   none.
// The layout counts a CR and the LFs after it as one line end; the ranges
// are in the editor's lines, where LF, CR LF and a CR alone each end one.
#pragma once

#include <cstddef>
#include <vector>

#include "lsp/positions.h"
#include "syntax/layout.h"

namespace kelvra::lsp {

enum class FoldKind { Comment, Region };

struct Fold {
    std::size_t startLine = 0;
    std::size_t endLine = 0;  // the last line folded away
    FoldKind kind = FoldKind::Region;
};

// The folds of the document that summary and layout describe, whose
// editor lines are lines, into out (replaced), in the order of their first
// lines.
void foldingRanges(const syntax::FileSummary& summary, const syntax::Layout& layout, const LineStarts& lines,
                   std::vector<Fold>& out);

}  // namespace kelvra::lsp
