// Converted forms and the replacement of every occurrence in the line.
#include <gtest/gtest.h>

#include <string>

#include "format/case_converter.h"
#include "support/fake_sys.h"
#include "text/failure.h"

namespace kelvra {
namespace {

// Setting 0 gives upper case, 1 capitalizes, 2 gives lower case. apply changes the Str in place,
// so the helper copies the line in and the result out.
std::string applied(std::string line, const std::string& word, std::uint16_t setting)
{
    Str s(line);
    CaseConverter::apply(s, word, setting);
    return std::string(s.view());
}

TEST(CaseConverter, ConvertedForms)
{
    // Capitalizing raises the first character and the one right after a "_" or "[", and leaves the
    // rest as typed: abc_dEF becomes Abc_DEF. A character reached this way is no separator itself:
    // in a__b the first "_" uses up the second, so b stays small, and in _abc the "_" counts as
    // the first character.
    const struct {
        const char* word;
        const char* upper;
        const char* capitalize;
        const char* lower;
    } cases[] = {
        {"if", "IF", "If", "if"},
        {"my_var", "MY_VAR", "My_Var", "my_var"},
        {"MY_VAR", "MY_VAR", "MY_VAR", "my_var"},
        {"arr[i]", "ARR[I]", "Arr[I]", "arr[i]"},
        {"abc_dEF", "ABC_DEF", "Abc_DEF", "abc_def"},
        {"a__b", "A__B", "A__b", "a__b"},
        {"a[_b", "A[_B", "A[_b", "a[_b"},
        {"_abc", "_ABC", "_abc", "_abc"},
        {"x_", "X_", "X_", "x_"},
        {"len(", "LEN(", "Len(", "len("},
        {"aBC", "ABC", "ABC", "abc"},
        {"\xe4z", "\xe4Z", "\xe4z", "\xe4z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(applied(c.word, c.word, 0), c.upper) << c.word;
        EXPECT_EQ(applied(c.word, c.word, 1), c.capitalize) << c.word;
        EXPECT_EQ(applied(c.word, c.word, 2), c.lower) << c.word;
        for (std::uint16_t other : {3, 4, 65535}) {
            EXPECT_EQ(applied(c.word, c.word, other), c.word) << c.word << " setting " << other;
        }
    }
}

TEST(CaseConverter, ReplacementInTheLine)
{
    // The match is exact in case and blind to word boundaries: "if" also changes the start of ifx,
    // while dO is no match for Do.
    const struct {
        const char* line;
        const char* word;
        std::uint16_t setting;
        const char* after;
    } cases[] = {
        {"if x = 1 .and. ifx", "if", 0, "IF x = 1 .and. IFx"},
        {"Do x dO", "Do", 2, "do x dO"},
        {"my_var=my_var*2", "my_var", 1, "My_Var=My_Var*2"},
        {"x = x + 1", "x", 0, "X = X + 1"},
        {"aaaa", "aa", 0, "AAAA"},
        {"abc", "", 0, "abc"},
        {"abc", "zz", 0, "abc"},
        {"ab", "abc", 0, "ab"},
    };
    for (const auto& c : cases) EXPECT_EQ(applied(c.line, c.word, c.setting), c.after) << c.line;
}

TEST(CaseConverter, AtMost99Replacements)
{
    // 99 + 101 = 200: the hundredth occurrence and those after it stay as they were.
    std::string line(200, 'a');
    std::string expected = std::string(99, 'A') + std::string(101, 'a');
    EXPECT_EQ(applied(line, "a", 0), expected);
}

TEST(CaseConverter, CapitalizingA255CharacterWordIsRuntimeError303)
{
    std::string word(255, 'a');
    // Upper case passes at the same length, so the length alone is no error.
    EXPECT_EQ(applied(word, word, 0), std::string(255, 'A'));
    test::expectRuntimeError(303, [&] { applied(word, word, 1); });
}

}  // namespace
}  // namespace kelvra
