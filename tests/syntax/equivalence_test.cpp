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
        Case{"a\n\x1a tail", "a\n\x1a tai", 2},
        // A form feed or a byte-order mark in a line's white space stays.
        Case{"\xEF\xBB\xBFx\n", "x\n", 1},
        Case{"\xEF\xBB\xBF  x\n", "\xEF\xBB\xBFx\n", 0},
        Case{"a\n\f  b\n", "a\n   b\n", 2},
        Case{"a\n\f\n", "a\n\n", 2},
        Case{"a\n  \fb\n", "a\n\f b\n", 0}));

// The lines formatting keeps, read on their own: a change is found even
// where both texts read the same to the lexer.
struct KeptCase {
    const char* input;
    const char* output;
    std::size_t line;
};

class KeptLinesTable : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptLinesTable, FirstChangedKeptLine)
{
    std::vector<Token> tokens;
    std::vector<LexState> states;
    lexFile(GetParam().input, {}, tokens, &states);
    EXPECT_EQ(firstChangedKeptLine(GetParam().input, GetParam().output, states), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, KeptLinesTable,
    ::testing::Values(
        // Code may change; directive lines but for their ends and the
        // directive word's case; text and foreign code not at all.
        KeptCase{"IF a\nx\nENDIF\n", "if a\n   X\nendif\n", 0},
        KeptCase{"  #  Define X ;\n  Y\n#endif\n", "#  define X ;\n     Y  \n#ENDIF\n", 0},
        KeptCase{"#define Max 10\n", "#define max 10\n", 1},
        KeptCase{"# \xff Dbg\n", "# \xff dbg\n", 0},
        KeptCase{"#in3efio x\n", "#IN3EFIO x\n", 0},
        // Regions close by the lexer's words only, and open only where a
        // statement starts in code.
        KeptCase{"TEXT\n  a\nENDTEXTx\n  #pragma BEGINDUMP\nENDTEXT\nB\n", "TEXT\n  a\nENDTEXTx\n  #pragma BEGINDUMP\nENDTEXT\nb\n", 0},
        KeptCase{"/*\nTEXT\n*/\n  a\n", "/*\nTEXT\n*/\na\n", 0},
        KeptCase{"#in3efio x\n", "#IN3EFIO X\n", 1},
        KeptCase{"#pragma BEGINDUMPx\n  a\n", "#pragma BEGINDUMPx\na\n", 0},
        // After a ";" that continues a line no statement starts.
        KeptCase{"x := a + ;\ntext\n  b\n", "x := a + ;\n   text\nb\n", 0},
        KeptCase{"x := 1 ;\n# define Y\n", "x := 1 ;\n   # define y\n", 0},
        KeptCase{"x := a ; && more\n\fTEXT\n  a\n", "x := a ; && more\n\ftext\na\n", 0},
        KeptCase{"#ifdef X // a ;\nELSE\n", "#ifdef X // a ;\nelse\n", 0},
        KeptCase{"#x \";\n Y\n", "#x \";\ny\n", 0},
        KeptCase{"#xcommand A => ;\n  Foo\n", "#xcommand A => ;\n  foo\n", 2},
        KeptCase{"text into c\n  Dear\nENDTEXT\n  Dear\n", "TEXT INTO c\n  Dear\n ENDTEXT\nDear\n", 0},
        // A statement after a ";" ends TEXT INTO before the line does: no
        // text block opens; one ";" at the line's end opens it still.
        KeptCase{"text into;{/*\n*/\nE \n", "text into;{/*\n*/\nE\n", 0},
        KeptCase{"TEXT INTO c ; x := 1\n  a\n", "TEXT INTO c ; x := 1\na\n", 0},
        KeptCase{"TEXT INTO c;\n  a\nENDTEXT\n", "TEXT INTO c;\na\nENDTEXT\n", 0},
        KeptCase{"TEXT\n  Dear\nENDTEXT\n", "TEXT\nDear\nENDTEXT\n", 2},
        KeptCase{"#pragma BEGINDUMP\n  a\\\n   b\n#pragma ENDDUMP\n", "#pragma BEGINDUMP\n  a\\\nb\n#pragma ENDDUMP\n", 3},
        KeptCase{"#pragma __cstream|x:=%s\n  a\n#pragma __endtext\n  b\n", "#pragma __cstream|x:=%s\n  a\n#pragma __endtext\nb\n", 0},
        // Found after a mark, a form feed, blanks: the lexer's misreading
        // of these would be the same in both texts.
        KeptCase{"\xEF\xBB\xBFTEXT\n      Dear\nENDTEXT\n", "\xEF\xBB\xBFTEXT\nDear\nENDTEXT\n", 2},
        KeptCase{"\xEF\xBB\xBF#ifdef DEBUG\n", "\xEF\xBB\xBF#ifdef debug\n", 1},
        KeptCase{"f()\n\f TEXT\n  Dear\n", "f()\n\f TEXT\nDear\n", 3},
        // A mark elsewhere is no white space: no text block opens.
        KeptCase{"\xEF\xBB\xBF \xEF\xBB\xBFtext into v\n  a\n", "\xEF\xBB\xBF \xEF\xBB\xBFtext into v\na\n", 0},
        KeptCase{"x\n\xEF\xBB\xBFTEXT\n  a\n", "x\n\xEF\xBB\xBFTEXT\na\n", 0},
        // Lines missing from the output.
        KeptCase{"TEXT\n  a\n", "TEXT\n", 2}));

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
        // Blanks before a "[" after a word make a string of a subscript;
        // blanks within a token split it; more or fewer blanks change nothing.
        Case{"? x[1]\nx := a[ i ]\n", "? x[1]\nx := a [ i ]\n", 2},
        Case{"x:=1\n", "x: =1\n", 1},
        Case{"x  :=  f(a,  b)\n", "x := f( a, b )\n", 0},
        Case{"x := f(a)  // c\n", "x := f( a )  //  c\n", 1},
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
