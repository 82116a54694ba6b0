// line_structure.cpp - one pass over the lines with the comment scanner
// the formatter uses, so both agree on where a comment begins and ends.
#include "lsp/line_structure.h"

#include <algorithm>
#include <cctype>

#include "format/comment_scan.h"
#include "lsp/positions.h"

namespace kelvra::lsp {

namespace {

// Finds the line ranges an editor can fold, in two separate ways: LineStructure::folds reads
// comments and directives from the text, and indentFolds reads blocks from the indentation of
// formatted text. Both go line by line and carry a flag from line to line that tells whether a
// block comment is still open. Folds name their first and last line, counted from 0 and both
// included, and span at least two lines. Both functions append to out and then sort all of it by
// first line.
std::string_view trimmedLeft(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    return line.substr(i);
}

// Expects text with its leading blanks already removed.
bool isCommentLine(std::string_view text)
{
    return !text.empty() &&
           (text[0] == '*' || text.substr(0, 2) == "&&" || text.substr(0, 2) == "//");
}

// The directive's word in lower case: "if", "ifdef", "else", "endif" ...;
// empty when the line is no directive.
std::string_view directiveWord(std::string_view text, char* buffer, std::size_t size)
{
    if (text.empty() || text[0] != '#') return {};
    std::string_view rest = trimmedLeft(text.substr(1));
    std::size_t n = 0;
    // A word longer than the buffer is cut, which does no harm with 8 bytes: the longest word
    // compared is "ifndef", so a cut word still equals none of them. The result points into buffer
    // and lives no longer than it.
    while (n < rest.size() && n < size && std::isalpha(static_cast<unsigned char>(rest[n]))) {
        buffer[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[n])));
        ++n;
    }
    return {buffer, n};
}

}  // namespace

void LineStructure::folds(std::string_view text, std::vector<Fold>& out)
{
    LineStarts starts(text);
    std::vector<std::size_t> openIfs;  // first line of each open directive region
    std::size_t runStart = 0;
    std::size_t runLength = 0;
    bool inBlock = false;
    std::size_t blockStart = 0;
    const std::size_t count = text.empty() ? 0 : starts.count();
    auto endRun = [&]() {
        if (runLength >= 2) out.push_back({runStart, runStart + runLength - 1, FoldKind::Comment});
        runLength = 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t from = starts.start(i);
        std::size_t to = i + 1 < count ? starts.start(i + 1) : text.size();
        std::string_view line = text.substr(from, to - from);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        std::size_t codeFrom = 0;
        if (inBlock) {
            std::size_t end = blockCommentEnd(line, 0);
            // A line wholly inside a block comment is passed over, so a "#" or "*" at its start
            // means nothing.
            if (end == std::string_view::npos) continue;
            if (i > blockStart) out.push_back({blockStart, i, FoldKind::Comment});
            inBlock = false;
            codeFrom = end;
        }
        std::string_view trimmed = trimmedLeft(line);
        if (codeFrom == 0 && isCommentLine(trimmed)) {
            if (runLength == 0) runStart = i;
            ++runLength;
            continue;
        }
        endRun();
        char buffer[8];
        std::string_view word =
            codeFrom == 0 ? directiveWord(trimmed, buffer, sizeof buffer) : std::string_view();
        if (word == "if" || word == "ifdef" || word == "ifndef") {
            openIfs.push_back(i);
        } else if ((word == "elif" || word == "else" || word == "endif") && !openIfs.empty()) {
            if (i > openIfs.back() + 1) out.push_back({openIfs.back(), i - 1, FoldKind::Region});
            openIfs.back() = i;
            if (word == "endif") openIfs.pop_back();
        }
        // Scanning goes on from codeFrom, so a comment opened after the end of another on the same
        // line is seen.
        if (endsInBlockComment(line, codeFrom)) {
            inBlock = true;
            blockStart = i;
        }
    }
    endRun();
    if (inBlock && count > blockStart + 1)
        out.push_back({blockStart, count - 1, FoldKind::Comment});
    std::stable_sort(out.begin(), out.end(),
                     [](const Fold& a, const Fold& b) { return a.startLine < b.startLine; });
}

void indentFolds(std::string_view formatted, std::vector<Fold>& out)
{
    struct Opener {
        std::size_t line;
        std::size_t column;
    };
    std::vector<Opener> open;
    LineStarts starts(formatted);
    const std::size_t count = formatted.empty() ? 0 : starts.count();
    std::size_t lastCode = 0;
    bool inBlock = false;
    auto closeDeeperOrEqual = [&](std::size_t column) {
        while (!open.empty() && open.back().column >= column) {
            if (lastCode > open.back().line)
                out.push_back({open.back().line, lastCode, FoldKind::Region});
            open.pop_back();
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t from = starts.start(i);
        std::size_t to = i + 1 < count ? starts.start(i + 1) : formatted.size();
        std::string_view line = formatted.substr(from, to - from);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        const bool wasInBlock = inBlock;
        inBlock = wasInBlock ? blockCommentEnd(line, 0) == std::string_view::npos
                             : endsInBlockComment(line, 0);
        if (inBlock && wasInBlock) continue;
        if (wasInBlock) {
            // The line that closes a block comment: code after it may end one.
            inBlock = endsInBlockComment(line, blockCommentEnd(line, 0));
            continue;
        }
        std::string_view trimmed = trimmedLeft(line);
        // Blank lines and directives neither close a block nor extend one, so a fold does not end
        // on them.
        if (trimmed.empty() || trimmed[0] == '#') continue;
        std::size_t column = line.size() - trimmed.size();
        closeDeeperOrEqual(column);
        open.push_back({i, column});
        // Set after the closing above, which needs the code line before this one as the end of its
        // folds.
        lastCode = i;
    }
    // Every column is at least 0, so this empties the stack.
    closeDeeperOrEqual(0);
    std::stable_sort(out.begin(), out.end(),
                     [](const Fold& a, const Fold& b) { return a.startLine < b.startLine; });
}

}  // namespace kelvra::lsp
