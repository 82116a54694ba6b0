// equivalence_test.cpp - the safety check's verdict on pairs of texts, the
// same whether the lines it may take unread are taken so or all are lexed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/equivalence.h"
#include "syntax/lexer.h"

namespace kelvra::syntax {
namespace {

struct Case {
    const char* expected;
    const char* actual;
    std::size_t line;  // the first line that differs, 0 for none
};

class EquivalenceTable : public ::testing::TestWithParam<Case> {};

TEST_P(EquivalenceTable, FirstDifference)
{
    const Case& c = GetParam();
    std::vector<Token> tokens;
    std::vector<LexState> states;
    lexFile(c.expected, {}, tokens, &states);
    EquivalenceCheck check;
    EXPECT_EQ(check.firstDifference(c.expected, tokens, states, c.actual, {}), c.line) << "lines taken unread";
    EXPECT_EQ(check.firstDifference(c.expected, tokens, {}, c.actual, {}), c.line) << "every line lexed";
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, EquivalenceTable,
    ::testing::Values(
        // Blanks and tabs at the ends of code lines are free.
        Case{"x := 1\r\n  y := f( a, 2 ) && c \r\n", "\tx := 1  \r\n      y := f( a, 2 ) && c\r\n", 0},
        Case{"x := 1 ;\n   + 2\nz()\n", "x := 1 ;\n+ 2   \n   z()\n", 0},
        // Inside a line they are not, nor is letter case, nor any token.
        Case{"x := 1\ny := 2\n", "x := 1\ny :=  2\n", 2},
        Case{"x := 1\ny := Abc\n", "x := 1\ny := ABC\n", 2},
        Case{"x := 1\ny := a + b\n", "x := 1\ny := a +\n", 2},
        Case{"a\nb\n", "a\nb\nc\n", 3},
        Case{"a\nb\nc\n", "a\nb\n", 3},
        // A line end is compared as it is: "\r\n" and "\n" do not make "\r\n\n".
        Case{"a\r\n  \nb\n", "a\r\n\nb\n", 1},
        Case{"a\r\nb\r\n", "a\nb\r\n", 1},
        // A line that starts in a block comment may move, and lose the
        // blanks at its end, but its text stays; a text block or foreign
        // code keeps its blanks: they are in its token.
        Case{"/* a\n   b */ x\n", "/* a\nb */ x\n", 0},
        Case{"/* a\n   b  \n*/\n", "/* a\n      b\n   */\n", 0},
        Case{"/* a\n   b c */ x\n", "/* a\n   b  c */ x\n", 2},
        Case{"/* a\n   b */ x\n", "/* a\n   b */  x\n", 2},
        Case{"TEXT\n  hello\nENDTEXT\n", "TEXT\nhello\nENDTEXT\n", 2},
        Case{"#pragma BEGINDUMP\n  int x;\n#pragma ENDDUMP\n", "#pragma BEGINDUMP\nint x;\n#pragma ENDDUMP\n", 2},
        // The same bytes read in another state are another program: the
        // line after a continuation, the lines after an opened comment.
        Case{"x := 1 ;\n* 2\n", "x := 1\n* 2\n", 1},
        Case{"x := 1 /* a\nb */\n", "x := 1 /* a */\nb */\n", 1},
        Case{"a\n\x1a tail", "a\n\x1a tail", 0},
        Case{"a\n\x1a tail", "a\n\x1a tai", 2}));

}  // namespace
}  // namespace kelvra::syntax

namespace kelvra::syntax {
namespace {

// With the free gaps of the spacing: the blanks of those gaps may change, no
// other blank may, and no token may be joined, split or read otherwise.
class FreeGapTable : public ::testing::TestWithParam<Case> {};

TEST_P(FreeGapTable, FirstDifference)
{
    const Case& c = GetParam();
    std::vector<Token> tokens;
    std::vector<LexState> states;
    lexFile(c.expected, {}, tokens, &states);
    GapMask mask;
    markFreeGaps(c.expected, tokens, DefinedNames{}, false, mask);
    EquivalenceCheck check;
    EXPECT_EQ(check.firstDifference(c.expected, tokens, states, c.actual, {}, &mask), c.line);
    EXPECT_EQ(check.firstDifference(c.expected, tokens, {}, c.actual, {}, &mask), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, FreeGapTable,
    ::testing::Values(
        Case{"x:=f(a,b)\ny:=-1\n", "x := f( a, b )\ny := -1\n", 0},
        Case{"x := f( a )\n", "x:=f(a)\n", 0},
        Case{"x:=a- -b\n", "x:=a--b\n", 1},
        Case{"? x [1]\n", "? x[1]\n", 1},
        Case{"z := e \"s\"\n", "z := e\"s\"\n", 1},
        // The regions whose blanks carry meaning.
        Case{"x := 1\nSET COLOR TO w+/n\n", "x := 1\nSET COLOR TO w+ / n\n", 2},
        Case{"INDEX ON a+b TO x\n", "INDEX ON a + b TO x\n", 1},
        Case{"#define X  1\n", "#define X 1\n", 1},
        Case{"y := &cA + 1\n", "y := &cA+1\n", 1},
        Case{"x := 1 // c\n", "x := 1  // c\n", 1},
        Case{"x := 1 ;\n  + 2\n", "x := 1;\n  + 2\n", 1},
        Case{"@ 1,2 GET x[1]\n", "@ 1, 2 GET x[ 1 ]\n", 1},
        Case{"! ls  -l\n", "! ls -l\n", 1}));

}  // namespace
}  // namespace kelvra::syntax
