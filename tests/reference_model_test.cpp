// The reference model against answers worked out by hand, so that the
// comparisons with it (the property tests and the fuzz targets) rest on a
// model that is itself right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_fs.h"
#include "support/reference_model.h"
#include "support/sandbox.h"

namespace kelvra::test {
namespace {

// Checks the model's line formatter, its whole runs and its word-file loading against literal
// answers. Line rows go straight to a Formatter with the small word sets built here; run rows fill
// a new MemoryFs with the word files, inc.hdr and a source, then compare the exit code and output
// of runProgram. Table rows share no formatter or tree, so their order is free. The indentation
// test instead depends on the order of its calls, since one Formatter carries the indentation from
// line to line.
reference::WordSets scanSets()
{
    reference::WordSets sets;
    // The number is the tab code: 1 indents the lines that follow, 0 changes nothing. Entries are
    // in lower case because classifyWord lowers the word before an exact comparison.
    sets.commands = {{"if", 1}, {"function", 1}, {"say", 0}, {"replace", 0}, {"with", 0}, {"?", 0}};
    sets.functions = {"len(", "trim(", "str("};
    return sets;
}

struct FormatRow {
    const char* line;
    const char* options;  // c, f, v as digits, then "s" to strip
    const char* expected;
};

TEST(ReferenceModel, FormatsLines)
{
    // A conversion replaces the word throughout the line, and scanning stops at an empty field. So
    // in the first row "Name" also changes cName, while the double blank keeps "with" from being
    // read. In the fourth row the argument starts after the last "(", at 13, and its length comes
    // from the first ")", at 7: six characters, "nAmoun", are raised and the "t" stays. In
    // "nX=Len(cY)" the piece before "(" is "nX=Len", which is no function, so the whole word takes
    // the variable case.
    const FormatRow rows[] = {
        {"Replace Name  with cName", "000", "REPLACE NAME  with cNAME"},
        {"Replace cCity with 'New York' for lOk", "222", "replace ccity with 'New York' for lOk"},
        {"nLen = LEN(Trim(cName))", "000", "NLEN = LEN(TRIM(CNAME))"},
        {"? STR(nA)+STR(nAmount)", "000", "? STR(nA)+STR(NAMOUNt)"},
        {"nX = Len(cY)", "202", "nx = LEN(cy)"},
        {"nX=Len(cY)", "202", "nx=len(cy)"},
        {"if lifted", "022", "IF lifted"},
        {"'abc' nX", "220", "'abc' nX"},
        {"nSum = nA * nB  && Product", "222", "nsum = na * nB  && Product"},
        {"x = \"Hello World\" + cName", "220", "X = \"Hello World\" + cName"},
        {"x = cName + \"Hello World\"", "220", "X = CNAME + \"Hello World\""},
        {"x = 1 && a && b", "222s", "x = 1 && a "},
        {"nSum = 0 && don't change", "222s", "nsum = 0 && don't change"},
        {"nSum = nA * nB  && Product", "222s", "nsum = na * nb  "},
        {"* Main Loop", "222s", ""},
        {"my_var=a[i]", "221", "My_Var=a[I]"},
    };
    const reference::WordSets sets = scanSets();
    for (const FormatRow& row : rows) {
        reference::Options o;
        std::string opts = row.options;
        o.commandCase = static_cast<std::uint16_t>(opts[0] - '0');
        o.functionCase = static_cast<std::uint16_t>(opts[1] - '0');
        o.variableCase = static_cast<std::uint16_t>(opts[2] - '0');
        o.stripComments = opts.size() > 3;
        // A new formatter for each row, or the indentation opened by "if lifted" would shift the
        // rows after it.
        reference::Formatter f(o, sets);
        std::string got;
        // guarded returns the number of a raised run-time error, or 0. After an error got is still
        // empty, so the next check fails too.
        EXPECT_EQ(reference::guarded([&] { got = f.format(row.line); }), 0) << row.line;
        EXPECT_EQ(got, row.expected) << row.line;
    }
}

TEST(ReferenceModel, IndentsAndRefusesLongLines)
{
    reference::Options o;
    const reference::WordSets sets = scanSets();
    reference::Formatter f(o, sets);
    std::string got;
    EXPECT_EQ(reference::guarded([&] { got = f.format("function Calc"); }), 0);
    EXPECT_EQ(got, "function calc");
    // The tab code of "function" takes effect after its own line, so the indentation of three
    // first shows here.
    EXPECT_EQ(reference::guarded([&] { got = f.format("x"); }), 0);
    EXPECT_EQ(got, "   x");
    // The three blanks count towards the length: 3 + 251 = 254 passes, 3 + 252 = 255 is refused.
    EXPECT_EQ(reference::guarded([&] { got = f.format(std::string(251, 'y')); }), 0);
    EXPECT_EQ(reference::guarded([&] { got = f.format(std::string(252, 'y')); }), 303);
}

struct RunRow {
    std::vector<std::string> args;
    std::string source;
    int code;
    std::string expected;
};

TEST(ReferenceModel, RunsThePrograms)
{
    // With /p4 the line count starts at 4, so the first line opens a page and sets it to 2; the
    // second makes it 3, the third reaches 4 and opens page 2. In the 255-character row the page
    // heading is already out when joining "1: " to the line raises 303, so the report follows the
    // heading.
    const RunRow rows[] = {
        {{"p.prg"}, crlfFile({"a = 1", "", "b = 2"}), 0, "\r\na = 1\r\n\r\nb = 2"},
        {{"p.prg", "/p4"}, crlfFile({"a = 1", "", "b = 2", "c = 3"}), 0,
         listing({"\f", "p.prg Page 1", "1: a = 1", "2: ", "\f", "p.prg Page 2", "3: b = 2", "4: c = 3", "\f"})},
        {{"p.prg", "/i"}, crlfFile({"a", "#include INC.HDR && x", "b"}), 0, listing({"a", "#include inc.hdr && x", "c", "b"})},
        {{"p.prg", "/i"}, crlfFile({"#include p.prg"}), 1,
         listing({"#include p.prg", "Can't open input file p.prg (recursive include)"})},
        {{"nosuch.prg"}, "", 1, listing({"Can't open input file nosuch.prg"})},
        {{"p.prg"}, "", 6, listing({"problem reading p.prg"})},
        {{"p.prg", "/p"}, std::string(255, 'a') + "\r\n", 7, "\r\n\f\r\np.prg Page 1" + reference::runtimeReport(303)},
        {{"p.prg", "/s/H"}, "x", 0, ""},
    };
    for (const RunRow& row : rows) {
        MemoryFs fs("/proj");
        fs.writeFile("/bin/commands.txt", testCommands());
        fs.writeFile("/bin/function.txt", testFunctions());
        fs.writeFile("inc.hdr", "c");
        if (!row.source.empty()) fs.writeFile("p.prg", row.source);
        // An empty source otherwise means no p.prg at all, which would end in code 1; code 6 needs
        // a file that opens but holds no data.
        if (row.code == 6) fs.writeFile("p.prg", "");
        reference::Run run;
        run.fs = &fs;
        // Just the part up to the last slash matters: the word files are looked for in /bin/.
        run.programPath = "/bin/kelvra";
        run.args = row.args;
        reference::Outcome got = reference::runProgram(run);
        EXPECT_EQ(got.code, row.code) << row.args[0] << " " << row.args.size();
        // The first 40 bytes end before the release number in the banner, so the check holds for
        // any version.
        if (row.args.back() == "/s/H") {
            EXPECT_EQ(got.out.substr(0, 40), "\r\nkelvra - Talim Program Lister / format");
        } else {
            EXPECT_EQ(visible(got.out), visible(row.expected));
        }
    }
}

// The modern comment rules, worked out by hand: whole-line comments, blocks
// over several lines written as read, text blocks, /S, and an include name
// that ends at a comment.
TEST(ReferenceModel, ModernComments)
{
    const RunRow rows[] = {
        {{"p.prg", "/m"}, "//A", 0, "\r\n//A"},
        {{"p.prg", "/m"}, crlfFile({"IF X /* Note */ Y", "/* For", "  If  ", "*/ Z", "X // IF", "endif"}), 0,
         listing({"if x /* Note */ y", "   /* For", "  If  ", "*/ Z", "   x // IF", "endif"})},
        {{"p.prg", "/m"}, crlfFile({"Text To x", " If", "EndText", "IF a * B /* c */"}), 0,
         listing({"text to x", " If", "endtext", "if a * B /* c */"})},
        {{"p.prg", "/m", "/s"}, crlfFile({"X := /* a */ Y // b", "/* c", "d */ E // f", "G"}), 0,
         listing({"x := y ", "", " E ", "g"})},
        {{"p.prg", "/m", "/i"}, crlfFile({"#include inc.hdr // c /* d", "B"}), 0,
         listing({"#include inc.hdr // c /* d", "c", "b"})},
        {{"p.prg"}, crlfFile({"IF X // y", "/* IF", "*/"}), 0, listing({"if x // y", "   /* IF", "   */"})},
    };
    for (const RunRow& row : rows) {
        MemoryFs fs("/proj");
        fs.writeFile("/bin/commands.txt", testCommands());
        fs.writeFile("/bin/function.txt", testFunctions());
        fs.writeFile("inc.hdr", "c");
        fs.writeFile("p.prg", row.source);
        reference::Run run;
        run.fs = &fs;
        run.programPath = "/bin/kelvra";
        run.args = row.args;
        reference::Outcome got = reference::runProgram(run);
        EXPECT_EQ(got.code, row.code) << row.source;
        EXPECT_EQ(visible(got.out), visible(row.expected)) << row.source;
    }
}

TEST(ReferenceModel, WordSetFailures)
{
    struct Row {
        std::string commands;
        int code;
        std::string expected;
    };
    // An empty file counts as unreadable, and 5 is above the highest tab code, 4. Both stop the
    // load before function.txt is read.
    const Row rows[] = {
        {"", 3, "\r\nerror reading file command.txt"},
        {crlfFile({"If,5"}), 5, "\r\nillegal tab command in commands.txt if"},
    };
    for (const Row& row : rows) {
        MemoryFs fs("/proj");
        fs.writeFile("/bin/commands.txt", row.commands);
        fs.writeFile("/bin/function.txt", "len");
        reference::WordSets sets;
        reference::Outcome got = reference::loadWordSets(fs, "/bin/", sets);
        EXPECT_EQ(got.code, row.code);
        EXPECT_EQ(got.out, row.expected);
    }
    MemoryFs fs("/proj");
    std::string many;
    // The limit of 400 is tested before each entry is added, so the 401st line is the first
    // refused.
    for (int i = 0; i < 401; ++i) many += "w\r\n";
    fs.writeFile("/bin/commands.txt", many);
    reference::WordSets sets;
    EXPECT_EQ(reference::loadWordSets(fs, "/bin/", sets).out, "\r\nTo many commands in text file");
    // One valid command lets the load go on to function.txt, which this tree does not have.
    fs.writeFile("/bin/commands.txt", "if");
    EXPECT_EQ(reference::loadWordSets(fs, "/bin/", sets).out, "\r\nno function set present");
}

}  // namespace
}  // namespace kelvra::test
