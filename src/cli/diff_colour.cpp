// diff_colour.cpp - colouring a unified diff line by line.
#include "cli/diff_colour.h"

namespace kelvra::cli {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

// The colour that starts line, empty for a line left plain (context and
// "\ No newline at end of file"). Up to the first hunk the lines are the
// file's header, so a "--- " inside a hunk is a removed line.
std::string_view colourOf(std::string_view line, bool inHunk)
{
    if (line.substr(0, 2) == "@@") return "\x1b[36m";
    if (!inHunk) return "\x1b[1m";
    if (line.substr(0, 1) == "-") return "\x1b[31m";
    if (line.substr(0, 1) == "+") return "\x1b[32m";
    return {};
}

}  // namespace

void DiffColourer::append(std::string_view diff, std::string& out)
{
    std::size_t pos = 0;
    while (pos < diff.size()) {
        std::size_t end = diff.find('\n', pos);
        const bool lineEnd = end != std::string_view::npos;
        if (!lineEnd) end = diff.size();
        std::string_view line = diff.substr(pos, end - pos);
        if (line.substr(0, 2) == "@@") inHunk_ = true;
        std::string_view colour = colourOf(line, inHunk_);
        out.append(colour);
        out.append(line);
        if (!colour.empty()) out.append(kReset);
        if (lineEnd) out += '\n';
        pos = end + 1;
    }
}

void appendColouredDiff(std::string_view diff, std::string& out)
{
    DiffColourer().append(diff, out);
}

}  // namespace kelvra::cli
