// The word scan: classes, conversions reaching other words, the end of the
// scan at the first empty field, and the tab commands it leaves pending.
#include <gtest/gtest.h>

#include <string>

#include "format/formatter_fixture.h"
#include "text/byte_scan.h"

namespace kelvra::test {
namespace {

TEST(WordScan, Table)
{
    const struct {
        const char* line;
        const char* options;
        const char* after;
    } cases[] = {
        {"Replace Name  with cName", "/c0 /f0 /v0", "REPLACE NAME  with cNAME"},
        {"Replace cCity with 'New York' for lOk", "", "replace ccity with 'New York' for lOk"},
        {"nLen = LEN(Trim(cName))", "/c0 /f0 /v0", "NLEN = LEN(TRIM(CNAME))"},
        {"? STR(nA)+STR(nAmount)", "/c0 /f0 /v0", "? STR(nA)+STR(NAMOUNt)"},
        {"nX = Len(cY)", "/f0", "nx = LEN(cy)"},
        {"nX=Len(cY)", "/f0", "nx=len(cy)"},
        {"if lifted", "/c0", "IF lifted"},
        {"Replace cName with 'Smith", "/c0 /f0 /v0", "REPLACE CNAME WITH 'Smith"},
        {"'abc' nX", "/v0", "'abc' nX"},
        {"nX = myfunc(nY)", "/v0", "NX = MYFUNC(NY)"},
        {"nX = LEN(", "/f0 /v0", "NX = LEN("},
        {"Say X", "/c1 /v3", "Say X"},
        {"say my_var", "/c1 /v1", "Say My_Var"},
        {"x = Len(a(Trim(b)))", "/f1 /v0", "X = Len(a(Trim(B)))"},
        {"x\ty = 1", "/v0", "X\tY = 1"},
        {" x", "/v0", " x"},
    };
    for (const auto& c : cases) {
        Formatter f = scanFormatter();
        setOptions(f.options, c.options);
        EXPECT_EQ(f.format(c.line), c.after) << c.line << " " << c.options;
    }
}

// "glbvs" and "yacxa" have the same hash and length: the word cache must
// tell them apart by their bytes, or the variable would indent like the
// command word.
TEST(WordScan, WordsWhoseHashesCollideKeepTheirOwnPlans)
{
    ASSERT_EQ(hashBytes("glbvs"), hashBytes("yacxa"));
    Formatter f({{"glbvs", kTabIndent}}, {});
    setOptions(f.options, "/c0 /v1");
    EXPECT_EQ(f.format("glbvs"), "GLBVS");
    EXPECT_EQ(f.format("yacxa"), "   Yacxa");
    EXPECT_EQ(f.format("yacxa"), "   Yacxa");
    EXPECT_EQ(f.format("glbvs"), "   GLBVS");
    EXPECT_EQ(f.indenter.indentation(), 6);
}

TEST(WordScan, TabCommandsAndPrototype)
{
    const struct {
        const char* first;
        const char* firstAfter;
        const char* secondAfter;
    } cases[] = {
        {"FUNCTION Calc PROTOTYPE", "function calc prototype", "nx = 1"},
        {"FUNCTION Calc", "function calc", "   nx = 1"},
        {"FUNCTION Calc && prototype", "function calc && prototype", "   nx = 1"},
        {"FUNCTION Calc 'prototype'", "function calc 'prototype'", "   nx = 1"},
        {"FUNCTION CalcPrototypes", "function calcprototypes", "nx = 1"},
        {"if a if b say c", "if a if b say c", "   nx = 1"},
    };
    for (const auto& c : cases) {
        Formatter f = scanFormatter();
        EXPECT_EQ(f.format(c.first), c.firstAfter) << c.first;
        EXPECT_EQ(f.format("nX = 1"), c.secondAfter) << c.first;
    }
}

TEST(WordScan, LastCommandWithATabCommandDecides)
{
    Formatter f({{"do", kTabIndent}, {"case", kTabOutdentIndent}, {"say", kTabNone}}, {});
    f.indentTo(3);
    EXPECT_EQ(f.format("do case say x"), "do case say x");  // case: OutdentIndent
    EXPECT_EQ(f.indenter.indentation(), 3);
}

}  // namespace
}  // namespace kelvra::test

#include "support/fake_sys.h"
#include "text/failure.h"

namespace kelvra::test {
namespace {

// A candidate "name(" of 255 characters is a joined string too long.
TEST(WordScan, CandidateOf255CharactersIsRuntimeError303)
{
    for (const std::string& line : {std::string(254, 'a') + "(", "(" + std::string(254, 'a')}) {
        Formatter f = scanFormatter();
        expectRuntimeError(303, [&] { f.format(line); });
    }
    // One character less is fine.
    Formatter f = scanFormatter();
    EXPECT_EQ(f.format(std::string(253, 'A') + "("), std::string(253, 'a') + "(");
}

}  // namespace
}  // namespace kelvra::test
