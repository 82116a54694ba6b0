// utf8_check_test.cpp - telling UTF-8 from other bytes, with sequences cut
// between the pieces the text comes in.
#include <gtest/gtest.h>

#include <string>

#include "text/code_page.h"

namespace kelvra {
namespace {

// Feeds each sample text to a new Utf8Check in two pieces and compares both answers, validity and
// the presence of a high byte, with the row's expected pair. The test repeats this for every cut
// position, so what gets exercised is the state carried from one add to the next.
struct Verdict {
    bool valid;
    bool high;
};

Verdict check(const std::string& text, std::size_t cut)
{
    Utf8Check c;
    c.add(std::string_view(text).substr(0, cut));
    c.add(std::string_view(text).substr(cut));
    return {c.valid(), c.sawHighByte()};
}

TEST(Utf8Check, SameVerdictWhereverTheTextIsCut)
{
    const struct {
        std::string text;
        bool valid;
        bool high;
    } rows[] = {
        {"plain ASCII text, long enough for the word loop", true, false},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 done", true, true},
        {"cp437 \x82t\x82", false, true},
        {"cut at the end \xE2\x82", false, true},
        {"overlong \xC0\x80", false, true},
        {"surrogate \xED\xA0\x80", false, true},
        {"wrong second byte \xE2(\x82", false, true},
        {"above U+10FFFF \xF4\x90\x80\x80", false, true},
    };
    for (const auto& row : rows) {
        // Cuts 0 and size() are included, so an empty first or second piece must not change the
        // verdict either.
        for (std::size_t cut = 0; cut <= row.text.size(); ++cut) {
            Verdict v = check(row.text, cut);
            EXPECT_EQ(v.valid, row.valid) << row.text << " cut at " << cut;
            EXPECT_EQ(v.high, row.high) << row.text << " cut at " << cut;
        }
    }
}

// The default code page is kept in the program: it must say what the
// system's converter says, byte by byte.
TEST(CodePage, BuiltIn437IsTheSystemsTable)
{
    char32_t system[128];
    ASSERT_TRUE(sys::codePageTable("IBM437", system));
    CodePage page;
    ASSERT_TRUE(page.load("cp437"));
    for (int i = 0; i < 128; ++i) {
        char expected[4];
        std::size_t n = encodeUtf8(system[i], expected);
        EXPECT_EQ(page.utf8Of(static_cast<unsigned char>(128 + i)), std::string_view(expected, n))
            << "byte " << 128 + i;
    }
}

}  // namespace
}  // namespace kelvra
