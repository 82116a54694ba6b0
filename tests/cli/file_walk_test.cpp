// file_walk_test.cpp - which files the format mode takes, through the real
// executable in a temporary tree: links out of the tree, excludes however
// the path was spelled, ignore files of a git work tree, files named on the
// command line, unreadable directories, stray temporary files, quoted names,
// clean diff headers that patch and git apply take, closed standard streams
// and the memory limits of one file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

namespace fs = std::filesystem;


// Asks the shell for the tool and looks at the exit status alone, with both streams discarded. The
// name goes into the command unquoted, so pass a bare word such as "git".
bool have(const char* tool)
{
    // The wait status is 0 just when the command exited normally with code 0, so it needs no
    // decoding here.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its exit code, -1 when a signal ended it.
int shell(const std::string& command)
{
    // std::system returns a wait status, not an exit code: on Linux, exit code 2 arrives as 512,
    // which WEXITSTATUS turns back into 2. A program killed inside the command usually shows as
    // the shell's own 128 plus the signal number, while -1 means the shell itself was ended.
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wraps a path for the shell so that spaces and "$" in it stay literal. The path must not hold a
// single quote, which would end the quoting early.
std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

TEST(FileWalk, LinksOutOfTheTreeAreSkippedAndReportedOnce)
{
    if (underRunner()) GTEST_SKIP() << "symbolic links of the test tree are POSIX ones";
    Sandbox box;
    box.useTestWordSets();
    box.write("home/.bashrc.prg", " IF x\n");
    box.write("repo/a.prg", " IF y\n");
    fs::create_symlink("../home/.bashrc.prg", box.work() + "/repo/README.prg");
    box.mkdir("repo/sub");
    fs::create_symlink(box.work() + "/home/.bashrc.prg", box.work() + "/repo/sub/abs.prg");
    fs::create_symlink("../a.prg", box.work() + "/repo/sub/in.prg");
    const std::string skipped = "kelvra: repo/README.prg: skipped, a link to a file outside repo (and 1 more such link)\n";

    const std::string summary = "kelvra: 1 would change, 0 unchanged, 0 failed\n";
    RunResult r = box.run({"--check", "repo"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "repo/a.prg\n");  // in.prg leads to a.prg: taken once
    EXPECT_EQ(r.err, message(skipped + summary));
    r = box.run({"--diff", "repo"});
    EXPECT_EQ(r.err, message(skipped + summary));
    EXPECT_EQ(r.out.find("home"), std::string::npos) << r.out;
    r = box.run({"--write", "repo"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, message(skipped + "kelvra: 1 changed, 0 unchanged, 0 failed\n"));
    EXPECT_EQ(readFile(box.work() + "/home/.bashrc.prg"), " IF x\n");
    EXPECT_EQ(readFile(box.work() + "/repo/a.prg"), "IF y\n");
    // Named on the command line, a link is taken.
    r = box.run({"--check", "repo/README.prg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "repo/README.prg\n");
    EXPECT_EQ(r.err, message(summary));
}

// A file named twice on the command line, by its name, another spelling of
// it, a link or a directory that holds it, is formatted once, under its own
// name where it has one; a lone file is simply taken.
TEST(FileWalk, FilesNamedTwiceAreTakenOnce)
{
    if (underRunner()) GTEST_SKIP() << "symbolic links of the test tree are POSIX ones";
    Sandbox box;
    box.useTestWordSets();
    box.write("d/a.prg", " IF y\n");
    fs::create_symlink("d/a.prg", box.work() + "/link.prg");
    struct Case {
        std::vector<std::string> paths;
        std::string out;
    };
    const Case cases[] = {
        {{"d/a.prg"}, "d/a.prg\n"},
        {{"link.prg"}, "link.prg\n"},
        {{"d/a.prg", "d/./a.prg"}, "d/a.prg\n"},
        {{"d/a.prg", "link.prg"}, "d/a.prg\n"},
        {{"link.prg", "d/a.prg"}, "d/a.prg\n"},
        {{"d", "d/a.prg"}, "d/a.prg\n"},
        {{"link.prg", "d"}, "d/a.prg\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--check"};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        RunResult r = box.run(args);
        EXPECT_EQ(r.out, c.out) << c.paths.back();
        EXPECT_EQ(r.err, message("kelvra: 1 would change, 0 unchanged, 0 failed\n")) << c.paths.back();
        EXPECT_EQ(r.exitCode, 1);
    }
}

// A file that two arguments reach is formatted once, under the name the
// first of them gives it; the rest of each argument's files keep their order.
TEST(FileWalk, FileReachedByTwoArgumentsIsTakenOnce)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("repo/a.prg", " IF y\n");
    box.write("repo/sub/b.prg", " IF z\n");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"repo", "repo"}, "repo/a.prg\nrepo/sub/b.prg\n"},
        {{"./repo/a.prg", "repo"}, "./repo/a.prg\nrepo/sub/b.prg\n"},
        {{"repo/sub", "repo"}, "repo/sub/b.prg\nrepo/a.prg\n"},
        {{"repo", "repo/sub/../sub"}, "repo/a.prg\nrepo/sub/b.prg\n"},
        {{"repo/sub/../sub", "repo/."}, "repo/sub/../sub/b.prg\nrepo/a.prg\n"},
        {{"repo/sub/b.prg", "repo/sub/../sub/b.prg"}, "repo/sub/b.prg\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--check"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = box.run(args);
        const std::string changed = c.out == "repo/sub/b.prg\n" ? "1" : "2";
        EXPECT_EQ(r.exitCode, 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.err, message("kelvra: " + changed + " would change, 0 unchanged, 0 failed\n"))
            << c.args[0] << " " << c.args[1];
    }
}

// A walked tree comes in the byte order of its paths, whatever the jobs
// and the names: a directory's files sort as if "/" followed its name
// ("d-x.prg" < "d.e/h.prg" < "d.prg" < "d/e.prg" < "d0/f.prg"). A
// directory's kelvra.toml (spelled so, where names have a letter case)
// applies below it; a link is dropped for the file of its own name met after
// it, and kept where the file has no name of its own in the walk.
TEST(FileWalk, TreeComesInTheByteOrderOfItsPathsWhateverTheJobs)
{
    if (underRunner()) GTEST_SKIP() << "symbolic links of the test tree are POSIX ones";
    Sandbox box;
    box.useTestWordSets();
    for (const char* f : {"t/d.prg", "t/d-x.prg", "t/d/e.prg", "t/d0/f.prg", "t/D.prg", "t/z.prg", "t/.h/x.prg",
                          "t/dd/g.prg", "t/d.e/h.prg", "t/d0/deep/k.txt", "t/k.txt", "t/dd/m.txt"}) {
        box.write(f, " IF y\n");
    }
    box.write("t/d0/kelvra.toml", "extensions = [\"prg\", \"txt\"]\n");
    box.write("t/dd/KELVRA.TOML", "extensions = [\"prg\", \"txt\"]\n");
    fs::create_symlink("z.prg", box.work() + "/t/y.prg");
    fs::create_symlink(".h/x.prg", box.work() + "/t/x.prg");
    const std::string out = "t/D.prg\nt/d-x.prg\nt/d.e/h.prg\nt/d.prg\nt/d/e.prg\nt/d0/deep/k.txt\nt/d0/f.prg\n"
                            "t/dd/g.prg\nt/x.prg\nt/z.prg\n";
    // The same order in the diffs, also past the window of diffs in flight
    // (four a job) while the walk goes on.
    std::string diff;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string path = out.substr(at, end - at);
        diff += "--- a/" + path + "\n+++ b/" + path + "\n@@ -1,1 +1,1 @@\n- IF y\n+IF y\n";
    }
    const bool caseBlind = fs::exists(box.work() + "/t/dd/kelvra.toml");
    for (const char* mode : {"--check", "--diff"}) {
        for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=15"}) {
            RunResult r = box.run({mode, jobs, "t"});
            EXPECT_EQ(r.exitCode, 1) << mode << " " << jobs;
            if (!caseBlind) {
                EXPECT_EQ(r.out, std::string(mode) == "--check" ? out : diff) << mode << " " << jobs;
            }
            EXPECT_EQ(r.err, message("kelvra: " + std::to_string(caseBlind ? 11 : 10) +
                                     " would change, 0 unchanged, 0 failed\n")) << mode << " " << jobs;
        }
    }
}

// What ends a run before its files are reported ends it the same way
// whatever the jobs, though the jobs of --check and --diff start while the
// walk goes on: nothing on standard output, the walk's warnings first, then
// why. Here a work tree below the argument that git refuses, and a word set
// a configuration below it names that cannot be loaded.
TEST(FileWalk, ARunEndedAfterTheWalkReportsNoFileWhateverTheJobs)
{
    Sandbox box;
    box.useTestWordSets();
    for (const char* f : {"t/b/c.prg", "t/m/n.prg", "t/z.prg"}) box.write(f, " IF y\n");
    // A diff larger than what standard output holds back before writing.
    std::string large;
    for (int i = 0; i < 8000; ++i) large += " ? 1\n";
    box.write("t/a.prg", large);
    box.write("t/a.prg.kelvra-Ab12Cd", " IF half");
    box.write("t/m/kelvra.toml", "command-words = \"cmds.txt\"\n");
    box.write("t/m/cmds.txt", "loop,9\n");
    const std::string warning = "kelvra: t/a.prg.kelvra-Ab12Cd: skipped, a temporary file left by an interrupted run\n";
    // The word set is named by its full path; under the runner Wine gives
    // the system's root a drive letter.
    std::string wordSet = box.work() + "/t/m/cmds.txt";
    if (underRunner()) {
        std::replace(wordSet.begin(), wordSet.end(), '/', '\\');
        wordSet = "Z:" + wordSet;
    }
    const std::string words = "kelvra: " + wordSet + ": line 1: illegal tab command in commands.txt loop (tab command 9 "
                              "is not between 0 and 4)\n";
    // err, or with more than one job errWithJobs when given: those jobs
    // start on the files while the walk goes on.
    auto check = [&](const std::string& why, const std::string& err, const std::string& errWithJobs = {}) {
        for (const char* mode : {"--check", "--diff"}) {
            for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=15"}) {
                RunResult r = box.run({mode, jobs, "t"});
                const std::string& expected =
                    errWithJobs.empty() || std::string(jobs) == "--jobs=1" ? err : errWithJobs;
                EXPECT_EQ(r.exitCode, 2) << why << " " << mode << " " << jobs;
                EXPECT_EQ(r.out, "") << why << " " << mode << " " << jobs;
                EXPECT_EQ(r.err, message(expected)) << why << " " << mode << " " << jobs;
            }
        }
    };
    check("word set", warning + words);
    if (underRunner() || !have("git")) return;
    box.write("t/m/cmds.txt", "loop,1\n");
    ASSERT_EQ(shell("git init -q " + quoted(box.work() + "/t/b")), 0);
    ASSERT_EQ(shell("git -C " + quoted(box.work() + "/t/b") + " config core.repositoryformatversion 99"), 0);
    // t/a.prg comes before t/b: the jobs may have read it, and say so.
    const std::string refusal =
        "kelvra: t/b: git's ignore rules cannot be read: Expected git repo version <= 1, found 99\n";
    check("refusal", refusal + "kelvra: no file was read; --no-ignore takes the files without git's ignore rules\n",
          refusal + "kelvra: no file was reported; --no-ignore takes the files without git's ignore rules\n");
}

// A file whose lines all fail (a byte 0, in the classic style), then one
// that is formatted; a message written while descriptor 2 is free would
// land in a file.
TEST(FileWalk, ClosedStandardStreamsAreNeverWrittenIntoFiles)
{
    if (underRunner()) GTEST_SKIP() << "descriptors are POSIX ones";
    Sandbox box;
    box.useTestWordSets();
    for (int i = 0; i < 20; ++i) {
        std::string n = std::to_string(10 + i);
        box.write("tree/" + n + "a.prg", std::string("SAY x\n\0\n", 8));
        box.write("tree/" + n + "b.prg", "IF x\nSAY y\n");
    }
    std::string run = "cd " + quoted(box.work()) + " && " + quoted(box.bin() + "/kelvra");
    EXPECT_EQ(shell(run + " --write --jobs=4 --style=classic tree 2>&- >&- <&-"), 2);
    for (int i = 0; i < 20; ++i) {
        std::string n = std::to_string(10 + i);
        EXPECT_EQ(readFile(box.work() + "/tree/" + n + "b.prg"), "IF x\n   SAY y\n") << n;
        EXPECT_EQ(readFile(box.work() + "/tree/" + n + "a.prg"), std::string("SAY x\n\0\n", 8)) << n;
    }
    // A closed standard input reads as empty, a closed standard output
    // takes what is written.
    box.write("f.prg", " IF x\n");
    EXPECT_EQ(shell(run + " --stdin <&- >stdin.txt 2>err.txt"), 0);
    EXPECT_EQ(readFile(box.work() + "/err.txt"), "");
    EXPECT_EQ(shell(run + " --check f.prg >&- 2>err.txt"), 1);
    EXPECT_EQ(readFile(box.work() + "/err.txt"), "kelvra: 1 would change, 0 unchanged, 0 failed\n");
    // The classic listing writes the same bytes with standard input and
    // standard error closed.
    box.write("c.prg", "IF x\nSAY y\nENDIF\n");
    EXPECT_EQ(shell(run + " c.prg /c0 >open.txt 2>/dev/null </dev/null"), 0);
    EXPECT_EQ(shell(run + " c.prg /c0 >closed.txt 2>&- <&-"), 0);
    EXPECT_FALSE(readFile(box.work() + "/open.txt").empty());
    EXPECT_EQ(readFile(box.work() + "/open.txt"), readFile(box.work() + "/closed.txt"));
}

// kelvra.toml patterns are relative to its directory, command-line ones to
// the working directory, however the walked path was written.
TEST(FileWalk, ExcludesMatchWhateverSpellingReachedTheFile)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("top/kelvra.toml", "exclude = [\"proj/vendor/*\"]\n");
    box.write("top/proj/a.prg", " IF x\n");
    box.write("top/proj/vendor/v.prg", " IF x\n");
    box.write("top/proj/vendor/deep/w.prg", " IF x\n");
    box.mkdir("top/other");
    const std::string abs = box.work() + "/top/proj";
    struct Spelling {
        std::string cwd;
        std::vector<std::string> args;
        std::string out;
    };
    std::vector<Spelling> spellings = {
        {"top", {"."}, "proj/a.prg\n"},
        {"top", {"./"}, "proj/a.prg\n"},
        {"top", {"./proj"}, "proj/a.prg\n"},
        {"top", {"proj/"}, "proj/a.prg\n"},
        {"top", {"proj/../proj"}, "proj/../proj/a.prg\n"},
        {"top/proj", {"."}, "a.prg\n"},
        {"top/proj", {"../proj"}, "../proj/a.prg\n"},
        {"top/other", {".."}, "../proj/a.prg\n"},
        {"top/other", {"../proj"}, "../proj/a.prg\n"},
        // Command-line patterns: from the working directory.
        {"top", {"--no-config", "--exclude=proj/vendor/*", "."}, "proj/a.prg\n"},
        {"top", {"--no-config", "--exclude=./proj/vendor/*", "./proj"}, "proj/a.prg\n"},
        {"top/proj", {"--no-config", "--exclude=vendor/*", "../proj"}, "../proj/a.prg\n"},
        {"top/other", {"--no-config", "--exclude=../proj/vendor/*", ".."}, "../proj/a.prg\n"},
        {"top/other", {"--no-config", "--exclude=vendor", ".."}, "../proj/a.prg\n"},
        {"top", {"--no-config", "--exclude=proj/vendor/", "."}, "proj/a.prg\n"},
        // Not relative to the working directory: nothing excluded.
        {"top/proj", {"--no-config", "--exclude=proj/vendor/*", "."}, "a.prg\nvendor/deep/w.prg\nvendor/v.prg\n"},
    };
    // A Windows program sees other absolute paths than the test's.
    if (!underRunner()) {
        spellings.push_back({"top", {abs}, abs + "/a.prg\n"});
        spellings.push_back({"top", {"--no-config", "--exclude=" + abs + "/vendor/*", "proj"}, "proj/a.prg\n"});
    }
    for (const Spelling& s : spellings) {
        std::vector<std::string> args = {"--check"};
        args.insert(args.end(), s.args.begin(), s.args.end());
        RunResult r = box.run(args, {}, s.cwd);
        EXPECT_EQ(r.out, s.out) << s.cwd << " " << s.args.back();
        EXPECT_EQ(r.exitCode, 1) << s.cwd << " " << s.args.back();
        const auto listed = std::count(s.out.begin(), s.out.end(), '\n');
        EXPECT_EQ(r.err, message("kelvra: " + std::to_string(listed) + " would change, 0 unchanged, 0 failed\n"))
            << s.cwd << " " << s.args.back();
    }
    // The README's example: a kelvra.toml at the project's root.
    box.write("top/proj/kelvra.toml", "exclude = [\"vendor/*\"]\n");
    for (std::string cwd : {"top", "top/proj"}) {
        RunResult r = box.run({"--check", "."}, {}, cwd);
        EXPECT_EQ(r.out, cwd == "top" ? "proj/a.prg\n" : "a.prg\n") << cwd;
    }
}

// The search for kelvra.toml ends at the root of the work tree: one above
// it belongs to no part of the project.
TEST(FileWalk, ConfigurationSearchStopsAtTheWorkTreeRoot)
{
    if (!have("git")) GTEST_SKIP() << "needs git";
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "extensions = [\"py\", \"prg\"]\ncommands = \"upper\"\n");
    box.write("repo/tool.py", " if x\n");
    box.write("repo/sub/a.prg", " if x\n");
    box.write("plain/a.prg", " if x\n");
    ASSERT_EQ(shell("git init -q " + quoted(box.work() + "/repo")), 0);
    RunResult r;
    // The walk asks git, which a Windows program cannot start here.
    if (!underRunner()) {
        r = box.run({"--write", "repo", "plain"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "kelvra: 2 changed, 0 unchanged, 0 failed\n");
        EXPECT_EQ(readFile(box.work() + "/repo/tool.py"), " if x\n");
        EXPECT_EQ(readFile(box.work() + "/repo/sub/a.prg"), "if x\n");
        EXPECT_EQ(readFile(box.work() + "/plain/a.prg"), "IF x\n");  // no work tree: the parent's applies
    }
    box.write("in.prg", " if x\n");
    r = box.run({"--stdin", "--stdin-name=repo/sub/b.prg"}, {}, "", "", box.work() + "/in.prg");
    EXPECT_EQ(r.out, "if x\n");
    // A kelvra.toml at the root is the project's.
    box.write("repo/kelvra.toml", "commands = \"upper\"\n");
    r = box.run({"--stdin", "--stdin-name=repo/sub/b.prg"}, {}, "", "", box.work() + "/in.prg");
    EXPECT_EQ(r.out, "IF x\n");
}

// Forty stars then a letter against a name without it: a backtracking
// matcher never ends.
TEST(FileWalk, GlobsMatchInLinearTime)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("d/" + std::string(60, 'b') + ".prg", " IF x\n");
    // Neither pattern can match: the path holds no "a" and does not end in "c". The file must
    // therefore be listed. No time is measured, so a matcher that tries every way to share 60
    // letters among 40 stars shows up as a test that hangs.
    RunResult r = box.run({"--check", "--exclude=" + std::string(40, '*') + "a", "--exclude=**" + std::string(30, '*') + "/**c", "d"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "d/" + std::string(60, 'b') + ".prg\n");
    struct Glob {
        const char* glob;
        const char* path;
        bool excluded;
    };
    const std::vector<Glob> globs = {
        {"*.hdr", "d/e/x.hdr", true},      // a name at any depth
        {"d/*.hdr", "d/e/x.hdr", false},   // "*" stops at "/"
        {"d/**.hdr", "d/e/x.hdr", true},   // "**" does not
        {"d/?/x.hdr", "d/e/x.hdr", true},
        {"d?e/x.hdr", "d/e/x.hdr", false},  // nor does "?"
        {"e", "d/e/x.hdr", true},           // a directory's name
        {"d/e*", "d/e/x.hdr", true},
        {"**/x.hdr", "x.hdr", false},
        {"x.h*r", "x.hdr", true},
    };
    for (const Glob& g : globs) {
        // A fresh sandbox for each row, so that the one file is the whole tree and the output is
        // either its path or nothing.
        Sandbox one;
        one.useTestWordSets();
        one.write(g.path, " IF x\n");
        RunResult c = one.run({"--check", "--exclude", g.glob, "."});
        EXPECT_EQ(c.out, g.excluded ? "" : std::string(g.path) + "\n") << g.glob << " " << g.path;
    }
}

TEST(FileWalk, StrayTemporaryFilesAreSkippedAndReportedOnce)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("tree/a.prg", "if x\n");
    box.write("tree/a.prg.kelvra-Ab12Cd", " IF half");
    box.write("tree/sub/b.hdr.kelvra-x1Y2z3", " IF half");
    box.write("tree/sub/c.prg.kelvra-toolong", "IF x\n");
    box.write("tree/sub/d.prg.kelvra-1234-99", " IF half");  // as a Windows run names them
    box.write("kelvra.toml", "extensions = [\"prg\", \"kelvra-ab12cd\", \"kelvra-x1y2z3\"]\n");
    RunResult r = box.run({"--check", "tree"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message("kelvra: tree/a.prg.kelvra-Ab12Cd: skipped, a temporary file left by an interrupted run"
                             " (and 2 more such files)\nkelvra: 0 would change, 1 unchanged, 0 failed\n"));
}

TEST(FileWalk, UnreadableDirectoryIsReportedAndTheWalkGoesOn)
{
    if (underRunner()) GTEST_SKIP() << "permission bits are POSIX ones";
    Sandbox box;
    box.useTestWordSets();
    if (::geteuid() == 0) box.runAsUser(65534, 65534);
    box.write("tree/a.prg", " IF x\n");
    box.write("tree/z/z.prg", " IF x\n");
    const char* locked[] = {"/tree/locked", "/tree/b-locked", "/tree/z/deep", "/tree/a"};
    for (const char* d : locked) box.write(std::string(d).substr(1) + "/x.prg", " IF x\n");
    fs::permissions(box.work(), fs::perms::all);
    for (const char* d : {"/tree", "/tree/z"}) fs::permissions(box.work() + d, fs::perms::all);
    for (const char* d : locked) fs::permissions(box.work() + d, fs::perms::none);
    // The directories not read count among the failures, told in the order
    // of their paths.
    for (const char* jobs : {"--jobs=1", "--jobs=15"}) {
        RunResult r = box.run({"--check", jobs, "tree"});
        EXPECT_EQ(r.exitCode, 2) << jobs;
        EXPECT_EQ(r.out, "tree/a.prg\ntree/z/z.prg\n") << jobs;
        EXPECT_EQ(r.err, message("kelvra: tree/a: Permission denied\nkelvra: tree/b-locked: Permission denied\n"
                                 "kelvra: tree/locked: Permission denied\nkelvra: tree/z/deep: Permission denied\n"
                                 "kelvra: 2 would change, 0 unchanged, 4 failed\n")) << jobs;
    }
}

TEST(FileWalk, UsageAndEmptyWalkMessages)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", " IF x\n");
    box.mkdir("empty");
    RunResult r = box.run({"--check", "--jobs=abc", "a.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, message("kelvra: --jobs: 'abc' is not a whole number from 1 to 1024\nTry 'kelvra --check --help' for more information.\n"));
    r = box.run({"--check", "--jobs=0", "a.prg"});
    EXPECT_EQ(r.err, message("kelvra: --jobs: '0' is not a whole number from 1 to 1024\nTry 'kelvra --check --help' for more information.\n"));
    r = box.run({"--check", "--jobs", "3", "a.prg"});
    EXPECT_EQ(r.exitCode, 1);
    r = box.run({"--check", "empty"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message("kelvra: no files to format\n"));
    r = box.run({"--write", "--quiet", "empty"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // A missing path is told once, with no word of the files not found.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check", "missing"}, {"--check", "empty", "missing"}, {"--write", "missing"}}) {
        r = box.run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message("kelvra: missing: no such file or directory\n"));
    }
}

// --check lists, --diff heads, and messages name each file as git quotes it.
TEST(FileWalk, SpecialBytesInNamesAreQuotedAsGitDoes)
{
    if (underRunner()) GTEST_SKIP() << "such names are POSIX ones";
    Sandbox box;
    box.useTestWordSets();
    box.write("d/new\nline.prg", " IF x\n");
    box.write("d/tab\t\"q\"\\.prg", " IF x\n");
    box.write("d/plain \xc3\xa9.prg", " IF x\n");
    box.write("d/zero\x01.prg", std::string("SAY x\n\0\n", 8));
    RunResult r = box.run({"--check", "--style=classic", "d"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "\"d/new\\nline.prg\"\nd/plain \xc3\xa9.prg\n\"d/tab\\t\\\"q\\\"\\\\.prg\"\n");
    EXPECT_EQ(r.err, message("kelvra: \"d/zero\\001.prg\": line 2 holds a byte 0; left unchanged\n"
                             "kelvra: 3 would change, 0 unchanged, 1 failed\n"));
    r = box.run({"--diff", "d"});
    EXPECT_NE(r.out.find("--- \"a/d/new\\nline.prg\"\n+++ \"b/d/new\\nline.prg\"\n@@"), std::string::npos) << r.out;
    if (have("git")) {
        box.write("d.patch", r.out);
        EXPECT_EQ(shell("cd " + quoted(box.work()) + " && git apply d.patch"), 0);
        EXPECT_EQ(readFile(box.work() + "/d/new\nline.prg"), "IF x\n");
        EXPECT_EQ(readFile(box.work() + "/d/tab\t\"q\"\\.prg"), "IF x\n");
        EXPECT_EQ(readFile(box.work() + "/d/plain \xc3\xa9.prg"), "IF x\n");
    }
}

// Diff headers name a path below the working directory relative to it,
// however it was spelled, and any other path absolute; both without "."
// parts or doubled "/". patch -p1 and git apply take them, a name with a
// blank too.
TEST(FileWalk, DiffHeadersApplyWithPatchAndGitApply)
{
    if (!have("git") || !have("patch")) GTEST_SKIP() << "needs git and patch";
    Sandbox box;
    box.useTestWordSets();
    const std::vector<std::string> files = {"dir/x.prg", "sp ace.prg", "top.hdr"};
    for (const char* copy : {"p/", "g/", "w/"}) {
        box.write(std::string(copy) + files[0], "IF x\nSAY y\nENDIF\n");
        box.write(std::string(copy) + files[1], " SAY z\n");
        box.write(std::string(copy) + files[2], "  IF x\n");
    }
    RunResult d = box.run({"--diff", "."}, {}, "w");
    EXPECT_EQ(d.exitCode, 1);
    EXPECT_EQ(d.out, "--- a/dir/x.prg\n+++ b/dir/x.prg\n@@ -1,3 +1,3 @@\n IF x\n-SAY y\n+   SAY y\n ENDIF\n"
                     "--- a/sp ace.prg\t\n+++ b/sp ace.prg\t\n@@ -1,1 +1,1 @@\n- SAY z\n+SAY z\n"
                     "--- a/top.hdr\n+++ b/top.hdr\n@@ -1,1 +1,1 @@\n-  IF x\n+IF x\n");
    std::vector<std::vector<std::string>> spellings = {{"./dir/x.prg", "./sp ace.prg", "./top.hdr"},
                                                       {"dir/../dir/x.prg", "./sp ace.prg", ".//top.hdr"},
                                                       {"../w"}};
    const std::string absolute = box.work() + "/w";
    if (!underRunner()) spellings.push_back({absolute, absolute + "/"});
    for (std::vector<std::string> args : spellings) {
        const std::string shown = args.front();
        args.insert(args.begin(), "--diff");
        RunResult r = box.run(args, {}, "w");
        EXPECT_EQ(r.out, d.out) << shown;
    }
    if (!underRunner()) {
        RunResult r = box.run({"--diff", "../top.hdr"}, {}, "w/dir");
        EXPECT_EQ(r.out, "--- a" + absolute + "/top.hdr\n+++ b" + absolute + "/top.hdr\n@@ -1,1 +1,1 @@\n-  IF x\n+IF x\n");
    }
    box.write("d.patch", d.out);
    EXPECT_EQ(shell("cd " + quoted(box.work() + "/p") + " && patch -s -p1 < ../d.patch"), 0);
    EXPECT_EQ(shell("cd " + quoted(box.work() + "/g") + " && git apply ../d.patch"), 0);
    EXPECT_EQ(box.run({"--write", "--quiet", "."}, {}, "w").exitCode, 0);
    for (const std::string& f : files) {
        std::string written = readFile(box.work() + "/w/" + f);
        EXPECT_EQ(readFile(box.work() + "/p/" + f), written) << f;
        EXPECT_EQ(readFile(box.work() + "/g/" + f), written) << f;
    }
    EXPECT_EQ(readFile(box.work() + "/w/dir/x.prg"), "IF x\n   SAY y\nENDIF\n");
    EXPECT_EQ(readFile(box.work() + "/w/sp ace.prg"), "SAY z\n");
}

TEST(FileWalk, DefaultExtensions)
{
    Sandbox box;
    box.useTestWordSets();
    for (const char* f : {"a.prg", "b.ch", "c.hdr", "D.CH", "e.txt", "f.chx", "g.c"}) box.write(f, " IF x\n");
    RunResult r = box.run({"--check", "."});
    // D.CH shows that case does not matter for extensions. It comes first because the list is in
    // byte order, where "D" (0x44) is before "a" (0x61). f.chx stays out: the whole extension must
    // match.
    EXPECT_EQ(r.out, "D.CH\na.prg\nb.ch\nc.hdr\n");
    // The setting replaces the default extensions instead of adding to them.
    box.write("kelvra.toml", "extensions = [\"txt\"]\n");
    r = box.run({"--check", "."});
    EXPECT_EQ(r.out, "e.txt\n");
}

// Ignore rules come from git: .gitignore files at any level,
// .git/info/exclude and the global excludes file.
TEST(FileWalk, GitIgnoreRulesInsideAWorkTree)
{
    if (underRunner() || !have("git")) GTEST_SKIP() << "needs git, a POSIX one";
    Sandbox box;
    box.useTestWordSets();
    for (const char* f : {"repo/a.prg", "repo/ignored.prg", "repo/build/b.prg", "repo/sub/local.prg",
                          "repo/sub/c.prg", "repo/excluded.prg", "repo/global.prg", "repo/tracked.prg",
                          "plain/ignored.prg", "plain/a.prg"}) {
        box.write(f, " IF x\n");
    }
    box.write("repo/.gitignore", "ignored.prg\nbuild/\ntracked.prg\n");
    box.write("repo/sub/.gitignore", "local.prg\n");
    box.write("plain/.gitignore", "ignored.prg\n");
    box.write("repo/vendor/v.prg", " IF x\n");
    box.write("repo/kelvra.toml", "exclude = [\"vendor\"]\n");
    std::string repo = quoted(box.work() + "/repo");
    ASSERT_EQ(shell("git init -q " + repo + " && git -C " + repo + " add -f tracked.prg"), 0);
    // A nested work tree has its own rules.
    box.write("repo/nested/n.prg", " IF x\n");
    box.write("repo/nested/n-ignored.prg", " IF x\n");
    box.write("repo/nested/.gitignore", "n-ignored.prg\n");
    ASSERT_EQ(shell("git init -q " + quoted(box.work() + "/repo/nested")), 0);
    box.write("repo/.git/info/exclude", "excluded.prg\n");
    box.write("../global-ignore", "global.prg\n");
    box.write("../gitconfig", "[core]\n\texcludesFile = " + box.root() + "/global-ignore\n");
    const std::vector<std::string> env = {"GIT_CONFIG_GLOBAL=" + box.root() + "/gitconfig",
                                          "GIT_CEILING_DIRECTORIES=" + box.work()};

    RunResult r = box.run({"--check", "repo"}, env);
    EXPECT_EQ(r.out, "repo/a.prg\nrepo/nested/n.prg\nrepo/sub/c.prg\nrepo/tracked.prg\n");
    EXPECT_EQ(r.err, "kelvra: 4 would change, 0 unchanged, 0 failed\n");
    r = box.run({"--check", "."}, env, "repo/sub");
    EXPECT_EQ(r.out, "c.prg\n");
    r = box.run({"--check", "--no-ignore", "repo"}, env);
    EXPECT_EQ(r.out, "repo/a.prg\nrepo/build/b.prg\nrepo/excluded.prg\nrepo/global.prg\nrepo/ignored.prg\n"
                     "repo/nested/n-ignored.prg\nrepo/nested/n.prg\nrepo/sub/c.prg\nrepo/sub/local.prg\n"
                     "repo/tracked.prg\n");
    // Outside a work tree an ignore file means nothing.
    r = box.run({"--check", "plain"}, env);
    EXPECT_EQ(r.out, "plain/a.prg\nplain/ignored.prg\n");
    EXPECT_EQ(r.err, "kelvra: 2 would change, 0 unchanged, 0 failed\n");
    // Named files are taken unless --force-exclude is given.
    const std::vector<std::string> named = {"repo/ignored.prg", "repo/vendor/v.prg", "repo/a.prg",
                                            "repo/build/b.prg", "repo/global.prg"};
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), named.begin(), named.end());
    r = box.run(args, env);
    EXPECT_EQ(r.out, "repo/ignored.prg\nrepo/vendor/v.prg\nrepo/a.prg\nrepo/build/b.prg\nrepo/global.prg\n");
    args.insert(args.begin() + 1, "--force-exclude");
    r = box.run(args, env);
    EXPECT_EQ(r.out, "repo/a.prg\n");
    r = box.run({"--check", "--force-exclude", "--exclude=a.prg", "repo/a.prg"}, env);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    r = box.run({"--check", "--exclude=vendor", "repo/vendor"}, env);
    EXPECT_EQ(r.out, "repo/vendor/v.prg\n");
    r = box.run({"--check", "--force-exclude", "repo/vendor"}, env);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message("kelvra: no files to format\n"));
    r = box.run({"--check", "--force-exclude", "--no-ignore", "repo/ignored.prg", "plain/ignored.prg"}, env);
    EXPECT_EQ(r.out, "repo/ignored.prg\nplain/ignored.prg\n");
}

// git is started only inside a work tree; there, a git that cannot be run
// or refuses the work tree stops the run before any file is read, since
// any of them may be one the project ignores.
TEST(FileWalk, GitIsAskedOnlyInsideAWorkTreeAndMustAnswer)
{
    if (underRunner() || !have("git")) GTEST_SKIP() << "needs git, a POSIX one";
    Sandbox box;
    box.useTestWordSets();
    for (const char* f : {"repo/a.prg", "repo/vendor/lib.prg", "plain/a.prg"}) box.write(f, " IF x\n");
    box.write("repo/.gitignore", "vendor/\n");
    const std::string repo = box.work() + "/repo";
    ASSERT_EQ(shell("git init -q " + quoted(repo)), 0);
    // A git first on the path that notes each start, then runs the real one.
    const std::string runs = box.root() + "/git-runs";
    box.write("../fake/git", "#!/bin/sh\necho \"$*\" >> " + quoted(runs) + "\nPATH=${PATH#*:} exec git \"$@\"\n");
    fs::permissions(box.root() + "/fake/git", fs::perms::owner_all);
    const std::vector<std::string> env = {"PATH=" + box.root() + "/fake:" + std::getenv("PATH")};
    bool underWorkTree = false;
    for (fs::path p = box.root(); p != p.parent_path(); p = p.parent_path()) {
        underWorkTree = underWorkTree || fs::exists(p / ".git");
    }

    RunResult r = box.run({"--check", "plain", "repo"}, env);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "plain/a.prg\nrepo/a.prg\n");
    if (!underWorkTree) {
        EXPECT_EQ(readFile(runs), "-C repo ls-files -z --cached --others --exclude-standard\n");
    }

    const std::string stop = "kelvra: no file was read; --no-ignore takes the files without git's ignore rules\n";
    auto refused = [&](const std::string& why, const std::string& reason, const std::vector<std::string>& e) {
        for (const std::vector<std::string>& args : {std::vector<std::string>{"--write", "repo"},
                                                     {"--write", "--force-exclude", "repo/a.prg"}}) {
            RunResult w = box.run(args, e);
            EXPECT_EQ(w.exitCode, 2) << why;
            EXPECT_EQ(w.out, "") << why;
            EXPECT_EQ(w.err, "kelvra: repo: git's ignore rules cannot be read: " + reason + "\n" + stop) << why;
            EXPECT_EQ(readFile(repo + "/a.prg"), " IF x\n") << why;
            EXPECT_EQ(readFile(repo + "/vendor/lib.prg"), " IF x\n") << why;
        }
    };
    refused("no git", "git cannot be run", {"PATH=/nonexistent"});
    ASSERT_EQ(shell("git -C " + quoted(repo) + " config core.repositoryformatversion 99"), 0);
    refused("unknown format", "Expected git repo version <= 1, found 99", {});
    ASSERT_EQ(shell("git config --file " + quoted(repo + "/.git/config") + " core.repositoryformatversion 0"), 0);
    if (::geteuid() == 0) {
        // Another user's repository: git refuses it as of dubious ownership.
        ASSERT_EQ(shell("chown -R 65534 " + quoted(repo)), 0);
        refused("owner", "detected dubious ownership in repository at '" + fs::canonical(repo).string() + "'", {});
    }
    r = box.run({"--write", "--no-ignore", "repo"}, {"PATH=/nonexistent"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(repo + "/vendor/lib.prg"), "IF x\n");
}

TEST(FileWalk, FileOverTheSizeLimitIsRefusedUnread)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("big.prg", "IF x\n");
    fs::resize_file(box.work() + "/big.prg", (256u << 20) + 1);
    box.write("small.prg", " IF x\n");
    RunResult r = box.run({"--check", "big.prg", "small.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "small.prg\n");
    EXPECT_EQ(r.err, message("kelvra: big.prg: larger than 256 MiB, the limit for one file; left unchanged\n"
                             "kelvra: 1 would change, 0 unchanged, 1 failed\n"));
}

// Out of memory is a failure of that file, not an abort.
TEST(FileWalk, OutOfMemoryIsAFailureNotAnAbort)
{
#if defined(KELVRA_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    if (underRunner()) GTEST_SKIP() << "ulimit is a POSIX shell's";
    Sandbox box;
    box.useTestWordSets();
    std::string line = std::string(59, 'x') + "\n";
    std::string bytes;
    bytes.reserve(40u << 20);
    while (bytes.size() < (40u << 20)) bytes += line;
    box.write("big.prg", bytes);
    box.write("small.prg", " IF x\n");
    std::string run = "cd " + quoted(box.work()) + " && (ulimit -v 80000 && exec " + quoted(box.bin() + "/kelvra") +
                      " --check --jobs=1 big.prg small.prg >out.txt 2>err.txt)";
    EXPECT_EQ(shell(run), 2);
    EXPECT_EQ(readFile(box.work() + "/out.txt"), "small.prg\n");
    EXPECT_EQ(readFile(box.work() + "/err.txt"),
              "kelvra: big.prg: out of memory; left unchanged\nkelvra: 1 would change, 0 unchanged, 1 failed\n");
}

}  // namespace
}  // namespace kelvra::test
