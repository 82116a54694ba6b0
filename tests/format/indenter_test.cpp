// The Indenter: each tab command, the tab size and the length limit.
#include <gtest/gtest.h>

#include <string>

#include "format/indenter.h"
#include "support/fake_sys.h"
#include "text/failure.h"
#include "wordsets/command_set.h"

namespace kelvra {
namespace {

// Indents "x" with the given pending command; returns the printed column.
int printedAt(Indenter& indenter, std::uint16_t pending, std::uint16_t tabSize = 3)
{
    // With a one-character line, the size less one is the number of blanks put in front. apply
    // must also use up the pending command, or it would act again on the next line.
    Str line("x");
    indenter.setPending(pending);
    indenter.apply(line, tabSize);
    EXPECT_EQ(indenter.pending(), kTabNone);
    return static_cast<int>(line.size()) - 1;
}

TEST(Indenter, EachTabCommand)
{
    // printed is the column of the line itself, after the indentation left for the next one. From
    // 6 with tab size 3, Outdent steps back before printing (3, 3), OutdentIndent then steps
    // forward again (3, 6), and Extra shifts this line alone (9, 6). Outdent stops at 0, and 5 or
    // 65535 act like kTabNone.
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
    // The count is fixed because the indentation stays at 0: a loop waiting for it to grow, as in
    // the other tests, would never end.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(printedAt(indenter, kTabIndent, 0), 0);
    EXPECT_EQ(printedAt(indenter, kTabExtra, 0), 0);
}

TEST(Indenter, LineReaching255IsRuntimeError303)
{
    Indenter indenter;
    while (indenter.indentation() < 252) printedAt(indenter, kTabIndent);
    // 252 blanks and 2 characters make 254, which passes; a third character makes 255. No command
    // is pending, so the first apply leaves the indentation at 252.
    Str two("ab");
    indenter.apply(two, 3);
    EXPECT_EQ(two.size(), 254u);
    Str three("abc");
    test::expectRuntimeError(303, [&] { indenter.apply(three, 3); });
}

}  // namespace
}  // namespace kelvra

// The indentation of whole listings, through the real executable.
#include "support/sandbox.h"

namespace kelvra {
namespace {

using test::crlfFile;
using test::listing;

std::string blockCommands()
{
    return crlfFile({"if,1", "else,3", "endif,2", "do,1", "enddo,2", "case,3", "otherwise,3",
                     "endcase,2"});
}

TEST(IndentedListing, WorkedExample)
{
    test::Sandbox box;
    box.writeCommands(blockCommands());
    box.writeFunctions(crlfFile({"len"}));
    // After do case the indentation is 3. Each case or otherwise steps back to 0, prints there and
    // steps forward again, so a single step back at endcase is enough to end at 0.
    box.write("w.prg", crlfFile({"if x > 1", "do while x > 1", "x = x - 1", "enddo", "else",
                                 "x = 0", "endif", "do case", "case x = 1", "y = 1", "otherwise",
                                 "y = 2", "endcase"}));
    auto r = box.run({"w.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(test::visible(r.out),
              test::visible(listing({"if x > 1", "   do while x > 1", "      x = x - 1", "   enddo",
                                     "else", "   x = 0", "endif", "do case", "case x = 1",
                                     "   y = 1", "otherwise", "   y = 2", "endcase"})));
}

TEST(IndentedListing, CarriesIntoAnIncludeAndBack)
{
    test::Sandbox box;
    box.writeCommands(blockCommands());
    box.writeFunctions(crlfFile({"len"}));
    // The if in inc.hdr is never closed, so with /t2 b is listed at 4 back in m.prg; the one endif
    // closes that level only, and c stays at 2.
    box.write("m.prg", crlfFile({"if a", "#include inc.hdr", "b", "endif", "c"}));
    box.write("inc.hdr", crlfFile({"x", "if y", "z", "* note"}));
    auto r = box.run({"m.prg", "/i", "/t2"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, listing({"if a", "  #include inc.hdr", "  x", "  if y", "    z", "    * note",
                              "    b", "  endif", "  c"}));
}

TEST(IndentedListing, TooDeepIsRuntimeError303)
{
    test::Sandbox box;
    box.writeCommands(crlfFile({"if,1"}));
    box.writeFunctions(crlfFile({"len"}));
    std::string source;
    for (int i = 0; i < 84; ++i) source += "if\r\n";  // indentation 252 after them
    box.write("deep.prg", source + "ab\r\nabc\r\n");
    auto r = box.run({"deep.prg"});
    EXPECT_EQ(r.exitCode, 7);
    std::string tail = "\r\n" + std::string(252, ' ') + "ab\r\nTALIM Runtime: Error #000303\r\n\r\n";
    // Without this check a short output would wrap the unsigned subtraction below and make substr
    // throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

}  // namespace
}  // namespace kelvra
