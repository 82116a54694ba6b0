// suggest_config_test.cpp - kelvra --suggest-config through the real
// executable: a small tree written in a known style gets that style back,
// byte for byte, with counts that the format mode's own diff confirms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

// The lines a unified diff takes away.
std::size_t removedLines(const std::string& diff)
{
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < diff.size()) {
        std::size_t end = diff.find('\n', pos);
        if (end == std::string::npos) end = diff.size();
        if (diff[pos] == '-' && diff.compare(pos, 4, "--- ") != 0) ++n;
        pos = end + 1;
    }
    return n;
}

// Two steps of 2, routine bodies flat, CASE one step in, directives nested,
// continuations one step in; commands in capitals, functions in lower case,
// variables in mixed case, directive words in lower case. One statement
// (the first line of a continued one) is a column off, so continuations
// kept where they are would move with it.
void writeStyledTree(const Sandbox& box)
{
    box.write("src/a.prg", R"(#define LIMIT 10
FUNCTION Main( nCount )
LOCAL cName := "x", nTotal := 0
IF nCount > LIMIT
  DO CASE
    CASE nCount == 1
      nTotal := len( cName )
    OTHERWISE
     nTotal := str( nCount ) + ;
        cName
  ENDCASE
ENDIF
#ifdef DEBUG
  #define TRACE 1
  ? nTotal
#endif
RETURN nTotal
)");
    box.write("src/lib/b.prg", R"(PROCEDURE Show( cText )
DO WHILE .T.
  ? upper( cText ), ;
    trim( cText )
  EXIT
ENDDO
RETURN
)");
}

const std::string kStyle = "style = \"structured\"\n"
                           "tab-size = 2\n"
                           "routine-bodies = \"flat\"\n"
                           "case-indent = \"nested\"\n"
                           "directives-at = \"nested\"\n"
                           "continuation = \"indent\"\n"
                           "commands = \"upper\"\n"
                           "functions = \"lower\"\n"
                           "variables = \"keep\"\n"
                           "directives = \"lower\"\n";

TEST(SuggestConfig, FindsTheStyleATreeIsWrittenIn)
{
    Sandbox box;
    box.useBundledWordSets();
    writeStyledTree(box);
    // The counts, as the format mode's diff has them.
    const RunResult byDefaults = box.run({"--diff", "--no-config", "src"});
    ASSERT_EQ(byDefaults.exitCode, 1) << byDefaults.err;
    box.write("style.toml", kStyle);
    const RunResult byStyle = box.run({"--diff", "--config=style.toml", "src"});
    ASSERT_EQ(byStyle.exitCode, 1) << byStyle.err;
    ASSERT_EQ(removedLines(byStyle.out), 1u) << byStyle.out;

    const RunResult r = box.run({"--suggest-config", "--no-config", "src"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kStyle);
    EXPECT_EQ(r.err, message("kelvra: 1 of 24 lines in 2 files change with this configuration, " +
                             std::to_string(removedLines(byDefaults.out)) + " with the defaults\n"));

    // What it prints is a configuration the format mode takes as it is.
    box.write("kelvra.toml", r.out);
    const RunResult check = box.run({"--diff", "src"});
    EXPECT_EQ(check.out, byStyle.out);
}

TEST(SuggestConfig, OptionsFixTheirKeysAndTheConfigurationsKeysAreSearched)
{
    Sandbox box;
    box.useBundledWordSets();
    writeStyledTree(box);
    // The configuration's searched keys are no starting point; its other
    // keys (here, which files a walk takes) apply.
    box.write("src/kelvra.toml", "tab-size = 8\ncommands = \"lower\"\nexclude = [\"lib/*\"]\n");
    const RunResult r = box.run({"--suggest-config", "--continuation=keep", "--functions=keep", "src"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string expected = kStyle;
    expected.replace(expected.find("continuation = \"indent\""), 23, "continuation = \"keep\"");
    expected.replace(expected.find("functions = \"lower\""), 19, "functions = \"keep\"");
    EXPECT_EQ(r.out, expected);
    // The statement a column off, and its continuation with it.
    EXPECT_EQ(r.err.rfind("kelvra: 2 of 17 lines in 1 file change with this configuration, ", 0), 0u) << r.err;
}

TEST(SuggestConfig, UsageAndFileErrors)
{
    Sandbox box;
    box.useBundledWordSets();
    box.write("a.prg", "? 1\n");
    box.mkdir("empty");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // its first line
    };
    const std::vector<Case> cases = {
        {{"--suggest-config"}, 2, "kelvra: no PATH given"},
        {{"--suggest-config", "-"}, 2, "kelvra: --suggest-config reads files, not standard input"},
        {{"--suggest-config", "--tab-size=x", "a.prg"}, 2, "kelvra: --tab-size: 'x' is not 0 to 99"},
        {{"--suggest-config", "--frob", "a.prg"}, 2, "kelvra: unrecognized option '--frob'"},
        {{"--suggest-config", "--config=none.toml", "a.prg"}, 2, "kelvra: none.toml: "},
        {{"--suggest-config", "--no-config", "empty"}, 2, "kelvra: no files to read; nothing to suggest"},
    };
    for (const Case& c : cases) {
        const RunResult r = box.run(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    }
    // A missing file is reported; the others still get their suggestion.
    const RunResult r = box.run({"--suggest-config", "--no-config", "a.prg", "gone.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out.rfind("style = \"structured\"\n", 0), 0u) << r.out;
    EXPECT_NE(r.err.find("gone.prg"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kelvra: 0 of 1 lines in 1 file change with this configuration, 0 with the defaults"),
              std::string::npos)
        << r.err;

    const RunResult help = box.run({"--suggest-config", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: kelvra --suggest-config [OPTION]... PATH...\n", 0), 0u) << help.out;
}

}  // namespace
}  // namespace kelvra::test
