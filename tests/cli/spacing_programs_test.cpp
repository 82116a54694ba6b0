// spacing_programs_test.cpp - real-looking programs (the examples, the
// generator's programs) through the real executable with the blanks inside
// lines normalized: an independent judge (support/spacing_oracle.h) finds
// every token and every blank that carries meaning as read, a second run
// changes nothing, and the spacing did change lines. The judge is tried on
// faults first, so a silent judge cannot pass the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_gen.h"
#include "support/sandbox.h"
#include "support/spacing_oracle.h"

namespace kelvra::test {
namespace {

// Tests the blanks inside lines in two stages. The first test hands judgeSpacing pairs of texts
// and compares the line it names, counted from 1, with 0 for no fault. The second formats each
// text from programs() in a sandbox, once adding and once removing blanks inside brackets, and
// gives input and output to the same judge. A verdict of 0 there carries weight only because the
// first test shows that the judge can answer otherwise.
TEST(SpacingJudge, FindsTheFaultsOfASpacing)
{
    struct Fault {
        const char* before;
        const char* after;
        std::size_t line;
    };
    const Fault faults[] = {
        {"x:=1\nSET COLOR TO w+/n\n", "x := 1\nSET COLOR TO w + / n\n", 2},
        {"x := a- -b\n", "x := a--b\n", 1},
        {"? x [1]\n", "? x[1]\n", 1},
        {"#define A  1\n", "#define A 1\n", 1},
        {"y := &cA + 1\n", "y := &cA+1\n", 1},
        {"x := 1 // c\n", "x := 1  // c\n", 1},
        {"TEXT\n a  b\nENDTEXT\n", "TEXT\n a b\nENDTEXT\n", 2},
        {"@ 1,2 GET x[1]\n", "@ 1, 2 GET x[ 1 ]\n", 1},
        {"#xcommand SHOW <x> => QOut(<\"x\">)\nSHOW a+b\n", "#xcommand SHOW <x> => QOut(<\"x\">)\nSHOW a + b\n", 2},
        {"INDEX ON a+b TO x\n", "INDEX ON a + b TO x\n", 1},
        {"x := \"a  b\"\n", "x := \"a b\"\n", 1},
    };
    for (const Fault& f : faults) {
        EXPECT_EQ(judgeSpacing(f.before, f.after).line, f.line) << f.before;
    }
    // The opposite check: blanks are added and the second line loses its indentation, yet the
    // verdict must be 0. A judge that reported every difference would fail here.
    EXPECT_EQ(judgeSpacing("x:=f(a,b)\n  IF (x)\n", "x := f( a, b )\nIF ( x )\n").line, 0u);
    EXPECT_EQ(judgeSpacing("SHOW a+b\n", "SHOW a + b\n", {"show"}).line, 1u);
    EXPECT_EQ(judgeSpacing("SHOW a+b\nx:=1\n", "SHOW a + b\nx := 1\n", {}, true).line, 1u);
}

struct Program {
    std::string name;
    std::string text;
};

std::vector<Program> programs()
{
    std::vector<Program> out;
    const std::filesystem::path examples = std::filesystem::path(KELVRA_SOURCE_DIR) / "examples";
    for (const char* name : {"blocks.prg", "invoice.prg"}) out.push_back({name, readFile((examples / name).string())});
    kelvra_bench::Vocabulary vocabulary;
    std::string error;
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void and this one
    // returns the programs.
    EXPECT_TRUE(vocabulary.load(std::string(KELVRA_SOURCE_DIR) + "/data", &error)) << error;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        kelvra_bench::GenOptions options;
        options.targetBytes = 96 << 10;
        options.seed = seed;
        out.push_back({"gen" + std::to_string(seed) + ".prg", kelvra_bench::generateProgramText(vocabulary, options)});
    }
    return out;
}

TEST(SpacingPrograms, NormalizedProgramsKeepTheirMeaning)
{
    Sandbox box;
    box.useBundledWordSets();
    const std::filesystem::path examples = std::filesystem::path(KELVRA_SOURCE_DIR) / "examples";
    box.write("DEFS.HDR", readFile((examples / "DEFS.HDR").string()));
    for (const auto& [name, text] : kelvra_bench::includeFiles()) box.write(name, text);
    for (const Program& p : programs()) {
        box.write(p.name, p.text);
        for (const char* inside : {"add", "remove"}) {
            SCOPED_TRACE(p.name + " spaces-inside=" + inside);
            const std::vector<std::string> args = {"--stdin", "--stdin-name=" + p.name, "--spacing=normalize",
                                                   std::string("--spaces-inside=") + inside};
            RunResult once = box.run(args, {}, "", "", box.work() + "/" + p.name);
            ASSERT_EQ(once.exitCode, 0) << once.err;
            // A header the program could not find may define commands, so the judge is told and
            // holds the output to the stricter reading.
            const bool missing = once.err.find("not found") != std::string::npos;
            const SpacingVerdict v = judgeSpacing(p.text, once.out, {}, missing);
            EXPECT_EQ(v.line, 0u) << v.why;
            // The same input without the spacing options: indentation is the same work in both
            // runs, so a difference from once.out comes from the spacing alone.
            RunResult kept = box.run({"--stdin", "--stdin-name=" + p.name}, {}, "", "", box.work() + "/" + p.name);
            EXPECT_NE(kept.out, once.out) << "the spacing changed nothing";
            box.write("again.prg", once.out);
            // The arguments still give the first name, so only the text on standard input differs
            // from the first run.
            RunResult twice = box.run(args, {}, "", "", box.work() + "/again.prg");
            EXPECT_EQ(twice.out, once.out) << "not formatted already";
        }
    }
}

}  // namespace
}  // namespace kelvra::test
