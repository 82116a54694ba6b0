// The /M rules through the real executable: "//" and "/* */" comments,
// lines inside a block comment or a text block written as read, their
// state across includes, and all of it under /S and /P.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra {
namespace {

using test::crlfFile;
using test::Sandbox;
using test::visible;

// The listing of lines: CR LF before each.
std::string listed(const std::vector<std::string>& lines)
{
    // The reverse of file(), which ends each line with CR LF. An empty string in the list stands
    // for an empty listed line.
    std::string out;
    for (const std::string& line : lines) out += "\r\n" + line;
    return out;
}

std::string file(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

class ModernComments : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The numbers are tab commands: 1 indents after the line, 2 steps back before it, 3 steps
        // back and then indents. say has none and leaves the indentation alone.
        box.writeCommands(crlfFile({"if,1", "endif,2", "for,1", "next,2", "procedure,3", "text,1",
                                    "endtext,2", "say"}));
        box.writeFunctions(crlfFile({"len"}));
    }
    Sandbox box;
};

TEST_F(ModernComments, Table)
{
    const std::string twentyStrings = [] {
        std::string s;
        for (int i = 0; i < 20; ++i) s += "'a'+";
        return s;
    }();
    const struct {
        const char* what;
        // Text := 'a' opens no text block, yet its tab command still acts and puts the IF after it
        // at 3.
        std::vector<std::string> main;
        std::vector<std::string> include;  // inc.hdr, when not empty
        std::vector<std::string> options;
        std::vector<std::string> expected;
    } cases[] = {
        {"strings holding //, /* and http:// are no comments",
         {"X := \"a // B\" + 'c /* D' + \"http://E.com\"", "IF Y", "ENDIF"}, {}, {"/m"},
         {"x := \"a // B\" + 'c /* D' + \"http://E.com\"", "if y", "endif"}},
        {"a line comment after a string",
         {"SAY \"http://x\" + Y // For IF", "Z"}, {}, {"/m"},
         {"say \"http://x\" + Y // For IF", "z"}},
        {"// after &&: all one comment",
         {"X := 1 && Note // For", "Y := 2"}, {}, {"/m"},
         {"x := 1 && Note // For", "y := 2"}},
        {"&& after //: all one comment",
         {"X := 1 // Note && For IF", "Y := 2"}, {}, {"/m"},
         {"x := 1 // Note && For IF", "y := 2"}},
        {"whole-line comments are only indented",
         {"IF A", "// For Each", "/* If */ && For", "ENDIF"}, {}, {"/m"},
         {"if a", "   // For Each", "   /* If */ && For", "endif"}},
        {"a three-line block comment holding for and if",
         {"PROCEDURE Main", "/* For each Item", "   If Done  ", "*/", "X := 1", "PROCEDURE Two"}, {},
         {"/m"},
         {"procedure main", "   /* For each Item", "   If Done  ", "*/", "   x := 1", "procedure two"}},
        {"code after a closing */ is written as read and sets no tab command",
         {"/* Start", "\tEnd */ IF X", "Y := 1"}, {}, {"/m"},
         {"/* Start", "\tEnd */ IF X", "y := 1"}},
        {"a block comment inside a line keeps the words around it scanned",
         {"IF X /* Note */ Y", "/* For */ Z := 1", "ENDIF"}, {}, {"/m"},
         {"if x /* Note */ y", "   /* For */ z := 1", "endif"}},
        {"a block comment opened after code",
         {"X := 1 /* For", "IF */", "Y"}, {}, {"/m"},
         {"x := 1 /* For", "IF */", "y"}},
        {"/* inside a block does not nest",
         {"/* One /* Two", "Three */ X := 1", "Y := 2"}, {}, {"/m"},
         {"/* One /* Two", "Three */ X := 1", "y := 2"}},
        {"a text block with blanks and block words",
         {"TEXT", "  For Each Item  ", "", "\tIf /* X", "ENDTEXT", "IF X", "ENDIF"}, {}, {"/m"},
         {"text", "  For Each Item  ", "", "\tIf /* X", "endtext", "if x", "endif"}},
        {"text to, and endtext as the first word",
         {"Text To Printer", "For", "  EndText Now", "For X", "Next"}, {}, {"/m"},
         {"text to printer", "For", "endtext now", "for x", "next"}},
        {"text as a variable opens no block",
         {"Text := 'a'", "IF X", "ENDIF"}, {}, {"/m"},
         {"text := 'a'", "   if x", "   endif"}},
        {"a block left open at the end of an include: the including file goes on as code",
         {"#include inc.hdr", "IF X", "ENDIF"}, {"A := 1 /* never closed", "B := 2"}, {"/m", "/i"},
         {"#include inc.hdr", "a := 1 /* never closed", "B := 2", "if x", "endif"}},
        {"the include starts outside; the including file goes on inside its block",
         {"#include inc.hdr /* Note", "IF Still */", "IF X", "ENDIF"}, {"IF A", "ENDIF"}, {"/m", "/i"},
         {"#include inc.hdr /* Note", "if a", "endif", "IF Still */", "if x", "endif"}},
        {"an include name ends at a comment",
         {"#include inc.hdr // For"}, {"B"}, {"/m", "/i"},
         {"#include inc.hdr // For", "b"}},
        {"a directive inside a block comment includes nothing",
         {"/*", "#include inc.hdr", "*/"}, {"B"}, {"/m", "/i"},
         {"/*", "#include inc.hdr", "*/"}},
        {"when the slots run out, the rest of the line stays as it is",
         {"Y:=" + twentyStrings + "Z+W//For", "X"}, {}, {"/m"},
         {"y:=" + twentyStrings + "Z+W//For", "x"}},
        {"a block left open by the last slot",
         {"Y:=" + twentyStrings + "Z/*For", "IF */", "X"}, {}, {"/m"},
         {"y:=" + twentyStrings + "Z/*For", "IF */", "x"}},
        {"/S: trailing and whole-line // comments",
         {"X := 1 // Note", "// Whole", "Y := 'a//b' && c"}, {}, {"/m", "/s"},
         {"x := 1 ", "", "y := 'a//b' "}},
        {"/S: block comments become empty lines, numbered under /P",
         {"/* For", "   If", "*/", "X := /* Note */ Y", "/* A */ Z /* B */", "W /* Open", "Q */",
          "V"},
         {}, {"/m", "/s", "/p"},
         {"\f", "p.prg Page 1", "1: ", "2: ", "3: ", "4: x := y", "5: z ", "6: w ", "7: ", "8: v", "\f"}},
        {"/S: code after a closing */ stays, without its comments",
         {"/* A", "B */ Y := 1 // C", "Z"}, {}, {"/m", "/s"},
         {"", " Y := 1 ", "z"}},
        {"/S keeps the lines of a text block",
         {"TEXT", "  // Printed", "ENDTEXT"}, {}, {"/m", "/s"},
         {"text", "  // Printed", "endtext"}},
        {"/P: lines written as read keep their numbers",
         {"/* A", "  B", "*/ X"}, {}, {"/m", "/p"},
         {"\f", "p.prg Page 1", "1: /* A", "2:   B", "3: */ X", "\f"}},
    };
    for (const auto& c : cases) {
        box.write("p.prg", file(c.main));
        // A row without an include leaves an earlier inc.hdr on disk; such rows hold no #include
        // line, so it is not read.
        if (!c.include.empty()) box.write("inc.hdr", file(c.include));
        std::vector<std::string> args = {"p.prg"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        test::RunResult r = box.run(args);
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(visible(r.out), visible(listed(c.expected))) << c.what;
    }
}

// Without /M the same lines are listed as always: "//" is code, "/*" and
// "*/" protect the rest of their line only from the "*" on, and the words
// of the comments drive the indentation.
TEST_F(ModernComments, WithoutTheOptionCommentsAreCode)
{
    // The * hides For, so the first line sets nothing. If prints at 0 and indents to 3; X prints
    // there, and the IF after // counts as a command and takes Y to 6.
    box.write("p.prg", file({"/* For each", "   If Done */", "X // IF", "Y"}));
    test::RunResult r = box.run({"p.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(visible(r.out), visible(listed({"/* For each", "if done */", "   x // if", "      y"})));
}

// "/m" in either letter case and anywhere among the options, also run
// together with others.
TEST_F(ModernComments, OptionLetter)
{
    box.write("p.prg", file({"// For", "X"}));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"/M"}, {"/s/m"}, {"/p", "/m"}}) {
        std::vector<std::string> args = {"p.prg"};
        args.insert(args.end(), options.begin(), options.end());
        test::RunResult r = box.run(args);
        EXPECT_EQ(r.exitCode, 0);
        // Read as code, For would put x at column 3, so three blanks before x give it away, after
        // a /p line number too. The next check makes sure that x was listed at all.
        EXPECT_EQ(r.out.find("   x"), std::string::npos) << visible(r.out);
        EXPECT_NE(r.out.find("x"), std::string::npos) << visible(r.out);
    }
}

// A program in the modern style whose comments are full of block words: with
// /M every procedure header stands at column 0 (and without it some do not).
std::string commentedProgram(std::mt19937& rng, int procedures)
{
    // The generated code is balanced, FOR with NEXT and IF with ENDIF, which leaves these words,
    // in comments and text bodies, to upset the indentation.
    const std::vector<std::string> words = {"for", "if", "while", "case", "begin", "do", "next", "endif"};
    auto word = [&] { return words[rng() % words.size()]; };
    std::vector<std::string> lines;
    for (int p = 0; p < procedures; ++p) {
        lines.push_back(rng() % 2 ? "PROCEDURE Proc" + std::to_string(p) : "FUNCTION Func" + std::to_string(p));
        lines.push_back("/*");
        for (unsigned i = 0, n = 1 + rng() % 3; i < n; ++i) lines.push_back("   " + word() + " each " + word());
        lines.push_back("*/");
        lines.push_back("LOCAL nI := 0 // " + word() + " the counter");
        lines.push_back("FOR nI := 1 TO 10 /* " + word() + " */");
        lines.push_back("   // " + word() + " and " + word());
        lines.push_back("   IF nI > 5 // " + word());
        lines.push_back("      ? \"http://host/\" + Str(nI) /* " + word());
        lines.push_back("         " + word() + " */");
        lines.push_back("   ENDIF");
        lines.push_back("NEXT");
        lines.push_back("TEXT");
        lines.push_back("   " + word() + " printed " + word());
        lines.push_back("ENDTEXT");
        lines.push_back("RETURN");
    }
    return file(lines);
}

TEST(ModernCommentsProgram, EveryProcedureHeaderAtColumnZero)
{
    Sandbox box;
    box.useBundledWordSets();
    // The seed is fixed and the C++ standard defines the numbers mt19937 yields, so the result
    // below does not vary by chance from run to run.
    std::mt19937 rng(2027);
    box.write("p.prg", commentedProgram(rng, 40));
    auto headersAtZero = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args = {"p.prg"};
        args.insert(args.end(), options.begin(), options.end());
        test::RunResult r = box.run(args);
        EXPECT_EQ(r.exitCode, 0);
        int headers = 0;
        int atZero = 0;
        std::size_t pos = 0;
        // CR LF comes before each listed line, so a line starts just past each match. For the last
        // line find returns npos and the count becomes huge, which substr cuts to what is left.
        while ((pos = r.out.find("\r\n", pos)) != std::string::npos) {
            pos += 2;
            std::string line = r.out.substr(pos, r.out.find("\r\n", pos) - pos);
            std::size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            std::string rest = line.substr(first);
            // Headers are typed in capitals but listed in lower case. No generated comment or text
            // line begins with these words, so only headers are counted.
            if (rest.rfind("procedure proc", 0) == 0 || rest.rfind("function func", 0) == 0) {
                ++headers;
                if (first == 0) ++atZero;
            }
        }
        // Counting all headers catches one swallowed by a comment or block and left in capitals,
        // which the count at column 0 alone could not tell from a wrong indentation. ASSERT could
        // not stand here, since it returns no value and the lambda returns one.
        EXPECT_EQ(headers, 40);
        return atZero;
    };
    EXPECT_EQ(headersAtZero({"/m"}), 40);
    EXPECT_LT(headersAtZero({}), 40);  // the fault /M removes
}

}  // namespace
}  // namespace kelvra
