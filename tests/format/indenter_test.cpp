// The Indenter: each tab command, the tab size and the length limit.
#include <gtest/gtest.h>

#include <string>

#include "format/indenter.h"
#include "support/fake_sys.h"
#include "text/console.h"
#include "wordsets/command_set.h"

namespace kelvra {
namespace {

// Indents "x" with the given pending command; returns the printed column.
int printedAt(Indenter& indenter, std::uint16_t pending, std::uint16_t tabSize = 3)
{
    Str line("x");
    indenter.setPending(pending);
    indenter.apply(line, tabSize);
    EXPECT_EQ(indenter.pending(), kTabNone);
    return static_cast<int>(line.size()) - 1;
}

TEST(Indenter, EachTabCommand)
{
    const struct {
        std::uint16_t start;  // reached by Indent lines first
        std::uint16_t pending;
        int printed;
        int after;
    } cases[] = {
        {0, kTabNone, 0, 0},        {6, kTabNone, 6, 6},
        {0, kTabIndent, 0, 3},      {6, kTabIndent, 6, 9},
        {0, kTabOutdent, 0, 0},     {6, kTabOutdent, 3, 3},
        {0, kTabOutdentIndent, 0, 3}, {6, kTabOutdentIndent, 3, 6},
        {0, kTabExtra, 3, 0},       {6, kTabExtra, 9, 6},
        {6, 5, 6, 6},               {6, 65535, 6, 6},
    };
    for (const auto& c : cases) {
        Indenter indenter;
        while (indenter.indentation() < c.start) printedAt(indenter, kTabIndent);
        EXPECT_EQ(printedAt(indenter, c.pending), c.printed) << c.start << "/" << c.pending;
        EXPECT_EQ(indenter.indentation(), c.after) << c.start << "/" << c.pending;
    }
}

TEST(Indenter, TabSizeZeroNeverIndents)
{
    Indenter indenter;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(printedAt(indenter, kTabIndent, 0), 0);
    EXPECT_EQ(printedAt(indenter, kTabExtra, 0), 0);
}

TEST(Indenter, LineReaching255IsRuntimeError303)
{
    Indenter indenter;
    while (indenter.indentation() < 252) printedAt(indenter, kTabIndent);
    Str two("ab");
    indenter.apply(two, 3);
    EXPECT_EQ(two.size(), 254u);
    test::CapturedOutput out;
    Str three("abc");
    try {
        indenter.apply(three, 3);
        ADD_FAILURE();
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 7);
    }
    EXPECT_EQ(out.text(), "\r\nTALIM Runtime: Error #000303\r\n\r\n");
}

}  // namespace
}  // namespace kelvra
