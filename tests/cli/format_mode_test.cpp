// format_mode_test.cpp - the format mode through the real executable, in a
// temporary tree: each line-end kind and the other rules of one file, the
// four modes' output and exit codes, configuration, word sets, links,
// permissions, jobs and time stamps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "program_gen.h"
#include "support/file_lines.h"
#include "support/sandbox.h"

namespace kelvra::test {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Case {
    const char* name;
    std::string input;
    std::string expected;  // what --write leaves; equal to input when it fails
    int checkExit;         // 0 unchanged, 1 changed, 2 failed
    std::string message;   // the failure's message on standard error
    std::vector<std::string> options = {};  // given to every run, before the file
};

// The case's name, in place of its bytes, wherever the test prints a parameter.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

std::vector<Case> cases()
{
    std::string longLine = "ENDIF " + std::string(294, 'a');  // 300 bytes, no tab command
    std::string nearLimit = "SAY " + std::string(248, 'b');   // 252 bytes: 255 once indented
    std::string nearIf = std::string(249, 'e');                // "IF " and these: 252 bytes
    std::string longOpen = "/* " + std::string(297, 'c');         // 300 bytes that open a block comment
    std::string longClose = std::string(292, 'd') + " */ IF q";  // and 300 that close it
    // Modern comments: the lines after the one that opens a block comment, up
    // to the one that closes it, and the lines between "text" and "endtext"
    // are kept byte for byte; their words set no tab command.
    const std::string block = "FUNCTION Main\n  /* For each Item \n\t  If Done  \n  */  \nSAY x\n";
    return {
        {"crlf", "IF x\r\nSAY y\r\nENDIF\r\n", "if x\r\n   say y\r\nendif\r\n", 1, ""},
        {"lf", "IF x\nSAY y\nENDIF\n", "if x\n   say y\nendif\n", 1, ""},
        {"cr", "IF x\rSAY y\rENDIF\r", "if x\r   say y\rendif\r", 1, ""},
        {"cr_lfs", "IF x\r\n\n\nSAY y\r\rENDIF", "if x\r\n\n\n   say y\r\rendif", 1, ""},
        {"blank_lf_after_cr", "SAY x\r \nSAY y\n", "say x\r \nsay y\n", 1, ""},
        {"no_final_end", "say x\r\nSAY X", "say x\r\nsay X", 1, ""},
        {"ctrl_z_tail", "SAY X\r\n\x1aIF  \r\nrest", "say X\r\n\x1aIF  \r\nrest", 1, ""},
        {"leading_tabs_trailing_blanks", "IF x\n\t\tSAY y\t \n \t\nENDIF", "if x\n   say y\n\nendif", 1, ""},
        {"formatted", "if x\r\n   say y\r\nendif\r\n", "if x\r\n   say y\r\nendif\r\n", 0, ""},
        // The classic layout's limits: a line too long to format is kept; one
        // that indenting would take past 255 characters is kept as read, its
        // own blanks too, with a warning; its tab command still moves the
        // lines after it.
        {"long_line", "IF x\n" + longLine + "  \nSAY b\n", "if x\n" + longLine + "  \n   say b\n", 1, "",
         {"--style=classic"}},
        {"near_limit", "IF x\n" + nearLimit + "\n", "if x\n" + nearLimit + "\n", 1,
         "kelvra: f.prg: line 2: warning: a line would reach 255 characters once indented (indentation 3); kept as read\n",
         {"--style=classic"}},
        {"near_limit_opens_a_block", "IF a\n\t IF " + nearIf + " \nSAY z\nENDIF\nENDIF\n",
         "if a\n\t IF " + nearIf + " \n      say z\n   endif\nendif\n", 1,
         "kelvra: f.prg: line 2: warning: a line would reach 255 characters once indented (indentation 3); kept as read\n",
         {"--style=classic"}},
        // A byte 0 is a byte like any other to the structured layout, in a
        // string or not; the classic layout's lines cannot hold one.
        {"byte_0", std::string("IF x\n? \"a\0b\"\n\0\nENDIF\n", 21),
         std::string("if x\n   ? \"a\0b\"\n   \0\nendif\n", 27), 1, ""},
        {"byte_0_classic", std::string("SAY x\n\0\n", 8), std::string("SAY x\n\0\n", 8), 2,
         "kelvra: f.prg: line 2 holds a byte 0; left unchanged\n", {"--style=classic"}},
        // Deeper than both its neighbours, the comment keeps its offset
        // from the body, and moves as one piece; its words keep their case.
        {"block_comment_moves", block, "function Main\n     /* For each Item\n        If Done\n     */\n   say x\n", 1, ""},
        // Classic: "/*" is code, "/" and "*" operators between names; "*/"
        // alone is a whole-line comment; "If" opens a block.
        {"block_comment_classic", block, "function Main\n   /* For each Item\n   if Done\n      */\n      say x\n", 1,
         "", {"--classic-comments", "--style=classic"}},
        // The line that ends a block comment moves with it; the IF after
        // the comment's end opens a block of the layout.
        {"code_after_block_end", "IF x\r\n/* Note\r\n  end */ IF y  \r\nSAY z\r\nENDIF\r\n",
         "if x\r\n   /* Note\r\n     end */ if y\r\n      say z\r\n   endif\r\n", 1, ""},
        {"text_block", "IF x\nTEXT\n  If Done  \n \t \n\tFor each\nENDTEXT\nSAY y\nENDIF\n",
         "if x\n   TEXT\n  If Done  \n \t \n\tFor each\n   ENDTEXT\n   say y\nendif\n", 1, ""},
        {"long_lines_open_and_close_a_block", "IF x\n" + longOpen + "\nIF y\n" + longClose + "\nSAY z\nENDIF\n",
         "if x\n" + longOpen + "\nIF y\n" + longClose + "\n   say z\nendif\n", 1, "", {"--style=classic"}},
    };
}

class FormatModeTable : public ::testing::TestWithParam<Case> {};

TEST_P(FormatModeTable, EachModeOnOneFile)
{
    const Case& c = GetParam();
    Sandbox box;
    box.useTestWordSets();
    box.write("f.prg", c.input);

    // Lower case for every word, as the listing's defaults: the table is
    // about the file's rules, the letter case shows which words were formatted.
    auto args = [&c](std::vector<std::string> mode) {
        mode.insert(mode.begin() + 1, c.options.begin(), c.options.end());
        mode.insert(mode.begin() + 1, {"--commands=lower", "--functions=lower", "--variables=lower"});
        return mode;
    };

    RunResult check = box.run(args({"--check", "f.prg"}));
    EXPECT_EQ(check.exitCode, c.checkExit);
    EXPECT_EQ(check.out, c.checkExit == 1 ? "f.prg\n" : "");
    const char* summary[] = {"kelvra: 0 would change, 1 unchanged, 0 failed\n",
                             "kelvra: 1 would change, 0 unchanged, 0 failed\n",
                             "kelvra: 0 would change, 0 unchanged, 1 failed\n"};
    EXPECT_EQ(check.err, message(c.message + summary[c.checkExit]));

    box.write("in.prg", c.input);
    RunResult filtered = box.run(args({"--stdin", "--stdin-name=f.prg"}), {}, "", "", box.work() + "/in.prg");
    EXPECT_EQ(filtered.exitCode, c.checkExit == 2 ? 2 : 0);
    // A filter that fails gives its input back.
    EXPECT_EQ(visible(filtered.out), visible(c.expected));

    RunResult diff = box.run(args({"--diff", "f.prg"}));
    EXPECT_EQ(diff.exitCode, c.checkExit);
    EXPECT_EQ(diff.err, check.err);
    fs::copy_file(box.work() + "/f.prg", box.work() + "/patched.prg");
    if (c.checkExit == 1) {
        box.write("d.patch", diff.out);
        // patch -p1 on a/f.prg: the patched copy stands in for it.
        std::string cmd = "cd '" + box.work() + "' && patch -s --binary -p1 -o patched.prg f.prg < d.patch";
        if (std::system("command -v patch >/dev/null") == 0) {
            ASSERT_EQ(std::system(cmd.c_str()), 0) << diff.out;
        }
    }

    RunResult write = box.run(args({"--write", "f.prg"}));
    EXPECT_EQ(write.exitCode, c.checkExit == 2 ? 2 : 0);
    std::string written = readBytes(box.work() + "/f.prg");
    EXPECT_EQ(visible(written), visible(c.expected));
    if (c.checkExit == 1 && std::system("command -v patch >/dev/null") == 0) {
        EXPECT_EQ(visible(readBytes(box.work() + "/patched.prg")), visible(written));
    }
    EXPECT_EQ(visible(filtered.out), visible(written));
    RunResult again = box.run(args({"--check", "f.prg"}));
    EXPECT_EQ(again.exitCode, c.checkExit == 2 ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Files, FormatModeTable, ::testing::ValuesIn(cases()), caseName);

std::string programFile(int i)
{
    return "IF a" + std::to_string(i) + "\r\n\tSAY Len(x)   \r\nENDIF\r\n";
}

// A 16 MiB program through --check, --write and --stdin takes the file, its
// result and a window of lines' tokens and summary (about 2.2 bytes of
// memory a byte, and a few MiB that any run takes), not the tokens of the
// whole file (6 to 7 bytes a byte).
TEST(FormatMode, MemoryOfALargeFileIsTheFileAndItsResult)
{
#if defined(KELVRA_SANITIZED)
    GTEST_SKIP() << "the sanitizers take memory of their own";
#endif
    if (underRunner()) GTEST_SKIP() << "the runner's memory is not the program's";
    kelvra_bench::Vocabulary vocabulary;
    std::string error;
    ASSERT_TRUE(vocabulary.load(std::string(KELVRA_SOURCE_DIR) + "/data", &error)) << error;
    kelvra_bench::GenOptions options;
    options.targetBytes = 16u << 20;
    options.seed = 7;
    const std::string program = kelvra_bench::generateProgramText(vocabulary, options);
    Sandbox box;
    box.useBundledWordSets();
    box.write("big.prg", program);
    const long bound = static_cast<long>(program.size() * 5 / 2 / 1024) + 16 * 1024;
    RunResult r = box.run({"--check", "--no-config", "big.prg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_LT(r.maxRssKb, bound) << "--check: peak resident memory in KiB";
    r = box.run({"--stdin", "--no-config"}, {}, "", "/dev/null", box.work() + "/big.prg");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(r.maxRssKb, bound) << "--stdin: peak resident memory in KiB";
    // The diff goes out as it is made, whatever its size (here half as
    // large again as the file).
    r = box.run({"--diff", "--no-config", "big.prg"}, {}, "", box.work() + "/one.diff");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_LT(r.maxRssKb, bound) << "--diff: peak resident memory in KiB";
    // So does the diff of a job whose file is the next to be written, and
    // the files' diffs come in their order.
    box.write("a.prg", "IF x\n  y()\nENDIF\n");
    box.write("c.prg", "IF z\n  y()\nENDIF\n");
    r = box.run({"--diff", "--no-config", "--jobs=1", "a.prg", "c.prg"});
    const std::string small = r.out;
    const std::size_t aEnd = small.find("--- a/c.prg");
    ASSERT_NE(aEnd, std::string::npos) << small;
    r = box.run({"--diff", "--no-config", "--jobs=4", "a.prg", "big.prg", "c.prg"}, {}, "", box.work() + "/jobs.diff");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_LT(r.maxRssKb, bound) << "--diff --jobs=4: peak resident memory in KiB";
    EXPECT_TRUE(readBytes(box.work() + "/jobs.diff") ==
                small.substr(0, aEnd) + readBytes(box.work() + "/one.diff") + small.substr(aEnd));
    r = box.run({"--write", "--no-config", "big.prg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(r.maxRssKb, bound) << "--write: peak resident memory in KiB";
    // The spacing goes window by window too.
    box.write("big.prg", program);
    r = box.run({"--check", "--no-config", "--spacing=normalize", "big.prg"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_LT(r.maxRssKb, bound) << "--check --spacing=normalize: peak resident memory in KiB";
}

TEST(FormatMode, ConfigurationFromAParentOverriddenByAnOption)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "commands = \"upper\"\ntab-size = 2\n");
    box.write("sub/deep/a.prg", "if x\nsay y\nendif\n");
    RunResult r = box.run({"--write", "--quiet", "deep"}, {}, "sub");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readBytes(box.work() + "/sub/deep/a.prg"), "IF x\n  SAY y\nENDIF\n");
    r = box.run({"--write", "--commands=lower", "deep"}, {}, "sub");
    EXPECT_EQ(r.err, message("kelvra: 1 changed, 0 unchanged, 0 failed\n"));
    EXPECT_EQ(readBytes(box.work() + "/sub/deep/a.prg"), "if x\n  say y\nendif\n");
    r = box.run({"--check", "--no-config", "sub"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "sub/deep/a.prg\n");
}

TEST(FormatMode, BadConfigurationNamesFileLineAndKeyAndWritesNothing)
{
    struct Bad {
        std::string toml;
        std::string message;
    };
    const std::vector<Bad> bad = {
        {"commands = \"upper\"\ntabsize = 2\n", "kelvra: ./kelvra.toml:2: unknown key 'tabsize'\n"},
        {"tab-size = \"x\"\n", "kelvra: ./kelvra.toml:1: key 'tab-size': expected a whole number from 0 to 99\n"},
        {"\ncomments = \"new\"\n", "kelvra: ./kelvra.toml:2: key 'comments': expected \"modern\" or \"classic\"\n"},
        // The parser's words quote the line end it saw: still one line.
        {"commands = i\r\n", "kelvra: ./kelvra.toml:1: Error while parsing floating-point: expected 'inf', saw 'i\\r'\n"},
    };
    for (const Bad& b : bad) {
        Sandbox box;
        box.useTestWordSets();
        box.write("kelvra.toml", b.toml);
        box.write("a.prg", "IF x\n");
        RunResult r = box.run({"--write", "."});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        std::string err = r.err;
        // The path is the absolute one the search found (with the system's
        // separator); compare from the directory on.
        std::size_t cut = err.find("kelvra.toml");
        ASSERT_TRUE(cut != std::string::npos && cut > 0 && (err[cut - 1] == '/' || err[cut - 1] == '\\')) << err;
        EXPECT_EQ("kelvra: ./" + err.substr(cut), message(b.message));
        EXPECT_EQ(readBytes(box.work() + "/a.prg"), "IF x\n");
    }
}

TEST(FormatMode, ProjectWordSets)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "command-words = \"words/cmds.txt\"\nfunction-names = \"words/funcs.txt\"\n");
    box.write("words/cmds.txt", "loop,1\nendloop,2\n");
    box.write("words/funcs.txt", "mine\n");
    box.write("a.prg", "LOOP\nX = mine(1)\nENDLOOP\nIF y\n");
    // The word set's tab commands lay the lines out in the classic style.
    RunResult r = box.run({"--stdin", "--functions=upper", "--style=classic", "--stdin-name=a.prg"}, {}, "", "",
                          box.work() + "/a.prg");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "LOOP\n   X = MINE(1)\nENDLOOP\nIF y\n");

    box.write("words/cmds.txt", "loop,9\n");
    r = box.run({"--check", "a.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(message("words/cmds.txt: line 1: illegal tab command in commands.txt loop (tab command 9 is not between 0 and 4)\n")), std::string::npos) << r.err;
}

TEST(FormatMode, ReadOnlyFileIsLeftAlone)
{
    Sandbox box;
    box.useTestWordSets();
    if (::geteuid() == 0) box.runAsUser(65534, 65534);
    box.write("ro.prg", " IF x\n");
    box.write("rw.prg", " IF x\n");
    fs::permissions(box.work(), fs::perms::all);
    fs::permissions(box.work() + "/ro.prg", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(box.work() + "/rw.prg", fs::perms::all);
    // The user's own files: another owner could not be kept, and is refused.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((box.work() + "/ro.prg").c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown((box.work() + "/rw.prg").c_str(), 65534, 65534), 0);
    }
    RunResult r = box.run({"--write", "ro.prg", "rw.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(readBytes(box.work() + "/ro.prg"), " IF x\n");
    EXPECT_EQ(readBytes(box.work() + "/rw.prg"), "IF x\n");
    EXPECT_NE(r.err.find("kelvra: ro.prg: the file is read-only; it is left as it is\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 changed, 0 unchanged, 1 failed"), std::string::npos) << r.err;
}

TEST(FormatMode, LinksToFilesAreFollowedLinksToDirectoriesNot)
{
    if (underRunner()) GTEST_SKIP() << "symbolic links of the test tree are POSIX ones";
    Sandbox box;
    box.useTestWordSets();
    box.write("tree/real/real.prg", " IF x\n");
    box.write("tree/a.prg", " IF y\n");
    fs::create_symlink("real/real.prg", box.work() + "/tree/link.prg");
    fs::create_directory_symlink("..", box.work() + "/tree/loop");
    RunResult r = box.run({"--check", "tree"});
    EXPECT_EQ(r.exitCode, 1);
    // The file reached through the link and by its own name is taken once.
    EXPECT_EQ(r.out, "tree/a.prg\ntree/real/real.prg\n");
    r = box.run({"--write", "--quiet", "tree"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(box.work() + "/tree/link.prg"));
    EXPECT_EQ(readBytes(box.work() + "/tree/real/real.prg"), "IF x\n");
}

TEST(FormatMode, ExitCodesAndUsageErrors)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("ok.prg", "if x\n");
    EXPECT_EQ(box.run({"--check", "ok.prg"}).exitCode, 0);
    EXPECT_EQ(box.run({"--diff", "ok.prg"}).exitCode, 0);
    EXPECT_EQ(box.run({"--write", "ok.prg"}).exitCode, 0);
    EXPECT_EQ(box.run({"--stdin"}).exitCode, 0);
    RunResult r = box.run({"--check", "--bogus", "ok.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    r = box.run({"--check", "missing.prg", "ok.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, message("kelvra: missing.prg: no such file or directory\n"
                             "kelvra: 0 would change, 1 unchanged, 1 failed\n"));
    r = box.run({"--stdin", "ok.prg"});
    EXPECT_EQ(r.exitCode, 2);
    r = box.run({"--check", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("Usage: kelvra --write", 0), 0u) << r.out;
    // "--" ends the options: a file may be named like one.
    box.write("--x.prg", " IF x\n");
    r = box.run({"--check", "--", "--x.prg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "--x.prg\n");
}

TEST(FormatMode, JobsGiveTheSameBytesAndOrder)
{
    Sandbox box;
    box.useTestWordSets();
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i) + (i % 2 ? ".PRG" : ".hdr");
        box.write(name, programFile(i));
        names.push_back(name);
    }
    box.write(".hidden/x.prg", "IF x\n");
    box.write("d0/skip.txt", "IF x\n");
    std::sort(names.begin(), names.end());
    std::string expected;
    for (const std::string& n : names) expected += n + "\n";
    RunResult one = box.run({"--check", "--jobs", "1", "."});
    RunResult eight = box.run({"--check", "--jobs=8", "."});
    EXPECT_EQ(one.out, expected);
    EXPECT_EQ(eight.out, expected);
    RunResult d1 = box.run({"--diff", "--jobs=1", "."});
    RunResult d8 = box.run({"--diff", "--jobs=8", "--exclude=d2", "."});
    EXPECT_EQ(d1.exitCode, 1);
    EXPECT_NE(d1.out, d8.out);  // the exclusion takes d2 away
    RunResult d8all = box.run({"--diff", "--jobs=8", "."});
    EXPECT_EQ(d1.out, d8all.out);
}

// With any number of jobs (the reporting thread formatting files too) every
// message comes in the order of the files: the changed files on standard
// output; each file's warnings, failure or --verbose line; then the notes of
// missing headers in the order they were first met, and the summary.
TEST(FormatMode, MessagesKeepTheFilesOrderWhateverTheJobs)
{
    Sandbox box;
    box.useBundledWordSets();
    struct Kind {
        std::string text;
        std::string line;  // what --verbose says of it, "" for a failure
    };
    const Kind kinds[] = {
        {"IF x\n? 1\nENDIF\n", "would reformat"},
        {"IF x\n   ? 1\nENDIF\n", "unchanged"},
        {std::string("? 1\n\0\n", 6), ""},  // in the classic style, a failure
        {"FUN x\nEND\n? 1\n", "unchanged"},
        {"#include \"gone.ch\"\n? X\n", "unchanged"},
        {"#include \"lost.ch\"\n? X\n", "unchanged"},
    };
    for (const char* d : {"classic0", "classic1", "classic2"}) {
        box.write(std::string(d) + "/kelvra.toml", "style = \"classic\"\n");
    }
    std::vector<std::pair<std::string, int>> files;
    for (int i = 0; i < 150; ++i) {
        // One file includes lost.ch, many gone.ch.
        const int kind = i == 77 ? 5 : i % 5;
        char name[32];
        std::snprintf(name, sizeof name, "%s%d/f%03d.prg", kind == 2 ? "classic" : "d", i % 3, i);
        box.write(name, kinds[kind].text);
        files.emplace_back(name, kind);
    }
    std::sort(files.begin(), files.end());
    std::string out;
    std::string err;
    std::string quiet;
    std::string goneFirst;
    std::string lostIn;
    int counts[3] = {0, 0, 0};  // would change, unchanged, failed
    int gone = 0;
    for (const auto& [name, kind] : files) {
        if (kind == 0) out += name + "\n";
        if (kind == 2) {
            const std::string failure = "kelvra: " + name + ": line 2 holds a byte 0; left unchanged\n";
            err += failure;
            quiet += failure;
            ++counts[2];
            continue;
        }
        if (kind == 3) err += "kelvra: " + name + ": line 2: warning: END closes no open block; the level is kept\n";
        if (kind == 4 && gone++ == 0) goneFirst = name;
        if (kind == 5) lostIn = name;
        err += "kelvra: " + name + ": " + kinds[kind].line + "\n";
        ++counts[kind == 0 ? 0 : 1];
    }
    err += "kelvra: header gone.ch not found, included by " + std::to_string(gone) + " files (" + goneFirst +
           " first); words in capitals keep their case\n";
    err += "kelvra: " + lostIn + ": header lost.ch not found; words in capitals keep their case\n";
    err += "kelvra: " + std::to_string(counts[0]) + " would change, " + std::to_string(counts[1]) + " unchanged, " +
           std::to_string(counts[2]) + " failed\n";
    for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=4", "--jobs=15", "--jobs=64"}) {
        RunResult r = box.run({"--check", "--verbose", "--unbalanced=format", "--variables=lower", jobs, "."});
        EXPECT_EQ(r.exitCode, 2) << jobs;
        EXPECT_EQ(r.out, out) << jobs;
        EXPECT_EQ(r.err, message(err)) << jobs;
        r = box.run({"--check", "--quiet", "--unbalanced=format", "--variables=lower", jobs, "."});
        EXPECT_EQ(r.exitCode, 2) << jobs;
        EXPECT_EQ(r.out, out) << jobs;
        EXPECT_EQ(r.err, message(quiet)) << jobs;
    }
}

TEST(FormatMode, UnchangedFileKeepsItsTimeStamp)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("same.prg", "if x\n   say y\nendif\n");
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(box.work() + "/same.prg", old);
    RunResult r = box.run({"--write", "same.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, message("kelvra: 0 changed, 1 unchanged, 0 failed\n"));
    EXPECT_EQ(fs::last_write_time(box.work() + "/same.prg"), old);
}

TEST(FormatMode, BackupKeepsTheOriginal)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", " IF x\n");
    RunResult r = box.run({"--write", "--backup", "--quiet", "a.prg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(box.work() + "/a.prg"), "IF x\n");
    EXPECT_EQ(readBytes(box.work() + "/a.prg.bak"), " IF x\n");
}

// Generated programs and options: after --write, --check finds nothing,
// and each file keeps its lines, line ends and Ctrl-Z tail, each line
// equal to its original without its outer blanks and tabs, in any case.
TEST(FormatModeProperty, WriteKeepsEveryLineAndIsFinal)
{
    static const std::vector<std::string> pieces = {
        "IF", "if", "ELSE", "endif", "say", "Len(", "trim(", ")", "'", "\"", "&&", "*", " ", " ",
        "\t", "x", "Name", "=", "+", "1", "_", "["};
    static const std::vector<std::string> ends = {"\r\n", "\n", "\r", "\r\n\n"};
    std::mt19937 rng(1422);
    for (int round = 0; round < 4; ++round) {
        Sandbox box;
        box.useTestWordSets();
        std::vector<std::string> originals;
        for (int f = 0; f < 12; ++f) {
            std::string bytes;
            int lines = 1 + static_cast<int>(rng() % 30);
            for (int l = 0; l < lines; ++l) {
                int n = static_cast<int>(rng() % 12);
                for (int i = 0; i < n; ++i) bytes += pieces[rng() % pieces.size()];
                if (l + 1 < lines || rng() % 2) bytes += ends[rng() % ends.size()];
            }
            if (rng() % 4 == 0) bytes += "\x1a IF \r\n";
            box.write("p" + std::to_string(f) + ".prg", bytes);
            originals.push_back(bytes);
        }
        std::vector<std::string> options = {"--write", "--quiet", "--commands=" + std::to_string(rng() % 4),
                                            "--functions=" + std::to_string(rng() % 4),
                                            "--variables=" + std::to_string(rng() % 4),
                                            "--tab-size=" + std::to_string(rng() % 5), "."};
        RunResult w = box.run(options);
        ASSERT_EQ(w.exitCode, 0) << w.err;
        options[0] = "--check";
        RunResult c = box.run(options);
        EXPECT_EQ(c.exitCode, 0) << c.out;
        for (int f = 0; f < 12; ++f) {
            std::string tailA, tailB;
            auto a = splitFileLines(originals[static_cast<std::size_t>(f)], tailA);
            auto b = splitFileLines(readBytes(box.work() + "/p" + std::to_string(f) + ".prg"), tailB);
            ASSERT_EQ(a.size(), b.size()) << visible(originals[static_cast<std::size_t>(f)]);
            EXPECT_EQ(tailA, tailB);
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].end, b[i].end);
                EXPECT_EQ(lineCore(a[i].text), lineCore(b[i].text));
            }
        }
    }
}

// An editor user's set-up: vim's gq through formatprg.
TEST(FormatMode, VimFormatprg)
{
    if (underRunner() || std::system("command -v vim >/dev/null 2>&1") != 0) GTEST_SKIP() << "no vim";
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", "IF x\nSAY y\nENDIF\n");
    std::string cmd = "cd '" + box.work() + "' && vim -Es -u NONE -i NONE -N -c 'set formatprg=" + box.bin() +
                      "/kelvra\\ --stdin' -c 'normal gggqG' -c 'wq' a.prg </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(readBytes(box.work() + "/a.prg"), "IF x\n   SAY y\nENDIF\n");
}

}  // namespace
}  // namespace kelvra::test

namespace kelvra::test {
namespace {

// The first parse defines only the options a command line names; these
// command lines name options in ways that parse cannot take alone (short
// flags run together, a name after "--", an unknown option beside known
// ones), and each must read as its plain spelling does.
TEST(FormatMode, CommandLinesReadTheSameWhateverOptionsTheyName)
{
    Sandbox box;
    box.write("a.prg", "if x\ny()\nendif\n");
    box.write("--quiet", "if x\n   y()\nendif\n");
    struct Case {
        std::vector<std::string> args, same;
    };
    const std::vector<Case> cases = {
        {{"--check", "-qv", "a.prg"}, {"--check", "-q", "-v", "a.prg"}},
        {{"--check", "-vq", "a.prg"}, {"--check", "--verbose", "--quiet", "a.prg"}},
        {{"--check", "--no-config", "--", "--quiet", "a.prg"}, {"--check", "--no-config", "./--quiet", "a.prg"}},
        {{"--check", "--stdin-name=--quiet", "a.prg"}, {"--check", "--stdin-name", "--quiet", "a.prg"}},
    };
    for (const Case& c : cases) {
        RunResult got = box.run(c.args);
        RunResult want = box.run(c.same);
        EXPECT_EQ(got.out, want.out) << c.args[1];
        EXPECT_EQ(got.err, want.err) << c.args[1];
        EXPECT_EQ(got.exitCode, want.exitCode) << c.args[1];
    }
    // An unknown option beside known ones is told as ever, and nothing is read.
    RunResult r = box.run({"--check", "--no-config", "--bogus", "a.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("--bogus"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// A command line of PATHs and plain flags is read without the option
// parser: it must mean what the parser makes of it, as the same command
// line with "--" before its PATHs (which only the parser reads) shows.
TEST(FormatMode, PlainCommandLinesReadAsTheParserReadsThem)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "commands = \"upper\"\n");  // b.prg would change under it
    box.write("b.prg", "if x\n   y()\nendif\n");
    box.write("c.prg", "if x\ny()\nendif\n");
    const std::vector<std::vector<std::string>> flagSets = {
        {},
        {"--no-config"},
        {"-q"},
        {"--quiet", "--no-config"},
        {"-v"},
        {"--verbose", "--no-verify", "--classic-comments", "--no-ignore", "--force-exclude"},
        {"/q"},  // a PATH, or where the parser takes "/name" for an option, -q
    };
    for (const char* mode : {"--check", "--diff", "--stdin"}) {
        for (const auto& flags : flagSets) {
            std::vector<std::string> plain = {mode};
            plain.insert(plain.end(), flags.begin(), flags.end());
            std::vector<std::string> parsed = plain;
            parsed.emplace_back("--");
            for (const char* path : {"b.prg", "c.prg"}) {
                plain.emplace_back(path);
                parsed.emplace_back(path);
            }
            std::string what = mode;
            for (const std::string& f : flags) what += " " + f;
            RunResult got = box.run(plain);
            RunResult want = box.run(parsed);
            EXPECT_EQ(got.out, want.out) << what;
            EXPECT_EQ(got.err, want.err) << what;
            EXPECT_EQ(got.exitCode, want.exitCode) << what;
        }
    }
    // The plain reading itself, in exact bytes: the configuration and
    // --no-config, a flag after the PATHs, and no PATH at all.
    RunResult r = box.run({"--check", "b.prg", "--no-config"});
    EXPECT_EQ(r.err, message("kelvra: 0 would change, 1 unchanged, 0 failed\n"));
    EXPECT_EQ(r.exitCode, 0);
    r = box.run({"--check", "-q", "b.prg"});
    EXPECT_EQ(r.out, "b.prg\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1);
    r = box.run({"--check", "--no-config"});
    EXPECT_EQ(r.err, message("kelvra: no PATH given\nTry 'kelvra --check --help' for more information.\n"));
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace kelvra::test
