// CommandSet::find and FunctionSet::contains: the first equal entry by
// sameText, blank entries passed over.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/string_ops.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {
namespace {

// Fills the sets directly through set, then queries them with find and contains. Two tests pin the
// boundaries with hand-picked entries: trailing spaces, letter case and names at the length limit.
// The third fills both sets with the same random entries and checks each answer against a plain
// scan.
TEST(CommandSet, FirstEqualEntryWins)
{
    CommandSet set;
    set.set(0, "", 1);
    set.set(1, "if", 1);
    set.set(2, "if", 2);
    set.set(3, "abcdefghijklmn ", 3);  // 14 letters and a space
    set.set(4, "abcdefghijklmnopq", 0);  // stored as its first 15 characters
    set.set(5, "set procedure t", 0);
    // find returns null for no match, so this assertion must stop the test before the pointer is
    // used below.
    ASSERT_NE(set.find("if"), nullptr);
    EXPECT_EQ(set.find("if")->tabCommand, 1);
    EXPECT_EQ(set.find("if  ")->tabCommand, 1);
    // The lookup is case-sensitive, so lower-case entries need a lower-case word.
    EXPECT_EQ(set.find("IF"), nullptr);
    EXPECT_EQ(set.find(""), nullptr);
    EXPECT_EQ(set.find("   "), nullptr);
    ASSERT_NE(set.find("abcdefghijklmn"), nullptr);
    EXPECT_EQ(set.find("abcdefghijklmn")->tabCommand, 3);
    EXPECT_NE(set.find("abcdefghijklmno"), nullptr);
    EXPECT_EQ(set.find("abcdefghijklmnop"), nullptr);
    EXPECT_EQ(set.find("set"), nullptr);
    EXPECT_NE(set.find("set procedure t"), nullptr);
}

TEST(FunctionSet, NamesUpTo14CharactersAreFound)
{
    FunctionSet set;
    set.set(0, "(");
    set.set(1, "len(");
    // Entries here include the opening bracket, so "len" without it is not found.
    set.set(2, substr(concat("abcdefghijklmn", "("), 1, 15));
    set.set(3, substr(concat("abcdefghijklmno", "("), 1, 15));
    EXPECT_TRUE(set.contains("len("));
    EXPECT_FALSE(set.contains("LEN("));
    EXPECT_FALSE(set.contains("len"));
    EXPECT_TRUE(set.contains("abcdefghijklmn("));
    EXPECT_FALSE(set.contains("abcdefghijklmno("));
}

// The lookups answer exactly what a scan of the table by sameText answers,
// whatever the entries and words hold.
TEST(WordSets, LookupsAgreeWithTheTableScan)
{
    // The fixed seed repeats the same texts on every run.
    std::mt19937 rng(12345);
    // So few characters make duplicates, blank texts and trailing spaces frequent.
    const std::string alphabet = "ab \t(";
    auto randomText = [&](std::size_t maxLength) {
        std::string s;
        std::size_t n = rng() % (maxLength + 1);
        for (std::size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        CommandSet commands;
        FunctionSet functions;
        std::vector<std::string> entries;
        for (int i = 0; i < 40; ++i) {
            std::string e = std::string(substr(randomText(17), 1, kEntryLength).view());
            entries.push_back(e);
            // The index doubles as the tab command, so a hit reveals which of several equal
            // entries was returned.
            commands.set(i, e, static_cast<std::uint16_t>(i));
            functions.set(i, e);
        }
        for (int probe = 0; probe < 100; ++probe) {
            std::string word = randomText(18);
            int expected = -1;
            for (int i = 0; i < 40; ++i) {
                if (!isBlank(entries[static_cast<std::size_t>(i)]) &&
                    sameText(entries[static_cast<std::size_t>(i)], word)) {
                    expected = i;
                    break;
                }
            }
            const CommandEntry* found = commands.find(word);
            EXPECT_EQ(found == nullptr ? -1 : found->tabCommand, expected) << "[" << word << "]";
            EXPECT_EQ(functions.contains(word), expected >= 0) << "[" << word << "]";
        }
    }
}

}  // namespace
}  // namespace kelvra
