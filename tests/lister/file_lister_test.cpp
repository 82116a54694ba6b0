// The file lister through the real executable: layout, paging, includes,
// the prefix fallback and its error exits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "lister/file_lister.h"
#include "support/sandbox.h"

namespace kelvra {
namespace {

using test::crlfFile;
using test::listing;
using test::Sandbox;
using test::visible;

// GoogleTest builds a new fixture object for each test, so the files one test writes in its
// sandbox are not there for the next.
class Lister : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.useTestWordSets();
    }
    // Standard output is compared as a whole, together with the exit code. Error messages are
    // therefore part of the expected listing, at the place where they interrupt it.
    void expectListing(const std::vector<std::string>& args, const std::string& expected,
                       int exitCode = 0, const std::vector<std::string>& env = {}) const
    {
        auto r = box.run(args, env);
        EXPECT_EQ(r.exitCode, exitCode);
        EXPECT_EQ(visible(r.out), visible(expected));
    }
    Sandbox box;
};

// The expected text is spelled out here to pin the layout: a line end goes before each line, so
// the output starts with CR LF and stops right after "b = 2" without one.
TEST_F(Lister, PlainLines)
{
    box.write("p.prg", crlfFile({"a = 1", "", "b = 2"}));
    expectListing({"p.prg"}, "\r\na = 1\r\n\r\nb = 2");
}

// With /p4 a page carries two source lines below its header. Line numbers run on over the page
// break, an empty line still gets its "2: ", and a form feed closes the last page.
TEST_F(Lister, PagesOfFourLines)
{
    box.write("Demo.prg", crlfFile({"a = 1", "", "b = 2", "c = 3"}));
    expectListing({"Demo.prg", "/p4"}, listing({"\f", "Demo.prg Page 1", "1: a = 1", "2: ", "\f",
                                                "Demo.prg Page 2", "3: b = 2", "4: c = 3", "\f"}));
}

// Sizes 1 to 3 give the same pages as each other: one source line is put on a page even where the
// size would leave no room for it.
TEST_F(Lister, ShortPagesPutAHeaderBeforeEveryLine)
{
    box.write("s.prg", crlfFile({"a", "b"}));
    for (const char* option : {"/p1", "/p2", "/p3"}) {
        expectListing({"s.prg", option}, listing({"\f", "s.prg Page 1", "1: a", "\f", "s.prg Page 2",
                                                  "2: b", "\f"}));
    }
}

// Page and line numbers run on through the included file: "3: c = 3" is on page 2 and the main
// file goes on with 4. Coming back gives a form feed but no new header.
TEST_F(Lister, IncludeWithPaging)
{
    box.write("m.prg", crlfFile({"a = 1", "#include inc.hdr", "b = 2"}));
    box.write("inc.hdr", crlfFile({"c = 3"}));
    expectListing({"m.prg", "/i", "/p9"},
                  listing({"\f", "m.prg Page 1", "1: a = 1", "2: #include inc.hdr", "\f",
                           "inc.hdr Page 2", "3: c = 3", "\f", "4: b = 2", "\f"}));
    expectListing({"m.prg", "/i"}, listing({"a = 1", "#include inc.hdr", "c = 3", "b = 2"}));
    expectListing({"m.prg"}, listing({"a = 1", "#include inc.hdr", "b = 2"}));
}

// The name is lower-cased for the listing and the page header, yet the file on disk is DEFS.HDR,
// so the lookup has to disregard case. The second line starts with "*" and must not be followed.
TEST_F(Lister, IncludeNameFoundInAnyLetterCase)
{
    box.write("m.prg", crlfFile({"#INCLUDE Defs.HDR", "* #include defs.hdr"}));
    box.write("DEFS.HDR", crlfFile({"x"}));
    expectListing({"m.prg", "/i", "/p"},
                  listing({"\f", "m.prg Page 1", "1: #include defs.hdr", "\f", "defs.hdr Page 2",
                           "2: x", "\f", "3: * #include defs.hdr", "\f"}));
}

// The character after "#include" is dropped whatever it is, so "#includeabc.hdr" names "bc.hdr". A
// quote without its partner stays in the name, and a directive without a name still counts as one.
TEST_F(Lister, IncludeNames)
{
    const struct {
        const char* line;
        bool directive;
        const char* name;
    } cases[] = {
        {"#include defs.hdr", true, "defs.hdr"},
        {"   #INCLUDE Defs.HDR  ", true, "defs.hdr"},
        {"#include defs.hdr && note", true, "defs.hdr"},
        {"#include defs.hdr * note", true, "defs.hdr"},
        {"#include defs.hdr&&x*y", true, "defs.hdr"},
        {"#includeabc.hdr", true, "bc.hdr"},
        {"#include", true, ""},
        {"#include \"Defs.HDR\" && note", true, "defs.hdr"},
        {"#include <inkey.ch>", true, "inkey.ch"},
        {"#include 'a b.ch'", true, "a b.ch"},
        {"#include \"x", true, "\"x"},
        {"#inc defs.hdr", false, ""},
        {"* #include defs.hdr", false, ""},
        {"x = 1", false, ""},
    };
    for (const auto& c : cases) {
        Str name;
        EXPECT_EQ(FileLister::includeName(c.line, name), c.directive) << c.line;
        if (c.directive) {
            EXPECT_EQ(name, c.name) << c.line;
        }
    }
}

// Under /M an unquoted include name also ends at a "//" or "/*" comment.
TEST_F(Lister, IncludeNamesWithModernComments)
{
    const struct {
        const char* line;
        const char* classic;
        const char* modern;
    } cases[] = {
        {"#include defs.hdr // note", "defs.hdr // note", "defs.hdr"},
        {"#include defs.hdr/*note*/", "defs.hdr/", "defs.hdr"},
        {"#include \"a//b.ch\" // note", "a//b.ch", "a//b.ch"},
        {"#include <sub//x.ch>", "sub//x.ch", "sub//x.ch"},
        {"#include defs.hdr && a // b", "defs.hdr", "defs.hdr"},
    };
    for (const auto& c : cases) {
        Str name;
        EXPECT_TRUE(FileLister::includeName(c.line, name)) << c.line;
        EXPECT_EQ(name, c.classic) << c.line;
        // The same string is passed again, so the second call must replace what the first one left
        // in it.
        EXPECT_TRUE(FileLister::includeName(c.line, name, true)) << c.line;
        EXPECT_EQ(name, c.modern) << c.line;
    }
}

TEST_F(Lister, QuotedIncludeIsListed)
{
    box.write("m.prg", crlfFile({"#include \"Defs.HDR\"", "y"}));
    box.write("defs.hdr", crlfFile({"x"}));
    expectListing({"m.prg", "/i"}, listing({"#include \"Defs.HDR\"", "x", "y"}));
}

// Neither file is in the work directory, so the main file needs the prefix as much as the include
// does. The headers show the names without it. The two form feeds at the end close the included
// file and the listing.
TEST_F(Lister, PrefixFallback)
{
    box.write("hdr/defs.hdr", crlfFile({"x"}));
    box.write("hdr/main.prg", crlfFile({"#include defs.hdr"}));
    std::string prefix = box.work() + "/hdr/";
    for (const char* variable : {"TALIM.HDR=", "TALIM_HDR="}) {
        expectListing({"main.prg", "/i", "/p"},
                      listing({"\f", "main.prg Page 1", "1: #include defs.hdr", "\f",
                               "defs.hdr Page 2", "2: x", "\f", "\f"}),
                      0, {variable + prefix});
    }
    // TALIM.HDR is tried first.
    expectListing({"main.prg", "/i"}, listing({"#include defs.hdr", "x"}), 0,
                  {"TALIM.HDR=" + prefix, "TALIM_HDR=/nowhere/"});
}

// A directive is listed before its file is opened, so the error follows the line that caused it
// and no closing form feed comes. Exit code 6 is for a file that opens but is empty, 1 for one
// that cannot be opened.
TEST_F(Lister, Failures)
{
    box.write("empty.prg", "");
    box.write("m.prg", crlfFile({"a", "#include missing.hdr", "b"}));
    box.write("e.prg", crlfFile({"a", "#include", "b"}));
    box.mkdir("dir.prg");
    expectListing({"nothere.prg"}, listing({"Can't open input file nothere.prg"}), 1);
    expectListing({"empty.prg"}, listing({"problem reading empty.prg"}), 6);
    expectListing({"dir.prg"}, listing({"Can't open input file dir.prg"}), 1);
    expectListing({"m.prg", "/i", "/p"},
                  listing({"\f", "m.prg Page 1", "1: a", "2: #include missing.hdr",
                           "Can't open input file missing.hdr"}),
                  1);
    expectListing({"e.prg", "/i"}, listing({"a", "#include", "Can't open input file "}), 1);
    // Without /i the missing file is not looked for, and the listing succeeds.
    expectListing({"m.prg"}, listing({"a", "#include missing.hdr", "b"}));
}

// One line end makes one empty line, unlike the file of zero bytes, which is an error.
TEST_F(Lister, OneEmptyLine)
{
    box.write("one.prg", "\r\n");
    expectListing({"one.prg"}, "\r\n");
}

// Leading blanks and tabs both go, at the end just blanks: "\t  x = 1\t  " becomes "x = 1\t". A
// line of nothing else is used up from the left.
TEST_F(Lister, TrimmingKeepsTrailingTabs)
{
    box.write("t.prg", crlfFile({" \t \t ", "\t  x = 1\t  ", "y   "}));
    expectListing({"t.prg"}, listing({"", "x = 1\t", "y"}));
}

TEST_F(Lister, LfOnlyFiles)
{
    box.write("lf.prg", "a = 1\n\nb = 2\n");
    expectListing({"lf.prg"}, listing({"a = 1", "", "b = 2"}));
}

// 255 characters can be read, with a line end or at the end of the file. The prefix "1: " would
// make 258, which fails after the page header is already out.
TEST_F(Lister, LineOf255Characters)
{
    const std::string l255(255, 'x');
    box.write("crlf.prg", l255 + "\r\nnext\r\n");
    box.write("end.prg", l255);
    expectListing({"crlf.prg"}, listing({l255, "next"}));
    expectListing({"end.prg"}, listing({l255}));
    // With its number the line would reach 255 characters.
    expectListing({"end.prg", "/p"},
                  listing({"\f", "end.prg Page 1"}) + "\r\nTALIM Runtime: Error #000303\r\n\r\n", 7);
}

// The second chain closes through ONE.hdr, so the check has to see past the letter case of the
// name.
TEST_F(Lister, RecursiveIncludes)
{
    box.write("self.prg", crlfFile({"a", "#include self.prg"}));
    expectListing({"self.prg", "/i"},
                  listing({"a", "#include self.prg",
                           "Can't open input file self.prg (recursive include)"}),
                  1);
    box.write("one.hdr", crlfFile({"#include two.hdr"}));
    box.write("two.hdr", crlfFile({"#include ONE.hdr"}));
    box.write("top.prg", crlfFile({"#include one.hdr"}));
    expectListing({"top.prg", "/i"},
                  listing({"#include one.hdr", "#include two.hdr", "#include one.hdr",
                           "Can't open input file one.hdr (recursive include)"}),
                  1);
    // The same file twice in a row is no cycle.
    box.write("leaf.hdr", crlfFile({"x"}));
    box.write("twice.prg", crlfFile({"#include leaf.hdr", "#include leaf.hdr"}));
    expectListing({"twice.prg", "/i"},
                  listing({"#include leaf.hdr", "x", "#include leaf.hdr", "x"}));
}

// Each link points to the other, so the system refuses to resolve them; this ends like a missing
// file.
TEST_F(Lister, SymbolicLinkLoopCannotBeOpened)
{
    ASSERT_EQ(::symlink("loop-b", (box.work() + "/loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (box.work() + "/loop-b").c_str()), 0);
    expectListing({"loop-a"}, listing({"Can't open input file loop-a"}), 1);
}

TEST_F(Lister, NestingDepth)
{
    // 99 nested includes below the main file: 100 open files.
    for (int i = 1; i <= 101; ++i) {
        // All of n1 to n101 exist, so the second run below can fail because of the depth and not
        // because n100.hdr is missing.
        box.write("n" + std::to_string(i) + ".hdr",
                  crlfFile({"#include n" + std::to_string(i + 1) + ".hdr"}));
    }
    box.write("n99.hdr", crlfFile({"deepest"}));
    box.write("deep.prg", crlfFile({"#include n1.hdr"}));
    auto r = box.run({"deep.prg", "/i"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\r\ndeepest"), std::string::npos);
    // One more level is a 101st open file.
    box.write("n99.hdr", crlfFile({"#include n100.hdr"}));
    r = box.run({"deep.prg", "/i"});
    EXPECT_EQ(r.exitCode, 7);
    // The error text is 28 characters, with one CR LF before it and two after it: 34.
    EXPECT_EQ(r.out.substr(r.out.size() - 34), "\r\nTALIM Runtime: Error #000263\r\n\r\n");
}

}  // namespace
}  // namespace kelvra
