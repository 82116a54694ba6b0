// document_symbols.cpp - one pass over the summary of the file that the
// layout works on: lines, statements and their first words.
#include "lsp/document_symbols.h"

#include <algorithm>
#include <initializer_list>

#include "syntax/layout.h"

namespace kelvra::lsp {

namespace {

using syntax::BlockKind;
using syntax::Role;

// Turns the statement heads of one file, fed in source order, into a flat list of routines and
// classes, with class members as children of their class. Each statement's first words are matched
// against the block table, and the match either adds a member, closes the class or opens a new
// symbol. The open routine and class are kept as indexes into the output, and opening either one
// ends both, so at most one is open at a time. A symbol's end is filled in when a later statement
// or the end of the file closes it, so the caller has to keep lastCodeEnd current and close what
// is left.
struct Walk {
    const syntax::FileSummary& summary;
    const syntax::BlockTable& table;
    std::vector<Symbol>& out;
    // -1 when none is open. An index stays valid when push_back moves the vector's elements, which
    // a pointer would not.
    int routine = -1;             // index into out of the routine going on
    int klass = -1;               // index into out of the class being declared
    std::size_t lastCodeEnd = 0;  // end of the last line that is not blank

    std::string_view word(const syntax::StatementHead& head, int i) const
    {
        const syntax::LineSummary& line = summary.lines[head.line];
        return summary.text.substr(line.begin + head.words[i].offset, head.words[i].size);
    }
    std::size_t wordOffset(const syntax::StatementHead& head, int i) const
    {
        return summary.lines[head.line].begin + head.words[i].offset;
    }

    void endRoutine()
    {
        // With two headers on one line, lastCodeEnd still belongs to an earlier line. If it is 40
        // and the name ends at 58, the range ends at 58 and still covers the name.
        if (routine >= 0)
            out[static_cast<std::size_t>(routine)].to =
                std::max(lastCodeEnd, out[static_cast<std::size_t>(routine)].nameTo);
        routine = -1;
    }

    Symbol named(const syntax::StatementHead& head, int nameWord, SymbolKind kind) const
    {
        const syntax::LineSummary& line = summary.lines[head.line];
        Symbol s;
        s.kind = kind;
        // The range starts at the line's indent even when the statement is not the first on its
        // line. The end set here is final for members; routines and classes get theirs on closing.
        s.from = line.indentEnd;
        s.to = line.end;
        s.name = std::string(word(head, nameWord));
        s.nameFrom = wordOffset(head, nameWord);
        s.nameTo = s.nameFrom + head.words[nameWord].size;
        return s;
    }

    bool anyWordIs(const syntax::StatementHead& head, int words,
                   std::initializer_list<std::string_view> names) const
    {
        // Only the matched phrase is searched, so a field whose own name is METHOD does not become
        // a method.
        for (int i = 0; i < words; ++i) {
            for (std::string_view n : names) {
                if (syntax::BlockTable::wordMatches(word(head, i), n)) return true;
            }
        }
        return false;
    }

    void statement(const syntax::StatementHead& head)
    {
        if (head.count == 0 || head.name) return;
        std::string_view words[syntax::kPhraseWords];
        for (int i = 0; i < head.count; ++i) words[i] = word(head, i);
        syntax::PhraseMatch matches[16];
        const int n = table.match(words, head.count, head.call, matches, 16);
        const syntax::PhraseMatch* member = nullptr;
        const syntax::PhraseMatch* close = nullptr;
        const syntax::PhraseMatch* opener = nullptr;
        for (int i = 0; i < n; ++i) {
            const syntax::PhraseMatch& m = matches[i];
            BlockKind kind = table.entries()[m.entry].kind;
            // Member and close count only inside a class, so the same words elsewhere can still
            // open a routine.
            if (klass >= 0 && kind == BlockKind::Class && m.role == Role::Member) member = &m;
            if (klass >= 0 && kind == BlockKind::Class && m.role == Role::Close) close = &m;
            // The longest opening phrase wins, and on a tie the first match stays.
            if (m.role == Role::Open && (kind == BlockKind::Routine || kind == BlockKind::Class) &&
                (opener == nullptr || m.words > opener->words)) {
                opener = &m;
            }
        }
        // Tested before the openers, so a declaration inside a class does not start a routine and
        // end the class.
        if (member != nullptr) {
            if (head.count <= member->words) return;  // a label
            SymbolKind kind = anyWordIs(head, member->words,
                                        {"METHOD", "MESSAGE", "ACCESS", "ASSIGN", "CONSTRUCTOR",
                                         "DESTRUCTOR", "CLASSMETHOD"})
                                  ? SymbolKind::Method
                                  : SymbolKind::Field;
            out[static_cast<std::size_t>(klass)].children.push_back(
                named(head, member->words, kind));
            return;
        }
        if (close != nullptr) {
            out[static_cast<std::size_t>(klass)].to = summary.lines[head.line].end;
            klass = -1;
            return;
        }
        if (opener == nullptr) return;
        // Runs before the name check, so a header without a name still ends what was open.
        endRoutine();
        if (klass >= 0) {
            out[static_cast<std::size_t>(klass)].to = lastCodeEnd;
            klass = -1;
        }
        const bool isClass = table.entries()[opener->entry].kind == BlockKind::Class;
        SymbolKind kind = isClass                                      ? SymbolKind::Class
                          : anyWordIs(head, opener->words, {"METHOD", "ACCESS", "ASSIGN"}) ? SymbolKind::Method
                                                                       : SymbolKind::Function;
        if (head.count <= opener->words) return;  // no name
        out.push_back(named(head, opener->words, kind));
        (isClass ? klass : routine) = static_cast<int>(out.size() - 1);
    }
};

}  // namespace

void documentSymbols(const syntax::FileSummary& summary, const syntax::BlockTable& table, std::vector<Symbol>& out)
{
    out.clear();
    Walk walk{summary, table, out};
    for (const syntax::LineSummary& line : summary.lines) {
        for (std::uint32_t i = 0; i < line.statements; ++i)
            walk.statement(summary.statements[line.firstStatement + i]);
        // Updated after the line's statements, so a header sees the end of the code before it:
        // with code ending at 40, then a blank line, then a header, the earlier routine ends at
        // 40.
        if (line.kind != syntax::LineKind::Blank) walk.lastCodeEnd = line.end;
    }
    walk.endRoutine();
    if (walk.klass >= 0) out[static_cast<std::size_t>(walk.klass)].to = walk.lastCodeEnd;
}

}  // namespace kelvra::lsp
