// whole_diff.cpp - dtl's edit script and hunks of two whole texts.
#include "support/whole_diff.h"

#include <dtl/dtl.hpp>

#include <vector>

namespace kelvra::test {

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

void appendLine(char mark, std::string_view line, std::string& out)
{
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string wholeDiff(std::string_view name, std::string_view before, std::string_view after)
{
    std::string out;
    if (before == after) return out;
    std::vector<std::string_view> a = splitLines(before);
    std::vector<std::string_view> b = splitLines(after);
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a, b);
    diff.onHuge();
    diff.compose();
    diff.composeUnifiedHunks();
    out += "--- a/" + std::string(name) + "\n+++ b/" + std::string(name) + "\n";
    for (const auto& hunk : diff.getUniHunks()) {
        out += "@@ -" + std::to_string(hunk.a) + "," + std::to_string(hunk.b) + " +" + std::to_string(hunk.c) +
               "," + std::to_string(hunk.d) + " @@\n";
        for (const auto& e : hunk.common[0]) appendLine(' ', e.first, out);
        for (const auto& e : hunk.change) {
            char mark = e.second.type == dtl::SES_ADD ? '+' : e.second.type == dtl::SES_DELETE ? '-' : ' ';
            appendLine(mark, e.first, out);
        }
        for (const auto& e : hunk.common[1]) appendLine(' ', e.first, out);
    }
    return out;
}

}  // namespace kelvra::test
