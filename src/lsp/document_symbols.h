// document_symbols.h - the outline of a program for an editor: its
// routines, its class declarations with their members, each with its range
// and the range of its name.
//
// A statement's first words are matched against the block table, as the
// structured layout matches them: a routine header starts a routine that
// ends at the last line of code before the next routine or class
// declaration (or the end of the file); a class declaration runs to its
// close, and the member statements inside it are its children. A routine
// whose header starts with METHOD is a method, any other a function; a
// member whose words include METHOD, MESSAGE, ACCESS, ASSIGN, CONSTRUCTOR
// or DESTRUCTOR is a method, any other with a name a field; a member
// without a name (a visibility label) is no symbol.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/block_table.h"
#include "syntax/layout.h"

namespace kelvra::lsp {

// The protocol's numbers for these kinds.
enum class SymbolKind { Class = 5, Method = 6, Field = 8, Function = 12 };

struct Symbol {
    std::string name;
    SymbolKind kind = SymbolKind::Function;
    std::size_t from = 0, to = 0;          // byte offsets of the whole symbol
    std::size_t nameFrom = 0, nameTo = 0;  // and of its name
    std::vector<Symbol> children;
};

// The symbols of the document that summary reads (syntax/line_summary.h),
// by table, into out (replaced).
void documentSymbols(const syntax::FileSummary& summary, const syntax::BlockTable& table, std::vector<Symbol>& out);

}  // namespace kelvra::lsp
