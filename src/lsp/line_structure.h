// line_structure.h - what the server shows of a document's structure, and
// the part of it that can be seen line by line.
//
// DocumentStructure is where a block engine plugs in: the server asks it
// for the folding ranges of a text and advertises no more than it gives.
// LineStructure finds, from the lines alone: block comments over several
// lines, runs of two or more whole-line comments ("*", "&&", "//"), and
// the regions of #if, #ifdef and #ifndef up to their #elif, #else or
// #endif (the closing directive stays visible). Comments are read by the
// modern rules. Lines are numbered as the protocol numbers them (LF, CR LF
// and a CR alone each end one).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kelvra::lsp {

enum class FoldKind { Comment, Region };

struct Fold {
    std::size_t startLine = 0;
    std::size_t endLine = 0;  // the last line folded away
    FoldKind kind = FoldKind::Region;
};

class DocumentStructure {
public:
    virtual ~DocumentStructure() = default;
    // The folding ranges of text, in the order of their first lines.
    virtual void folds(std::string_view text, std::vector<Fold>& out) = 0;
};

class LineStructure final : public DocumentStructure {
public:
    void folds(std::string_view text, std::vector<Fold>& out) override;
};

// Adds the folds of the blocks of formatted text (the formatter's output,
// whose lines are those of the document): each line that the lines after
// it are indented under folds them, up to the last of them. Blank lines,
// preprocessor lines and the lines inside block comments (whose
// indentation is kept as read) neither end nor start a fold. Keeps out in
// the order of the first lines.
void indentFolds(std::string_view formatted, std::vector<Fold>& out);

}  // namespace kelvra::lsp
