// whole_diff.cpp - dtl's edit script and hunks of two whole texts, and a
// strict reading of a unified diff.
#include "support/whole_diff.h"

#include <dtl/dtl.hpp>

#include <optional>
#include <vector>

namespace kelvra::test {

namespace {

// Each line keeps its LF, so joining the pieces gives back the text: "a\nb" gives "a\n" and "b".
// Empty text gives no lines, and a final LF adds no empty one. The views point into text, which
// must outlive them.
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

// A line without an LF can only be the last of its text. The LF written here then ends the diff
// line, and the marker after it records that the text has none.
void appendLine(char mark, std::string_view line, std::string& out)
{
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// The lines of text as strings of their own, each with its line end.
std::vector<std::string> lineStrings(std::string_view text)
{
    const std::vector<std::string_view> views = splitLines(text);
    return {views.begin(), views.end()};
}

// Reads digits from pos and leaves pos just past them. With no digit it returns nothing and pos
// stays put.
std::optional<long> number(const std::string& text, std::size_t& pos)
{
    std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
    return std::stol(text.substr(start, pos - start));
}

}  // namespace

std::string wholeDiff(std::string_view name, std::string_view before, std::string_view after)
{
    std::string out;
    // Equal texts give no file headers either, not just no hunks.
    if (before == after) return out;
    std::vector<std::string_view> a = splitLines(before);
    std::vector<std::string_view> b = splitLines(after);
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a, b);
    diff.onHuge();
    diff.compose();
    // The hunks are built from the edit script, so compose() has to run first.
    diff.composeUnifiedHunks();
    out += "--- a/" + std::string(name) + "\n+++ b/" + std::string(name) + "\n";
    for (const auto& hunk : diff.getUniHunks()) {
        // Both counts are written even when they are 1, as in "@@ -3,1 +3,1 @@"; applyStrictly
        // refuses a header without them.
        out += "@@ -" + std::to_string(hunk.a) + "," + std::to_string(hunk.b) + " +" + std::to_string(hunk.c) +
               "," + std::to_string(hunk.d) + " @@\n";
        for (const auto& e : hunk.common[0]) appendLine(' ', e.first, out);
        // Besides added and removed lines, change may hold common ones lying between them; those
        // get the blank mark.
        for (const auto& e : hunk.change) {
            char mark = e.second.type == dtl::SES_ADD ? '+' : e.second.type == dtl::SES_DELETE ? '-' : ' ';
            appendLine(mark, e.first, out);
        }
        for (const auto& e : hunk.common[1]) appendLine(' ', e.first, out);
    }
    return out;
}

std::string withoutHunkHeaders(std::string_view diff)
{
    std::string out;
    for (const std::string& line : lineStrings(diff)) {
        // A text line that itself starts with "@@ " stays, since its mark comes before it.
        if (line.rfind("@@ ", 0) != 0) out += line;
    }
    return out;
}

// On failure the result is empty, which a good diff can also give, so the caller tells them apart
// by error. Success leaves error untouched: it should be empty on entry.
std::string applyStrictly(std::string_view beforeText, std::string_view diff, std::string& error)
{
    const std::vector<std::string> before = lineStrings(beforeText);
    std::vector<std::string> lines = lineStrings(diff);
    // A line followed by the marker has no line end of its own.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // With its LF dropped, "-b\n" becomes "-b", which matches a last line "b" of before that
        // has no LF.
        if (lines[i] == "\\ No newline at end of file\n") lines[i - 1].pop_back();
    }
    std::string result;
    long resultLines = 0;
    std::size_t next = 0;  // the first line of before not yet copied
    std::size_t i = 2;     // past "---" and "+++"
    while (i < lines.size()) {
        const std::string& h = lines[i++];
        // Just past "@@ -". The tests below run left to right and move pos: in "@@ -3,2 +3,3 @@" a
        // is read at 4, b at 6, c at 9 and d at 11.
        std::size_t pos = 4;
        std::optional<long> a, b, c, d;
        if (h.rfind("@@ -", 0) != 0 || !(a = number(h, pos)) || h[pos++] != ',' || !(b = number(h, pos)) ||
            h.compare(pos, 2, " +") != 0 || !(c = number(h, pos += 2)) || h[pos++] != ',' || !(d = number(h, pos)) ||
            h.substr(pos) != " @@\n") {
            error = "not a hunk header: " + h;
            return {};
        }
        // An empty side is numbered from 1 all the same.
        const std::size_t from = *b == 0 && before.empty() ? 0 : static_cast<std::size_t>(*a - 1);
        // from is 0-based. Below next, the hunk would go back over lines already used; equal to
        // before.size(), it adds at the end.
        if (from < next || from > before.size()) {
            error = "hunk out of place: " + h;
            return {};
        }
        while (next < from) {
            result += before[next++];
            ++resultLines;
        }
        // The untouched lines before the hunk are already copied, so after 4 result lines c must
        // be 5. With d at 0 nothing lands, and c is not checked.
        if (*d > 0 && resultLines != *c - 1) {
            error = "hunk lands at line " + std::to_string(resultLines + 1) + ": " + h;
            return {};
        }
        long seenOld = 0;
        long seenNew = 0;
        // The body runs to the next header whatever the counts say, which lets them be checked
        // afterwards.
        for (; i < lines.size() && lines[i].rfind("@@ ", 0) != 0; ++i) {
            const std::string& l = lines[i];
            if (l == "\\ No newline at end of file\n") continue;
            const char mark = l[0];
            const std::string text = l.substr(1);
            if (mark == ' ' || mark == '-') {
                // Line ends are part of the comparison, so a CR or a final LF that differs is an
                // error too.
                if (next >= before.size() || before[next] != text) {
                    error = "line " + std::to_string(next + 1) + " is not what " + h + " says";
                    return {};
                }
                ++next;
                ++seenOld;
            }
            if (mark == ' ' || mark == '+') {
                result += text;
                ++resultLines;
                ++seenNew;
            }
        }
        // A body of " x", "-y", "+z", "+w" needs b = 2 and d = 3, as context counts on both sides.
        if (seenOld != *b || seenNew != *d) {
            error = "counts differ from " + h;
            return {};
        }
    }
    while (next < before.size()) result += before[next++];
    return result;
}

}  // namespace kelvra::test
