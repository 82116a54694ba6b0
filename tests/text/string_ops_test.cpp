// The string operations' edge behaviour, case by case.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_sys.h"
#include "text/failure.h"
#include "support/string_oracles.h"
#include "text/string_ops.h"

namespace kelvra {
namespace {

// Calls the string operations with edge arguments and compares the results with tables, one for
// text and one for numbers, and then checks the calls that must end in run-time error 303. A table
// row holds the call as text for the failure message, the result and the expected value. The calls
// run while a table is being built, so one that throws ends its test before any row is compared.
struct StrCase {
    const char* call;
    Str result;
    std::string expected;
};

// Positions count from 1. For substr a position below 1 gives an empty result, and a negative
// length means up to the end: substr("hello", 2, -1) is "ello". stuff is more lenient: position 0
// acts as 1, and one past the end appends, so "abcdef" at 9 gives "abcdefZ". fieldAt finds no
// field at all in a string without the delimiter, so fieldAt("abc", ",", 1) is empty and not
// "abc".
TEST(StringOps, StringResults)
{
    const std::string s255(255, 'x');
    // The last two numbers of strtran are the first match to replace and how many. Matches that
    // are skipped may overlap, replaced ones do not. In "aaaa" with "aa", starting at match 1
    // replaces places 1 and 3 and gives "bb"; starting at match 2 replaces place 2 alone, a + b +
    // a, which gives "aba". A first match of 0 acts as 1. Text that was put in is not searched
    // again, so "aaa" with "a" to "aa" ends at six letters.
    const StrCase cases[] = {
        {"substr(hello,2,100)", substr("hello", 2, 100), "ello"},
        {"substr(hello,2,-1)", substr("hello", 2, -1), "ello"},
        {"substr(hello,0,3)", substr("hello", 0, 3), ""},
        {"substr(hello,-1,3)", substr("hello", -1, 3), ""},
        {"substr(hello,6,1)", substr("hello", 6, 1), ""},
        {"substr(hello,2,0)", substr("hello", 2, 0), ""},
        {"substr(hello,5,9)", substr("hello", 5, 9), "o"},
        {"fieldAt(a,b,c;3)", fieldAt("a,b,c", ",", 3), "c"},
        {"fieldAt(a,b,c;4)", fieldAt("a,b,c", ",", 4), ""},
        {"fieldAt(a,b,c;0)", fieldAt("a,b,c", ",", 0), ""},
        {"fieldAt(abc;1)", fieldAt("abc", ",", 1), ""},
        {"fieldAt(a,,b;2)", fieldAt("a,,b", ",", 2), ""},
        {"fieldAt(a,,b;3)", fieldAt("a,,b", ",", 3), "b"},
        {"fieldAt(a,;2)", fieldAt("a,", ",", 2), ""},
        {"fieldAt( x y;1)", fieldAt(" x y", " ", 1), ""},
        {"fieldAt( x y;2)", fieldAt(" x y", " ", 2), "x"},
        {"fieldAt( x y;3)", fieldAt(" x y", " ", 3), "y"},
        {"fieldAt( x y;4)", fieldAt(" x y", " ", 4), ""},
        {"fieldAt(a,b;empty delims)", fieldAt("a,b", "", 1), ""},
        {"stuff(abcdef,3,2,XY)", stuff("abcdef", 3, 2, "XY"), "abXYef"},
        {"stuff(abcdef,3,0,XY)", stuff("abcdef", 3, 0, "XY"), "abXYcdef"},
        {"stuff(abcdef,6,1,Z)", stuff("abcdef", 6, 1, "Z"), "abcdeZ"},
        {"stuff(abcdef,9,1,Z)", stuff("abcdef", 9, 1, "Z"), "abcdefZ"},
        {"stuff(abcdef,3,10,Z)", stuff("abcdef", 3, 10, "Z"), "abZ"},
        {"stuff(abcdef,3,-1,)", stuff("abcdef", 3, -1, ""), "ab"},
        {"stuff(abcdef,0,1,Z)", stuff("abcdef", 0, 1, "Z"), "Zbcdef"},
        {"stuff(abcdef,7,0,Z)", stuff("abcdef", 7, 0, "Z"), "abcdefZ"},
        {"strtran(abcabc,b,X,1,99)", strtran("abcabc", "b", "X", 1, 99), "aXcaXc"},
        {"strtran(abcabc,b,X,2,99)", strtran("abcabc", "b", "X", 2, 99), "abcaXc"},
        {"strtran(abcabc,b,X,1,1)", strtran("abcabc", "b", "X", 1, 1), "aXcabc"},
        {"strtran(abcabc,b,X,1,0)", strtran("abcabc", "b", "X", 1, 0), "abcabc"},
        {"strtran(abcabc,b,X,0,99)", strtran("abcabc", "b", "X", 0, 99), "aXcaXc"},
        {"strtran(aaaa,aa,b,1,99)", strtran("aaaa", "aa", "b", 1, 99), "bb"},
        {"strtran(aaaa,aa,b,2,99)", strtran("aaaa", "aa", "b", 2, 99), "aba"},
        {"strtran(aaaa,aa,b,3,99)", strtran("aaaa", "aa", "b", 3, 99), "aab"},
        {"strtran(aaa,a,aa,1,99)", strtran("aaa", "a", "aa", 1, 99), "aaaaaa"},
        {"strtran(abc,,X,1,99)", strtran("abc", "", "X", 1, 99), "abc"},
        {"strtran(if x then if)", strtran("if x then if", "if", "IF", 1, 99), "IF x then IF"},
        {"allTrim(  abc  )", allTrim("  abc  "), "abc"},
        {"allTrim(x)", allTrim("x"), "x"},
        {"allTrim( x)", allTrim(" x"), "x"},
        {"allTrim(x )", allTrim("x "), "x"},
        {"allTrim(  )", allTrim("  "), ""},
        {"allTrim(\\tx\\t)", allTrim("\tx\t"), "\tx\t"},
        {"ltrim(\\t \\tabc)", ltrim("\t \tabc"), "abc"},
        {"rtrim(abc  )", rtrim("abc  "), "abc"},
        {"rtrim(abc\\t )", rtrim("abc\t "), "abc\t"},
        {"toUpper(ab[]_9)", toUpper("ab[]_9"), "AB[]_9"},
        {"toLower(AB\\xc4z)", toLower("AB\xc4z"), "ab\xc4z"},
        {"str(-7)", str(-7), "-7"},
        {"str(0)", str(0), "0"},
        {"str(INT_MIN)", str(INT32_MIN), "-2147483648"},
        {"str(65535)", str(65535), "65535"},
        {"spaces(3)", spaces(3), "   "},
        {"spaces(0)", spaces(0), ""},
        {"chr(0)", chr(0), ""},
        {"chr(12)", chr(12), "\f"},
        {"chr(256+39)", chr(256 + 39), "'"},
        {"concat(127,127)", concat(std::string(127, 'a'), std::string(127, 'b')),
         std::string(127, 'a') + std::string(127, 'b')},
        {"concat(254,)", concat(std::string(254, 'a'), ""), std::string(254, 'a')},
    };
    for (const StrCase& c : cases) {
        EXPECT_EQ(std::string(c.result.view()), c.expected) << c.call;
    }
}

struct IntCase {
    const char* call;
    // Wide enough for every result here, so that a 32-bit result and its expected value meet
    // without a change of sign; yes or no answers are compared as 1 and 0.
    long long result;
    long long expected;
};

// A search that finds nothing gives 0, and so does an empty search text. atNth counts overlapping
// matches: "aa" stands in "aaaa" at 1, 2 and 3, so the third is at 3. fieldCount is one more than
// the number of delimiters, so "a b  c " with its four blanks has 5 fields, but it is 0 when there
// is no delimiter, in step with fieldAt.
TEST(StringOps, NumberResults)
{
    // val skips leading blanks but not a tab, and stops at the first character that does not fit.
    // Hex needs a small x and small letters: "0x1f" is 31, while "0x1F" stops after the 1. The
    // value wraps at 32 bits, so 4294967297 gives 1. sameText ignores trailing blanks, but with an
    // empty argument the order counts: "" against "  " is the same, "  " against "" is not.
    const IntCase cases[] = {
        {"at(bc,abcbc)", at("bc", "abcbc"), 2},
        {"at(,abc)", at("", "abc"), 0},
        {"at(,)", at("", ""), 0},
        {"at(abcd,abc)", at("abcd", "abc"), 0},
        {"rat(bc,abcbc)", rat("bc", "abcbc"), 4},
        {"rat(aa,aaa)", rat("aa", "aaa"), 2},
        {"rat(\\,PROG.EXE)", rat("\\", "PROG.EXE"), 0},
        {"rat(,abc)", rat("", "abc"), 0},
        {"atNth(',a'b'c'd,2)", atNth("'", "a'b'c'd", 2), 4},
        {"atNth(',a'b'c'd,4)", atNth("'", "a'b'c'd", 4), 0},
        {"atNth(aa,aaaa,3)", atNth("aa", "aaaa", 3), 3},
        {"atNth(',a'b,0)", atNth("'", "a'b", 0), 0},
        {"atNth(',a'b,-1)", atNth("'", "a'b", -1), 0},
        {"fieldCount(a,b,c)", fieldCount("a,b,c", ","), 3},
        {"fieldCount(abc)", fieldCount("abc", ","), 0},
        {"fieldCount(,)", fieldCount(",", ","), 2},
        {"fieldCount(a b  c )", fieldCount("a b  c ", " "), 5},
        {"fieldCount(abc,empty)", fieldCount("abc", ""), 0},
        {"fieldCount(empty)", fieldCount("", ","), 0},
        {"val(  12abc)", val("  12abc"), 12},
        {"val(-12)", val("-12"), -12},
        {"val(+12)", val("+12"), 12},
        {"val(- 12)", val("- 12"), 0},
        {"val(\\t12)", val("\t12"), 0},
        {"val(0x1f)", val("0x1f"), 31},
        {"val(0x1F)", val("0x1F"), 1},
        {"val(0X1F)", val("0X1F"), 0},
        {"val(0x-10)", val("0x-10"), -16},
        {"val(-0x10)", val("-0x10"), 0},
        {"val(0-5)", val("0-5"), -5},
        {"val(007)", val("007"), 7},
        {"val()", val(""), 0},
        {"val(abc)", val("abc"), 0},
        {"val(0)", val("0"), 0},
        {"val(65540)", val("65540"), 65540},
        {"val(2^32+1)", val("4294967297"), 1},
        {"val(2^31)", val("2147483648"), INT32_MIN},
        {"isBlank()", isBlank(""), 1},
        {"isBlank(   )", isBlank("   "), 1},
        {"isBlank(x)", isBlank("x"), 0},
        {"isBlank(  x)", isBlank("  x"), 0},
        {"isBlank(\\t)", isBlank("\t"), 0},
        {"sameText(abc,abc  )", sameText("abc", "abc  "), 1},
        {"sameText(abc  ,abc)", sameText("abc  ", "abc"), 1},
        {"sameText(abc,ab)", sameText("abc", "ab"), 0},
        {"sameText(abc,ABC)", sameText("abc", "ABC"), 0},
        {"sameText(,)", sameText("", ""), 1},
        {"sameText(x,)", sameText("x", ""), 0},
        {"sameText(,x)", sameText("", "x"), 0},
        {"sameText(  ,)", sameText("  ", ""), 0},
        {"sameText(,  )", sameText("", "  "), 1},
        {"sameText(ab\\t,ab)", sameText("ab\t", "ab"), 0},
    };
    for (const IntCase& c : cases) EXPECT_EQ(c.result, c.expected) << c.call;
}

// A result that would reach 255 characters ends the program with 303.
TEST(StringOps, TooLongResultsAreRuntimeError303)
{
    // 128 and 127 add up to exactly 255, the first length refused; the table above has 127 and
    // 127, or 254, which still passes.
    const std::string s128(128, 'a');
    const std::string s127(127, 'b');
    const std::string s255(255, 'c');
    // Takes the call as a lambda so that it runs inside the check and not before it. The trace
    // adds the call's name to a failure, which would otherwise point at this shared line.
    auto expect303 = [](auto&& call, const char* what) {
        SCOPED_TRACE(what);
        test::expectRuntimeError(303, call);
    };
    expect303([&] { concat(s128, s127); }, "concat 128+127");
    expect303([&] { concat(s255, ""); }, "concat 255+0");
    expect303([&] { spaces(256); }, "spaces(256)");
    // A negative count is an error and is not treated as 0, which gives an empty string.
    expect303([&] { spaces(-1); }, "spaces(-1)");
    expect303([&] { stuff(s255, 1, 0, "x"); }, "stuff growing past 255");
    expect303([&] { strtran(s255, "c", "cc", 1, 99); }, "strtran growing past 255");
}

}  // namespace
}  // namespace kelvra
