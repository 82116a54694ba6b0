// Each failure tells its cause on standard error, beside the classic
// message on standard output; warnings that change nothing else; a
// listing that would feed itself; byte-order marks; one directory listing
// per run for the case-insensitive lookups.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "support/fake_sys.h"
#include "support/sandbox.h"
#include "text/string_ops.h"

namespace kelvra {
namespace {

using test::crlfFile;
using test::listing;
using test::Sandbox;

// Most tests run the lister through a Sandbox, which supplies files, arguments, environment
// settings and an output path, and compare the exit code, standard output and standard error with
// literal expectations. Standard output carries the short classic message and standard error the
// line that begins with "kelvra: ", so the two are checked apart. The lookup test builds a Session
// in process instead, because it replaces an entry of the Ops table and counts calls in the shared
// map listings. runtimeReport spells the numbered report that several expectations need: 303
// becomes #000303.
std::string runtimeReport(int number)
{
    char text[64];
    // The 6 is a least width, not a limit. Even an 11-character int gives 39 characters and the
    // closing zero, which fits in 64.
    std::snprintf(text, sizeof text, "\r\nTALIM Runtime: Error #%06d\r\n\r\n", number);
    return text;
}

TEST(Causes, EachFailureTellsItsCause)
{
    Sandbox box;
    box.useTestWordSets();
    box.mkdir("dir.prg");
    box.write("empty.prg", "");
    box.write("m.prg", crlfFile({"a", "#include missing.hdr", "b"}));
    box.write("r.prg", crlfFile({"x", "#include r.prg"}));
    box.write("deep.prg", crlfFile({"if x", std::string(160, 'y')}));
    // 253 characters fit until the prefix "1: " makes them 256. The page heading is already out by
    // then, so the expected output holds it before the runtime report.
    box.write("long.prg", crlfFile({std::string(253, 'z')}));
    // Each header includes the next one. The last, n100.hdr, names an n101.hdr that does not
    // exist, but the limit on open files stops the run before that line matters.
    for (int i = 1; i <= 100; ++i) {
        box.write("n" + std::to_string(i) + ".hdr", crlfFile({"#include n" + std::to_string(i + 1) + ".hdr"}));
    }
    box.write("chain.prg", crlfFile({"#include n1.hdr"}));
    // The prefix has 202 characters and the name 60. Each is acceptable alone, and only the join,
    // 262 characters, reaches the limit of 255.
    const std::string longPrefix = "/" + std::string(200, 'p') + "/";
    const std::string longName(60, 'n');
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        std::string out;
        std::string err;
    } cases[] = {
        {{"nothere.prg"}, {}, 1, listing({"Can't open input file nothere.prg"}),
         "kelvra: nothere.prg: No such file or directory\n"},
        {{"dir.prg"}, {}, 1, listing({"Can't open input file dir.prg"}), "kelvra: dir.prg: Is a directory\n"},
        {{"m.prg", "/i"}, {}, 1, listing({"a", "#include missing.hdr", "Can't open input file missing.hdr"}),
         "kelvra: m.prg: line 2: missing.hdr: No such file or directory\n"},
        {{"r.prg", "/i"}, {}, 1, listing({"x", "#include r.prg", "Can't open input file r.prg (recursive include)"}),
         "kelvra: r.prg: line 2: r.prg: already being listed (recursive include)\n"},
        {{"empty.prg"}, {}, 6, listing({"problem reading empty.prg"}),
         "kelvra: empty.prg: line 1: no data to read (the file is empty or begins with Ctrl-Z)\n"},
        {{"deep.prg", "/t99"}, {}, 7, listing({"if x"}) + runtimeReport(303),
         "kelvra: deep.prg: line 2: a line would reach 255 characters once indented (indentation 99)\n"},
        {{"long.prg", "/p"}, {}, 7, listing({"\f", "long.prg Page 1"}) + runtimeReport(303),
         "kelvra: long.prg: line 1: a line would reach 255 characters once numbered\n"},
        {{"m.prg", std::string(260, 'x')}, {}, 7, runtimeReport(303),
         "kelvra: the command line holds 255 characters or more\n"},
        {{"nothere.prg"}, {"TALIM_HDR=" + std::string(300, 'h')}, 7, runtimeReport(303),
         "kelvra: the value of TALIM_HDR holds more than 255 characters\n"},
        {{longName}, {"TALIM_HDR=" + longPrefix}, 7, runtimeReport(303),
         "kelvra: the prefix " + longPrefix + " and the name " + longName + " join to 255 characters or more\n"},
    };
    // The expected error text labels each check, so a failed row can be told from the others.
    for (const auto& c : cases) {
        auto r = box.run(c.args, c.env);
        EXPECT_EQ(r.exitCode, c.code) << c.err;
        EXPECT_EQ(test::visible(r.out), test::visible(c.out)) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // 101 files open at once: the 101st is an include of the 100th.
    auto r = box.run({"chain.prg", "/i"});
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.err, "kelvra: n99.hdr: line 1: more than 100 open files\n");
}

TEST(Causes, WordSetFailuresNameTheFileAndLine)
{
    std::string many;
    for (int i = 0; i < 401; ++i) many += "w" + std::to_string(i) + "\r\n";
    const struct {
        std::string commands;
        int code;
        std::string out;
        std::string err;  // after "kelvra: BIN/commands.txt"
    } cases[] = {
        {"", 3, listing({"error reading file command.txt"}),
         ": no data to read (the file is empty or begins with Ctrl-Z)\n"},
        {many, 4, listing({"To many commands in text file"}), ": line 401: more than 400 lines\n"},
        {"if,1\r\nelse,7\r\n", 5, listing({"illegal tab command in commands.txt else"}),
         ": line 2: tab command 7 is not between 0 and 4\n"},
    };
    for (const auto& c : cases) {
        // A new sandbox for each case keeps one command file from affecting the next. The test
        // word sets go in first, then writeCommands replaces the command set alone, so the fault
        // can only come from commands.txt.
        Sandbox box;
        box.useTestWordSets();
        box.writeCommands(c.commands);
        box.write("p.prg", crlfFile({"x"}));
        auto r = box.run({"p.prg"});
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "kelvra: " + box.bin() + "/commands.txt" + c.err);
    }
    // This sandbox never receives word sets, so opening commands.txt fails. That is code 2, apart
    // from code 3 for a file that opens but has nothing to read.
    Sandbox bare;
    bare.write("p.prg", crlfFile({"x"}));
    auto r = bare.run({"p.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "kelvra: " + bare.bin() + "/commands.txt: No such file or directory\n");
}

TEST(Causes, WarningsChangeNothingElse)
{
    Sandbox box;
    box.useTestWordSets();
    // The length must be given: built from the literal alone, the string would end at the zero
    // byte and hold just "a". The 10 bytes are five for the first line's text, two for its line
    // end and three for the second line.
    box.write("z.prg", std::string("a\0b c\r\nd\r\n", 10));
    box.write("a.prg", crlfFile({"x"}));
    box.write("src/setup.prg", crlfFile({"y"}));
    auto r = box.run({"z.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, listing({"a", "d"}));
    EXPECT_EQ(r.err, "kelvra: z.prg: line 1: warning: a byte 0 ends the line's text; the rest of the line is not listed\n");
    // The second name is read as options ("/setup.prg" holds /s).
    r = box.run({"a.prg", "src/setup.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, listing({"x"}));
    EXPECT_EQ(r.err, "kelvra: src/setup.prg: warning: only one file is listed; use --check or --write for many\n");
    // A path that names no file holds "/h".
    r = box.run({"/home/nosuch.prg"});
    EXPECT_EQ(r.exitCode, 0);
    // The first 8 characters are a line end and the program name, enough to show that the help
    // screen came out in place of an error about opening the file.
    EXPECT_EQ(r.out.substr(0, 8), "\r\nkelvra");
    EXPECT_EQ(r.err, "kelvra: /home/nosuch.prg: warning: no such file; the \"/h\" in the name was read as the help option\n");
    // An option that is only the help option warns of nothing.
    r = box.run({"/h"});
    EXPECT_EQ(r.err, "");
}

TEST(Causes, OutputFileIsNeverAnInput)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("f.prg", crlfFile({"x"}));
    box.write("m.prg", crlfFile({"a", "#include inc.hdr"}));
    box.write("inc.hdr", crlfFile({"b"}));
    // The last argument is the file that receives standard output, here the same file as the
    // input. The empty string before it leaves the working directory at its default.
    auto r = box.run({"f.prg"}, {}, "", box.work() + "/f.prg");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kelvra: f.prg: input file is output file\n");
    // The file held a line before the run. Size 0 means that opening it for output emptied it and
    // that the classic message did not go there either.
    EXPECT_EQ(std::filesystem::file_size(box.work() + "/f.prg"), 0u);  // nothing written to it
    // An include that is the output file stops the listing there.
    r = box.run({"m.prg", "/i"}, {}, "", box.work() + "/inc.hdr");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kelvra: inc.hdr: input file is output file\n");
    // Another output file is fine.
    box.write("inc.hdr", crlfFile({"b"}));
    r = box.run({"m.prg", "/i"}, {}, "", box.work() + "/out.lst");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

// An include that is the output file is only found once the listing has
// begun: nothing of the run goes into that file, appended (">>") or not.
// Into any other regular file the listing goes as it goes into a pipe,
// also when it stops, and also when it is longer than what is held in
// memory.
TEST(Causes, NothingOfTheRunGoesIntoAnIncludeThatIsTheOutput)
{
    Sandbox box;
    box.useTestWordSets();
    // Each line takes 7 bytes with its line end, so big.prg and lost.prg hold 210,000 bytes before
    // their include line. The failure is therefore found only after a long listing has been
    // produced.
    std::vector<std::string> lines(30000, "a = 1");
    std::string many;
    for (const std::string& line : lines) many += line + "\r\n";
    box.write("m.prg", crlfFile({"a", "#include inc.hdr", "c"}));
    box.write("big.prg", many + crlfFile({"#include inc.hdr"}));
    box.write("lost.prg", many + crlfFile({"#include missing.hdr", "z"}));
    const std::string before = crlfFile({"b"});
    for (bool append : {true, false}) {
        box.appendOutput(append);
        for (const char* file : {"m.prg", "big.prg"}) {
            // The file is restored before each run, because a run that does not append empties it
            // when the output is opened.
            box.write("inc.hdr", before);
            auto r = box.run({file, "/i"}, {}, "", box.work() + "/inc.hdr");
            EXPECT_EQ(r.exitCode, 1) << file;
            EXPECT_EQ(r.err, "kelvra: inc.hdr: input file is output file\n") << file;
            const std::string after = test::readFile(box.work() + "/inc.hdr");
            // Appending must leave the old content untouched, and not appending must leave
            // nothing. The comparison sits inside EXPECT_TRUE so that a failure prints a size and
            // not the whole listing.
            EXPECT_TRUE(after == (append ? before : "")) << file << (append ? " >>" : " >") << ": " << after.size()
                                                         << " bytes";
        }
    }
    box.appendOutput(false);
    // The last run above left inc.hdr empty. It needs its line back because from here on it is an
    // ordinary include, with the output going elsewhere.
    box.write("inc.hdr", before);
    for (const char* file : {"m.prg", "big.prg", "lost.prg"}) {
        // The piped run is the reference for the exit code, the error text and the bytes of both
        // runs into a file below. lost.prg covers a listing that stops with an error after its
        // long part.
        auto piped = box.run({file, "/i"});
        auto toFile = box.run({file, "/i"}, {}, "", box.work() + "/out.lst");
        EXPECT_EQ(toFile.exitCode, piped.exitCode) << file;
        EXPECT_EQ(toFile.err, piped.err) << file;
        EXPECT_TRUE(test::readFile(box.work() + "/out.lst") == piped.out) << file;
        // Without a scratch file the listing goes out as it is made. (On
        // Windows the directory for temporary files comes from TMP.)
        if (std::getenv("KELVRA_TEST_RUNNER") != nullptr) continue;
        // TMPDIR names a directory that was never made, so no scratch file can be created there.
        auto direct = box.run({file, "/i"}, {"TMPDIR=" + box.work() + "/none"}, "", box.work() + "/out.lst");
        EXPECT_EQ(direct.exitCode, piped.exitCode) << file;
        // m.prg is short enough to stay in memory and never asks for a scratch file, so it must
        // give no warning. The longer listings warn first and then report whatever the piped run
        // reported.
        const std::string warning = std::string(file) == "m.prg" ? "" :
            "kelvra: warning: the listing's scratch file cannot be written (No such file or directory); "
            "the listing goes straight to standard output\n";
        EXPECT_EQ(direct.err, warning + piped.err) << file;
        EXPECT_TRUE(test::readFile(box.work() + "/out.lst") == piped.out) << file;
    }
    // A listed line is a line end followed by "a = 1", 7 bytes, so the offset skips exactly the
    // 30,000 equal lines. What remains shows that the include line is listed, that the message
    // follows it, and that "z" is never reached.
    EXPECT_EQ(box.run({"lost.prg", "/i"}).out.substr(30000 * 7), "\r\n#include missing.hdr\r\nCan't open input file missing.hdr");
}

TEST(ByteOrderMark, IsNotPartOfTheCode)
{
    const std::string bom = "\xEF\xBB\xBF";
    Sandbox box;
    box.useTestWordSets();
    // In a word set: the first entry still matches.
    box.writeCommands(bom + "if,1\r\nendif,2\r\n");
    box.write("p.prg", bom + crlfFile({"* note", "if x", "y", "endif"}));
    auto r = box.run({"p.prg", "/c0"});
    EXPECT_EQ(r.exitCode, 0);
    // "if" becomes upper case and "y" is indented only if the first entry of the command set
    // matched. With the mark kept as part of that entry, neither would happen. The mark in the
    // source file still comes out in front of the comment.
    EXPECT_EQ(test::visible(r.out), test::visible(listing({bom + "* note", "IF x", "   y", "ENDIF"})));
    // In a source file the formatter does not see it: the comment is one.
    r = box.run({"p.prg", "/s", "/p"});
    EXPECT_EQ(test::visible(r.out),
              test::visible(listing({"\f", "p.prg Page 1", "1: " + bom, "2: if x", "3:    y", "4: endif", "\f"})));
}

// Counts the listings of each directory.
std::map<std::string, int> listings;

// The count is kept in a namespace-level map because context belongs to the visitor and has to be
// passed on unchanged. The real listing still runs, so lookups find the files on disk.
bool countingList(const char* path, sys::Visitor visit, void* context)
{
    ++listings[path];
    return sys::platformOps().listDirectory(path, visit, context);
}

TEST(CaseInsensitiveLookup, ListsEachDirectoryOncePerRun)
{
    Sandbox box;
    box.write("INC/DEFS.HDR", crlfFile({"d"}));
    std::vector<std::string> lines;
    // The directory and the file are both spelled in a different letter case from the ones on
    // disk. Fifty equal includes would give fifty listings of a directory if the first result were
    // not kept for the run.
    for (int i = 0; i < 50; ++i) lines.push_back("#include " + box.work() + "/inc/Defs.Hdr");
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    box.write("main.prg", text);
    sys::Ops ops = sys::platformOps();
    // Only this entry of the copied table is replaced; all other calls go to the platform.
    ops.listDirectory = countingList;
    listings.clear();
    test::StringSink sink;
    Session session(ops, sink);
    std::string main = box.work() + "/main.prg";
    const char* argv[] = {"kelvra", main.c_str(), "/i"};
    EXPECT_EQ(runClassic(session, 3, argv, KELVRA_EXE, false), 0);
    std::string expected;
    // The include line is listed in lower case, path included, under the default case settings,
    // although the name in the source is mixed. The "d" after it proves that the file was found
    // and read.
    for (const std::string& l : lines) expected += "\r\n" + std::string(toLower(l).view()) + "\r\nd";
    EXPECT_EQ(sink.written(), expected);
    // An empty map would let the loop below pass without checking anything, so at least one
    // directory must have been listed.
    ASSERT_FALSE(listings.empty());
    for (const auto& [directory, count] : listings) EXPECT_EQ(count, 1) << directory;
}

}  // namespace
}  // namespace kelvra
