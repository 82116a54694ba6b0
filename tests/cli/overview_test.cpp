// overview_test.cpp - `kelvra --help`, `kelvra --version` and long options
// that no mode knows, through the real executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

// Runs the real program with chosen argument lists and checks exit code, standard output and
// standard error together. Each test builds its own Sandbox, so no files or settings carry over
// from one test to the next. Word sets and input files have to be in place before the run that
// reads them. Tests with several cases loop over a list or table and stream an argument or the
// output into most checks, so a failure names its case.
TEST(Overview, HelpShowsEveryModeInLinesEndedByLf)
{
    Sandbox box;
    // The test never creates prog.prg, so the second list passes only if help needs no such file.
    // Only the first list spells out its type, because the loop deduces the element type from it.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"--help", "prog.prg", "/s"}}) {
        RunResult r = box.run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // Searching backwards from position 0 can match only at the very start. Stopping here on
        // failure also keeps back() below from running on an empty string.
        ASSERT_EQ(r.out.rfind("Usage: kelvra FILE [/OPTION]...", 0), 0u) << r.out;
        ASSERT_EQ(r.out.back(), '\n');
        EXPECT_EQ(r.out.find('\r'), std::string::npos);
        EXPECT_EQ(r.out.find("\n\n\n"), std::string::npos);
        // The leading newline and two spaces pin an entry to the start of a line, and the trailing
        // space keeps a longer name from matching.
        for (const char* mode : {"kelvra --write ", "kelvra --check ", "kelvra --diff ", "kelvra --stdin ",
                                 "kelvra --suggest-config ", "kelvra --html ", "\n  /M ", "\n  /I ", "\n  /Px ", "\n  /S ", "\n  /Tx ",
                                 "\n  /Cx ", "\n  /H ", "\n  --version "}) {
            EXPECT_NE(r.out.find(mode), std::string::npos) << mode;
        }
        std::size_t start = 0;
        while (start < r.out.size()) {
            // The final newline asserted above means find always succeeds. Without it, end + 1
            // would wrap to 0 and the loop would never finish.
            std::size_t end = r.out.find('\n', start);
            EXPECT_LE(end - start, 79u) << r.out.substr(start, end - start);
            start = end + 1;
        }
    }
}

// -h is --help wherever --help is: alone, and after each mode's option.
// A file named -h is listed as ./-h, or with options after it.
TEST(Overview, ShortHelpIsHelp)
{
    Sandbox box;
    box.useTestWordSets();
    const struct {
        std::vector<std::string> shortForm;
        std::vector<std::string> longForm;
    } cases[] = {
        {{"-h"}, {"--help"}},
        {{"--check", "-h"}, {"--check", "--help"}},
        {{"--write", "a.prg", "-h"}, {"--write", "--help"}},
        {{"--diff", "-h"}, {"--diff", "--help"}},
        {{"--stdin", "-h"}, {"--stdin", "--help"}},
        {{"--html", "-h"}, {"--html", "--help"}},
        {{"--suggest-config", "-h"}, {"--suggest-config", "--help"}},
    };
    for (const auto& c : cases) {
        RunResult shortHelp = box.run(c.shortForm);
        RunResult longHelp = box.run(c.longForm);
        EXPECT_EQ(shortHelp.exitCode, 0) << c.longForm[0];
        EXPECT_EQ(shortHelp.err, "") << c.longForm[0];
        EXPECT_EQ(shortHelp.out, longHelp.out) << c.longForm[0];
        // Equal texts alone would not show that the help mentions the short form.
        EXPECT_NE(shortHelp.out.find("-h,"), std::string::npos) << c.longForm[0];
    }
    box.write("-h", crlfFile({"IF x"}));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"./-h"}, {"-h", "/c0"}}) {
        RunResult r = box.run(args);
        EXPECT_EQ(r.exitCode, 0) << args.back();
        // The single argument ./-h expects the lowercased listing, while -h with /c0 expects IF as
        // written.
        EXPECT_EQ(visible(r.out), visible(listing({args.size() == 1 ? "if x" : "IF x"}))) << args.back();
    }
}

TEST(Overview, VersionIsOneLine)
{
    Sandbox box;
    RunResult r = box.run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("kelvra ") + KELVRA_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// GNU's wording, exit code 2 and nothing on standard output, in every
// front end but --html (which keeps its 9).
TEST(Overview, UnknownLongOptionsAreUsageErrors)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", "if x\n");
    // An empty err means the wording is left open, but some message is still required. Each row
    // needs at least two arguments, since args[1] labels failures.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"--chek", "a.prg"}, 2, "kelvra: unrecognized option '--chek'\nTry 'kelvra --help' for more information.\n"},
        {{"--check", "--chek", "a.prg"}, 2,
         "kelvra: unrecognized option '--chek'\nTry 'kelvra --check --help' for more information.\n"},
        {{"--stdin", "--tab-size=x"}, 2, ""},
        {{"--diff", "--color=sometimes", "a.prg"}, 2, ""},
        {{"--write", "--jobs=0", "a.prg"}, 2, ""},
        {{"--check", "-", "a.prg"}, 2,
         "kelvra: '-' (standard input) must be the only PATH\nTry 'kelvra --check --help' for more information.\n"},
        {{"--html", "--chek", "a.prg"}, 9, ""},
    };
    for (const auto& c : cases) {
        RunResult r = box.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
        EXPECT_EQ(r.out, "") << c.args[1];
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, message(c.err));
        }
        EXPECT_NE(r.err, "") << c.args[1];
    }
}

// A file named like an option is still listed the classic way.
TEST(Overview, FileNamedLikeAnOptionIsListed)
{
    Sandbox box;
    box.useTestWordSets();
    // Unlike --chek above, this name exists in the sandbox when the program runs.
    box.write("--odd.prg", crlfFile({"IF x"}));
    RunResult r = box.run({"--odd.prg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(visible(r.out), visible(listing({"if x"})));
}

}  // namespace
}  // namespace kelvra::test
