// standard_input_test.cpp - the format mode on standard input ("-" and
// --stdin), its text kept on every failure, and what the mode tells on
// standard error and how it colours a diff, through the real executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

namespace fs = std::filesystem;

// Runs the program in box with in.prg (holding input) as standard input.
RunResult withInput(const Sandbox& box, const std::string& input, const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {})
{
    box.write("in.prg", input);
    return box.run(args, env, "", "", box.work() + "/in.prg");
}

TEST(StandardInput, DashIsStandardInputForEachMode)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("sub/kelvra.toml", "commands = \"upper\"\n");
    const std::string in = "if x\nsay y\nendif\n";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    } cases[] = {
        {{"--check", "-"}, 1, "-\n"},
        {{"--check", "--stdin-name=sub/a b.prg", "-"}, 1, "sub/a b.prg\n"},
        {{"--diff", "--stdin-name=sub/a.prg", "-"}, 1,
         "--- a/sub/a.prg\n+++ b/sub/a.prg\n@@ -1,3 +1,3 @@\n-if x\n-say y\n-endif\n+IF x\n+   SAY y\n+ENDIF\n"},
        {{"--write", "-", "--stdin-name=sub/a.prg"}, 0, "IF x\n   SAY y\nENDIF\n"},
        {{"--stdin", "--stdin-name=sub/a.prg"}, 0, "IF x\n   SAY y\nENDIF\n"},
        {{"--stdin", "-"}, 0, "if x\n   say y\nendif\n"},
    };
    for (const auto& c : cases) {
        RunResult r = withInput(box, in, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, "");
    }
    // Formatted already: nothing to report.
    for (const char* mode : {"--check", "--diff"}) {
        RunResult r = withInput(box, "if x\n   say y\nendif\n", {mode, "-"});
        EXPECT_EQ(r.exitCode, 0) << mode;
        EXPECT_EQ(r.out, "") << mode;
    }
}

// An editor replaces its text by what the filter writes: on any failure
// that is the input, unchanged, with the cause on standard error.
TEST(StandardInput, FilterThatFailsGivesItsInputBack)
{
    const std::string input = "IF x\r\n\tSAY y  \r\n";
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> args;
        std::string toml;
        std::string err;
    } cases[] = {
        // The classic layout's lines cannot hold a byte 0.
        {"byte_0", std::string("IF x\nSAY \0y\n", 12), {"--stdin", "--style=classic"}, "",
         "kelvra: -: line 2 holds a byte 0\n"},
        {"bad_configuration", input, {"--stdin", "--stdin-name=a.prg"}, "tabsize = 2\n", ""},
        {"missing_word_sets", input, {"--stdin"}, "command-words = \"none.txt\"\n", ""},
        {"missing_config_file", input, {"--stdin", "--config=none.toml"}, "", ""},
        {"unknown_option", input, {"--stdin", "--bogus"}, "",
         "kelvra: unrecognized option '--bogus'\nTry 'kelvra --stdin --help' for more information.\n"},
        {"write_dash_unknown_option", input, {"--write", "--tab-size=x", "-"}, "", ""},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.useTestWordSets();
        if (!c.toml.empty()) box.write("kelvra.toml", c.toml);
        RunResult r = withInput(box, c.input, c.args);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_EQ(visible(r.out), visible(c.input)) << c.name;
        EXPECT_NE(r.err, "") << c.name;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, message(c.err)) << c.name;
        }
    }
    // --check - and --diff - are no filters: their output is a report.
    Sandbox box;
    box.useTestWordSets();
    RunResult r = withInput(box, std::string("SAY \0\n", 6), {"--check", "--style=classic", "-"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
}

// In the classic style, a line that would pass 255 characters once
// indented is kept as read (its case too) and told of; the rest of the file
// is formatted, and the exit code is the one without the warning.
TEST(StandardInput, LongLineIsKeptWithAWarning)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "style = \"classic\"\ncommands = \"lower\"\n");
    const std::string wide = "  SAY " + std::string(245, 'w') + "\t";  // 252 bytes as read, 249 trimmed
    const std::string in = "IF a\nIF b\n" + wide + "\nSAY c\nENDIF\nENDIF\n";
    RunResult r = withInput(box, in, {"--stdin", "--stdin-name=w.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(visible(r.out), visible("if a\n   if b\n" + wide + "\n      say c\n   endif\nendif\n"));
    EXPECT_EQ(r.err, message("kelvra: w.prg: line 3: warning: a line would reach 255 characters once indented "
                             "(indentation 6); kept as read\n"));
    box.write("w.prg", in);
    r = box.run({"--write", "w.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("1 changed, 0 unchanged, 0 failed"), std::string::npos) << r.err;
    r = box.run({"--check", "w.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

TEST(FormatModeOutput, VerboseTellsEachFileQuietNothing)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", " IF x\n");
    box.write("b.prg", "IF x\n");
    box.write("c.prg", std::string("x\0\n", 3));
    RunResult r = box.run({"--check", "--verbose", "--style=classic", "a.prg", "b.prg", "c.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "a.prg\n");
    EXPECT_EQ(r.err, message("kelvra: a.prg: would reformat\nkelvra: b.prg: unchanged\n"
                             "kelvra: c.prg: line 1 holds a byte 0; left unchanged\n"
                             "kelvra: 1 would change, 1 unchanged, 1 failed\n"));
    r = box.run({"--write", "-v", "a.prg", "b.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, message("kelvra: a.prg: reformatted\nkelvra: b.prg: unchanged\n"
                             "kelvra: 1 changed, 1 unchanged, 0 failed\n"));
    box.write("a.prg", " IF x\n");
    r = box.run({"--write", "-q", "a.prg", "b.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(box.work() + "/a.prg"), "IF x\n");
}

// --quiet leaves only errors on standard error: no warning of the
// formatter, the walk or the replace, no note of a header, no summary.
TEST(FormatModeOutput, QuietLeavesOnlyErrors)
{
    if (underRunner()) GTEST_SKIP() << "links are POSIX ones";
    Sandbox box;
    box.useTestWordSets();
    box.write("tree/a.prg", "FUNCTION A\nIF x\nFUNCTION B\n");
    box.write("tree/h.prg", "#include \"gone.ch\"\n  ? K_ESC\n");
    box.write("tree/t.prg.kelvra-Ab12Cd", " IF half");
    // A file that fails: a byte 0 in the classic style.
    box.write("tree/old/kelvra.toml", "style = \"classic\"\n");
    box.write("tree/old/z.prg", std::string("x\0\n", 3));
    box.write("out.prg", "x\n");
    fs::create_symlink("../out.prg", box.work() + "/tree/out.prg");
    fs::create_hard_link(box.work() + "/tree/h.prg", box.work() + "/h2.prg");
    const std::string error = "kelvra: tree/old/z.prg: line 1 holds a byte 0; left unchanged\n";
    // The routine whose blocks do not balance is laid out, with its warning.
    RunResult r = box.run({"--check", "--variables=lower", "--unbalanced=format", "tree"});
    EXPECT_EQ(r.err, "kelvra: tree/out.prg: skipped, a link to a file outside tree\n"
                     "kelvra: tree/t.prg.kelvra-Ab12Cd: skipped, a temporary file left by an interrupted run\n"
                     "kelvra: tree/a.prg: line 3: warning: the IF opened at line 2 is not closed before it\n" +
                     error + "kelvra: tree/h.prg: header gone.ch not found; words in capitals keep their case\n" +
                         "kelvra: 2 would change, 0 unchanged, 1 failed\n");
    r = box.run({"--write", "-q", "--variables=lower", "--unbalanced=format", "tree"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, error);  // the hard link's note is a warning too
    EXPECT_EQ(readFile(box.work() + "/tree/h.prg"), "#include \"gone.ch\"\n? K_ESC\n");
    r = withInput(box, "FUNCTION A\nIF x\nFUNCTION B\n", {"--stdin", "--quiet", "--unbalanced=format"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "FUNCTION A\n   IF x\nFUNCTION B\n");
    EXPECT_EQ(r.err, "");
}

TEST(FormatModeOutput, DiffInColour)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", " IF x\nSAY y\n");
    const std::string plain = "--- a/a.prg\n+++ b/a.prg\n@@ -1,2 +1,2 @@\n- IF x\n-SAY y\n+IF x\n+   SAY y\n";
    const std::string coloured =
        "\x1b[1m--- a/a.prg\x1b[0m\n\x1b[1m+++ b/a.prg\x1b[0m\n\x1b[36m@@ -1,2 +1,2 @@\x1b[0m\n"
        "\x1b[31m- IF x\x1b[0m\n\x1b[31m-SAY y\x1b[0m\n\x1b[32m+IF x\x1b[0m\n\x1b[32m+   SAY y\x1b[0m\n";
    EXPECT_EQ(box.run({"--diff", "a.prg"}).out, plain);  // auto: standard output is a pipe
    EXPECT_EQ(box.run({"--diff", "--color=never", "a.prg"}).out, plain);
    EXPECT_EQ(box.run({"--diff", "--color=always", "a.prg"}).out, coloured);
    EXPECT_EQ(box.run({"--diff", "--color=always", "a.prg"}, {"NO_COLOR=1"}).out, coloured);
    // As in GNU tools, --color alone is always, and takes no next argument.
    EXPECT_EQ(box.run({"--diff", "--color", "a.prg"}).out, coloured);
    RunResult r = box.run({"--diff", "--color", "never", "a.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, coloured);
    EXPECT_EQ(r.err, message("kelvra: never: no such file or directory\nkelvra: 1 would change, 0 unchanged, 1 failed\n"));
    r = box.run({"--diff", "--color=sometimes", "a.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, message("kelvra: --color: 'sometimes' is not auto, always or never\n"
                             "Try 'kelvra --diff --help' for more information.\n"));
    // auto on a terminal: script(1) gives the program one; NO_COLOR turns it off.
    if (underRunner() || std::system("command -v script >/dev/null 2>&1") != 0) return;
    for (const char* noColour : {"", "NO_COLOR=1 "}) {
        std::string cmd = "cd '" + box.work() + "' && " + noColour + "script -qec \"'" + box.bin() +
                          "/kelvra' --diff a.prg\" /dev/null > tty.out";
        ASSERT_EQ(std::system(cmd.c_str()) >> 8, 1) << cmd;
        std::string seen = readFile(box.work() + "/tty.out");
        // The terminal turns each LF into CR LF.
        std::string expected;
        // The summary on standard error comes after the diff.
        for (char ch : std::string(*noColour ? plain : coloured) + "kelvra: 1 would change, 0 unchanged, 0 failed\n") {
            expected += ch == '\n' ? "\r\n" : std::string(1, ch);
        }
        EXPECT_EQ(visible(seen), visible(expected)) << noColour;
    }
}

}  // namespace
}  // namespace kelvra::test
