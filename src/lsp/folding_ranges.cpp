// folding_ranges.cpp - one pass over the summary's lines for the comments,
// directives and verbatim regions, and one over the layout's columns for
// the blocks.
#include "lsp/folding_ranges.h"

#include <algorithm>

#include "syntax/lexer.h"

namespace kelvra::lsp {

namespace {

using syntax::LineKind;

class Folder {
public:
    Folder(const syntax::FileSummary& summary, const LineStarts& lines, std::vector<Fold>& out)
        : summary_(summary), lines_(lines), out_(out)
    {
    }

    // The editor's line of the summary's line i.
    [[nodiscard]] std::size_t editorLine(std::size_t i) const { return lines_.lineOf(summary_.lines[i].begin); }

    // Lines first to last, as the editor numbers them.
    void add(std::size_t first, std::size_t last, FoldKind kind) { addLines(editorLine(first), editorLine(last), kind); }
    void addLines(std::size_t from, std::size_t to, FoldKind kind)
    {
        if (to > from) out_.push_back({from, to, kind});
    }

    void linesAndComments();
    void blocks(const syntax::Layout& layout);

private:
    // The directive's word of line i, a Directive line: "if", "endif" ...
    [[nodiscard]] std::string_view directiveWord(std::size_t i) const
    {
        const syntax::LineSummary& line = summary_.lines[i];
        if (line.statements == 0) return {};
        const syntax::StatementHead& head = summary_.statements[line.firstStatement];
        if (head.count == 0) return {};
        return summary_.text.substr(line.begin + head.words[0].offset, head.words[0].size);
    }

    const syntax::FileSummary& summary_;
    const LineStarts& lines_;
    std::vector<Fold>& out_;
};

void Folder::linesAndComments()
{
    const std::vector<syntax::LineSummary>& lines = summary_.lines;
    const std::size_t n = lines.size();
    std::vector<std::size_t> openIfs;  // the first line of each open directive branch
    std::size_t runStart = 0;
    std::size_t runLength = 0;
    auto endRun = [&] {
        if (runLength >= 2) add(runStart, runStart + runLength - 1, FoldKind::Comment);
        runLength = 0;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const LineKind kind = lines[i].kind;
        const bool opensComment = i + 1 < n && lines[i + 1].kind == LineKind::InComment;
        if (kind == LineKind::Comment && !opensComment) {
            if (runLength == 0) runStart = i;
            ++runLength;
            continue;
        }
        endRun();
        if (kind == LineKind::InComment || kind == LineKind::Verbatim) {
            // The line before the run starts it: the comment's first line,
            // the line that opens the verbatim region.
            std::size_t last = i;
            while (last + 1 < n && lines[last + 1].kind == kind) ++last;
            if (i > 0) add(i - 1, last, kind == LineKind::InComment ? FoldKind::Comment : FoldKind::Region);
            i = last;
            continue;
        }
        if (kind != LineKind::Directive) continue;
        const std::string_view word = directiveWord(i);
        using syntax::sameIgnoringCase;
        if (sameIgnoringCase(word, "if") || sameIgnoringCase(word, "ifdef") || sameIgnoringCase(word, "ifndef")) {
            openIfs.push_back(i);
        } else if ((sameIgnoringCase(word, "elif") || sameIgnoringCase(word, "else") ||
                    sameIgnoringCase(word, "endif")) &&
                   !openIfs.empty()) {
            // Up to the editor's line before the directive, which may be a
            // blank line the core reads as part of a line end.
            addLines(editorLine(openIfs.back()), editorLine(i) - 1, FoldKind::Region);
            openIfs.back() = i;
            if (sameIgnoringCase(word, "endif")) openIfs.pop_back();
        }
    }
    endRun();
}

void Folder::blocks(const syntax::Layout& layout)
{
    struct Opener {
        std::size_t line;
        std::int32_t column;
        bool body = false;  // a line of code stands deeper after it
    };
    std::vector<Opener> open;
    std::size_t last = 0;  // the last line inside what is open
    // A comment at the level of a line with no code under it yet is in that
    // line's body (as a comment right under a routine's header is).
    auto closeDeeperOrEqual = [&](std::int32_t column, bool comment = false) {
        while (!open.empty() && open.back().column >= column &&
               !(comment && open.back().column == column && !open.back().body)) {
            if (open.back().body && last > open.back().line) add(open.back().line, last, FoldKind::Region);
            open.pop_back();
        }
    };
    const std::size_t n = std::min(summary_.lines.size(), layout.columns.size());
    for (std::size_t i = 0; i < n; ++i) {
        const LineKind kind = summary_.lines[i].kind;
        const std::int32_t column = layout.columns[i];
        if (kind == LineKind::Blank || kind == LineKind::Directive || kind == LineKind::InComment ||
            kind == LineKind::Verbatim) {
            continue;
        }
        if (kind == LineKind::Comment) {
            // Inside what is open where it stands (a block comment kept as
            // read: where it is), opening nothing.
            if (column != syntax::kKeepLine) closeDeeperOrEqual(column, true);
            last = i;
            continue;
        }
        if (column == syntax::kKeepLine) {
            // Between the markers: code inside whatever is open, opening nothing.
            if (!open.empty()) open.back().body = true;
            last = i;
            continue;
        }
        closeDeeperOrEqual(column);
        last = i;
        if (!open.empty()) open.back().body = true;
        open.push_back({i, column});
    }
    closeDeeperOrEqual(0);
}

}  // namespace

void foldingRanges(const syntax::FileSummary& summary, const syntax::Layout& layout, const LineStarts& lines,
                   std::vector<Fold>& out)
{
    out.clear();
    Folder folder(summary, lines, out);
    folder.linesAndComments();
    folder.blocks(layout);
    std::stable_sort(out.begin(), out.end(), [](const Fold& a, const Fold& b) { return a.startLine < b.startLine; });
}

}  // namespace kelvra::lsp
