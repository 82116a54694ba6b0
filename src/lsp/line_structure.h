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

}  // namespace kelvra::lsp
