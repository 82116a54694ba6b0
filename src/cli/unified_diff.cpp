// unified_diff.cpp - the edit script from dtl, the hunks written by hand
// so that every byte of a line goes out unchanged.
#include "cli/unified_diff.h"

#include <dtl/dtl.hpp>

#include <vector>

#include "cli/quoted_name.h"

namespace kelvra::cli {

namespace {

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// "--- a/PATH" or "+++ b/PATH". Unquoted, patch reads a name up to a tab
// (or else the first blank), so a name holding a blank is ended by one.
void appendHeader(std::string_view mark, std::string_view side, std::string_view path, std::string& out)
{
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const std::string name = quotedName(std::string(side) + std::string(path));
    out.append(mark);
    out += ' ';
    out += name;
    if (name.front() != '"' && name.find(' ') != std::string::npos) out += '\t';
    out += '\n';
}

void appendLine(char mark, std::string_view line, std::string& out)
{
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

void appendUnifiedDiff(std::string_view path, std::string_view before, std::string_view after,
                       std::string& out)
{
    if (before == after) return;
    std::vector<std::string_view> a = splitLines(before);
    std::vector<std::string_view> b = splitLines(after);
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a, b);
    diff.onHuge();
    diff.compose();
    diff.composeUnifiedHunks();
    appendHeader("---", "a/", path, out);
    appendHeader("+++", "b/", path, out);
    for (const auto& hunk : diff.getUniHunks()) {
        // dtl counts a hunk's start as its first line, and 0 for none.
        out += "@@ -" + std::to_string(hunk.a) + "," + std::to_string(hunk.b) + " +" +
               std::to_string(hunk.c) + "," + std::to_string(hunk.d) + " @@\n";
        for (const auto& e : hunk.common[0]) appendLine(' ', e.first, out);
        for (const auto& e : hunk.change) {
            char mark = e.second.type == dtl::SES_ADD ? '+' : e.second.type == dtl::SES_DELETE ? '-' : ' ';
            appendLine(mark, e.first, out);
        }
        for (const auto& e : hunk.common[1]) appendLine(' ', e.first, out);
    }
}

}  // namespace kelvra::cli
