// unified_diff_test.cpp - the diff written as it is made against dtl's diff
// of the whole texts, and its hunks checked line by line against the
// texts, in the function and through the real executable.
#include "cli/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/diff_colour.h"
#include "program_gen.h"
#include "support/sandbox.h"
#include "support/whole_diff.h"

namespace kelvra::test {
namespace {

// Keeps every piece the diff is handed over in.
class Pieces : public cli::DiffSink {
public:
    void write(std::string_view text) override { pieces.emplace_back(text); }
    [[nodiscard]] std::string joined() const
    {
        std::string all;
        for (const std::string& p : pieces) all += p;
        return all;
    }
    std::vector<std::string> pieces;
};

std::string streamed(std::string_view before, std::string_view after, std::vector<std::string>* pieces = nullptr)
{
    Pieces sink;
    cli::writeUnifiedDiff("f.prg", before, after, sink);
    for (const std::string& p : sink.pieces) {
        EXPECT_FALSE(p.empty());
        EXPECT_EQ(p.back(), '\n') << "a piece ends inside a line";
    }
    if (pieces != nullptr) *pieces = sink.pieces;
    return sink.joined();
}

// Whether diff applied as numbered turns before into after; the first
// fault when not (the texts may be large).
void expectApplies(std::string_view before, std::string_view diff, std::string_view after)
{
    std::string error;
    const std::string result = applyStrictly(before, diff, error);
    if (error.empty() && result != after) error = "the result is not the new text";
    EXPECT_EQ(error, "");
}

// The diff is dtl's, each piece whole lines, and it applies as numbered.
void expectAsWhole(std::string_view before, std::string_view after, const std::string& what)
{
    SCOPED_TRACE(what);
    const std::string diff = streamed(before, after);
    EXPECT_EQ(diff, wholeDiff("f.prg", before, after));
    if (before != after) expectApplies(before, diff, after);
}

std::string numbered(int from, int to, const std::string& prefix, const std::string& end = "\n")
{
    std::string text;
    for (int i = from; i <= to; ++i) text += prefix + std::to_string(i) + end;
    return text;
}

TEST(UnifiedDiff, StreamedAsWholeOnATableOfCases)
{
    const std::string ten = numbered(1, 10, "line ");
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    std::vector<Case> cases = {
        {"no change", ten, ten},
        {"empty files", "", ""},
        {"from empty", "", "a\nb\n"},
        {"to empty", "a\nb\n", ""},
        {"first line", ten, "LINE 1\n" + numbered(2, 10, "line ")},
        {"last line", ten, numbered(1, 9, "line ") + "LINE 10\n"},
        {"every line", ten, numbered(1, 10, "LINE ")},
        {"one line, no line end", "x", "y"},
        {"line end lost", ten, ten.substr(0, ten.size() - 1)},
        {"line end gained", ten.substr(0, ten.size() - 1), ten},
        {"last line changed without line end", "a\nb\nc", "a\nb\nC"},
        {"CR LF lines", numbered(1, 10, "line ", "\r\n"),
         numbered(1, 4, "line ", "\r\n") + "LINE 5\r\n" + numbered(6, 10, "line ", "\r\n")},
        {"CR LF to LF", "a\r\nb\r\n", "a\nb\n"},
        {"lines added", ten, numbered(1, 5, "line ") + "new\nnew\n" + numbered(6, 10, "line ")},
        {"lines removed", ten, numbered(1, 3, "line ") + numbered(8, 10, "line ")},
        {"added at the start", ten, "new\n" + ten},
        {"removed at the end", ten + "old\n", ten},
        {"a line moved", ten, numbered(2, 10, "line ") + "line 1\n"},
        {"repeated lines", "x\nx\nx\ny\nx\nx\n", "x\ny\nx\nx\nx\nx\n"},
        {"blank lines", "\n\n\na\n\n\n", "\n\na\n\n\n\n"},
    };
    // Two changes with 0 to 9 common lines between them: one hunk up to
    // the gap where their contexts no longer meet, then two.
    for (int gap = 0; gap <= 9; ++gap) {
        const std::string before = numbered(1, 4, "a") + "x\n" + numbered(1, gap, "b") + "y\n" + numbered(1, 4, "c");
        const std::string after = numbered(1, 4, "a") + "X\n" + numbered(1, gap, "b") + "Y\n" + numbered(1, 4, "c");
        cases.push_back({"changes with a gap", before, after});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        expectAsWhole(cases[i].before, cases[i].after, cases[i].what + std::string(", case ") + std::to_string(i));
    }
}

// A small generator of our own, the same on every platform.
class Draw {
public:
    explicit Draw(std::uint64_t seed) : state_(seed) {}
    unsigned below(unsigned n)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state_ >> 33) % n);
    }

private:
    std::uint64_t state_;
};

TEST(UnifiedDiff, StreamedAsWholeOnRandomEdits)
{
    // Few distinct lines, so that the edit script has many ties to break.
    const std::vector<std::string> words = {"a\n", "b\n", "c\n", "\n", "a\r\n", "   b\n"};
    Draw draw(26);
    for (int round = 0; round < 1500; ++round) {
        std::vector<std::string> lines;
        const unsigned n = draw.below(30);
        for (unsigned i = 0; i < n; ++i) lines.push_back(words[draw.below(static_cast<unsigned>(words.size()))]);
        std::string before;
        for (const std::string& l : lines) before += l;
        const unsigned edits = 1 + draw.below(6);
        for (unsigned e = 0; e < edits; ++e) {
            const unsigned at = draw.below(static_cast<unsigned>(lines.size()) + 1);
            const unsigned kind = draw.below(3);
            const std::string& word = words[draw.below(static_cast<unsigned>(words.size()))];
            if (kind == 0 || at == lines.size()) {
                lines.insert(lines.begin() + at, word);
            } else if (kind == 1) {
                lines.erase(lines.begin() + at);
            } else {
                lines[at] = word;
            }
        }
        std::string after;
        for (const std::string& l : lines) after += l;
        // Now and then a last line without its line end.
        if (draw.below(4) == 0 && !before.empty()) before.pop_back();
        if (draw.below(4) == 0 && !after.empty()) after.pop_back();
        expectAsWhole(before, after, "round " + std::to_string(round));
        if (HasFailure()) break;
    }
}

// Changes of 5 lines every 13 lines, n of them: dtl's edit script takes a
// new pass every 280 or so.
void fiveInThirteen(int n, std::string& before, std::string& after)
{
    for (int i = 0; i < n; ++i) {
        const std::string base = "block " + std::to_string(i) + " line ";
        before += numbered(1, 5, base);
        after += numbered(1, 5, "BLOCK " + std::to_string(i) + " LINE ");
        before += numbered(6, 13, base);
        after += numbered(6, 13, base);
    }
}

TEST(UnifiedDiff, LongEditScriptsAsWhole)
{
    // Two passes: dtl's own numbers are right, the diff is its diff.
    std::string before;
    std::string after;
    fiveInThirteen(450, before, after);
    expectAsWhole(before, after, "two passes");
    // Every line changed: one hunk, in many pieces.
    before = numbered(1, 6000, "line ");
    after = numbered(1, 6000, "LINE ");
    std::vector<std::string> pieces;
    EXPECT_TRUE(streamed(before, after, &pieces) == wholeDiff("f.prg", before, after));
    EXPECT_GT(pieces.size(), 1u);
}

TEST(UnifiedDiff, HunksOfEveryPassAreNumberedFromTheStartOfTheFile)
{
    // Eight passes or so. dtl numbered the hunks of the third pass on
    // from the start of the second; the lines of the hunks are the same.
    std::string before;
    std::string after;
    fiveInThirteen(2000, before, after);
    const std::string diff = streamed(before, after);
    EXPECT_TRUE(withoutHunkHeaders(diff) == withoutHunkHeaders(wholeDiff("f.prg", before, after)));
    expectApplies(before, diff, after);
}

// Through the program: the diff of a file is dtl's diff of the file and
// what --stdin makes of it (less the hunk headers, unless exact, and
// applying as numbered); exact, it is also in colour the colours of that
// whole diff, and the same diff of standard input.
struct ProgramCase {
    const char* what;
    std::string program;
    std::vector<std::string> options;
};

void expectProgramDiff(const Sandbox& box, const ProgramCase& c, bool exact)
{
    SCOPED_TRACE(c.what);
    box.write("f.prg", c.program);
    std::vector<std::string> stdinArgs = {"--stdin", "--no-config"};
    std::vector<std::string> diffArgs = {"--diff", "--no-config"};
    stdinArgs.insert(stdinArgs.end(), c.options.begin(), c.options.end());
    diffArgs.insert(diffArgs.end(), c.options.begin(), c.options.end());
    RunResult formatted = box.run(stdinArgs, {}, "", "", box.work() + "/f.prg");
    ASSERT_EQ(formatted.exitCode, 0) << formatted.err;
    const std::string reference = wholeDiff("f.prg", c.program, formatted.out);
    diffArgs.push_back("f.prg");
    RunResult diff = box.run(diffArgs);
    EXPECT_EQ(diff.exitCode, reference.empty() ? 0 : 1) << diff.err;
    // Large texts: compared without printing them.
    if (exact) {
        EXPECT_TRUE(diff.out == reference) << diff.out << "\nnot\n" << reference;
    } else {
        EXPECT_TRUE(withoutHunkHeaders(diff.out) == withoutHunkHeaders(reference));
    }
    if (!reference.empty()) expectApplies(c.program, diff.out, formatted.out);
    if (!exact) return;
    diffArgs.insert(diffArgs.end() - 1, "--color=always");
    std::string coloured;
    cli::appendColouredDiff(diff.out, coloured);
    EXPECT_TRUE(box.run(diffArgs).out == coloured);
    // Standard input diffed is the same diff.
    diffArgs.back() = "-";
    diffArgs.erase(diffArgs.end() - 2);
    diffArgs.insert(diffArgs.end() - 1, "--stdin-name=f.prg");
    EXPECT_TRUE(box.run(diffArgs, {}, "", "", box.work() + "/f.prg").out == diff.out);
}

TEST(DiffMode, DiffOfAProgramIsTheWholeFileDiff)
{
    Sandbox box;
    box.useBundledWordSets();
    const std::vector<std::string> lower = {"--commands=lower", "--variables=upper"};
    const std::vector<ProgramCase> cases = {
        {"nothing to change", "if x\n   y()\nendif\n", {}},
        {"empty file", "", {}},
        {"first line", "IF x\n   y()\nendif\n", {"--commands=lower"}},
        {"last line", "if x\n   y()\nENDIF\n", {"--commands=lower"}},
        {"no line end at the end", "if x\ny()\nendif", {}},
        {"CR LF", "if x\r\ny()\r\nendif\r\n", {}},
        {"changes 3 lines apart", "if a\nx = 1\nendif\n\n\n\nif b\ny = 2\nendif\n", lower},
        {"changes 7 lines apart", "if a\nx = 1\nendif\n\n\n\n\n\n\n\nif b\ny = 2\nendif\n", lower},
        {"text kept as read", "TEXT\nIF x\nENDTEXT\nIF y\nENDIF\n", lower},
    };
    for (const ProgramCase& c : cases) expectProgramDiff(box, c, true);
}

TEST(DiffMode, DiffOfALargeProgramIsTheWholeFileDiff)
{
    // More than one of the formatter's windows (a MiB) and many pieces of
    // output; under the case settings nearly every line changes and the
    // edit script takes many passes.
    kelvra_bench::Vocabulary vocabulary;
    std::string error;
    ASSERT_TRUE(vocabulary.load(std::string(KELVRA_SOURCE_DIR) + "/data", &error)) << error;
    kelvra_bench::GenOptions options;
    options.targetBytes = 3u << 19;
    options.seed = 26;
    const std::string program = kelvra_bench::generateProgramText(vocabulary, options);
    Sandbox box;
    box.useBundledWordSets();
    expectProgramDiff(box, {"defaults", program, {}}, false);
    expectProgramDiff(box, {"case settings", program, {"--commands=lower", "--variables=upper"}}, false);
}

}  // namespace
}  // namespace kelvra::test
