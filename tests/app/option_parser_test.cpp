// parseOptions on the lower-cased command line.
#include <gtest/gtest.h>

#include "app/option_parser.h"

namespace kelvra {
namespace {

// Feeds command lines to parseOptions and compares nine fields of ListerOptions with an Expected.
// The defaults here are the settings of a line without options, so each row names only what its
// line changes. A row that names nothing therefore also checks that unknown options leave
// everything alone.
struct Expected {
    bool strip = false, includes = false, numbering = false, modern = false;
    int pageLength = 66, tabSize = 3, commandCase = 2, functionCase = 2, variableCase = 2;
};

TEST(OptionParser, Table)
{
    // At most two characters are read after /p and /t, and one after the case options: /p100 gives
    // 10, /t123 gives 12 and /c12 gives 1. With no digits the value is 0, which /p replaces by 66
    // while /t keeps it. /p-1 gives 65535, which is -1 in 16 bits. A slash inside a name counts
    // too, so "sub/prog.prg" turns numbering on.
    const struct {
        const char* line;
        Expected e;
    } cases[] = {
        {"", {}},
        {"prog.prg", {}},
        {"prog.prg /s", {.strip = true}},
        {"prog.prg /i", {.includes = true}},
        {"prog.prg /p100", {.numbering = true, .pageLength = 10}},
        {"prog.prg /p", {.numbering = true, .pageLength = 66}},
        {"prog.prg /p0", {.numbering = true, .pageLength = 66}},
        {"prog.prg /p 5", {.numbering = true, .pageLength = 5}},
        {"prog.prg /p-1", {.numbering = true, .pageLength = 65535}},
        {"prog.prg /p60", {.numbering = true, .pageLength = 60}},
        {"prog.prg /t", {.tabSize = 0}},
        {"prog.prg /t12", {.tabSize = 12}},
        {"prog.prg /t123", {.tabSize = 12}},
        {"prog.prg /c", {.commandCase = 0}},
        {"prog.prg /cx", {.commandCase = 0}},
        {"prog.prg /c12", {.commandCase = 1}},
        {"prog.prg /c9", {.commandCase = 9}},
        {"prog.prg /f1 /v0", {.functionCase = 1, .variableCase = 0}},
        {"prog.prg /s/i", {.strip = true, .includes = true}},
        {"prog.prg /strip", {.strip = true}},
        {"prog.prg /x /q /h", {}},
        {"prog.prg /p20 /p30", {.numbering = true, .pageLength = 30}},
        {"sub/prog.prg", {.numbering = true, .pageLength = 66}},
        {"/s prog.prg", {.strip = true}},
        {"prog.prg/s", {.strip = true}},
        {"prog.prg /c0 /f1 /v2 /t4", {.tabSize = 4, .commandCase = 0, .functionCase = 1}},
        {"prog.prg /m", {.modern = true}},
        {"prog.prg /s/modern /i", {.strip = true, .includes = true, .modern = true}},
    };
    for (const auto& c : cases) {
        // Each row starts from new options, so nothing set by one line carries over to the next.
        ListerOptions o;
        parseOptions(c.line, o);
        EXPECT_EQ(o.stripComments, c.e.strip) << c.line;
        EXPECT_EQ(o.listIncludes, c.e.includes) << c.line;
        EXPECT_EQ(o.numbering, c.e.numbering) << c.line;
        EXPECT_EQ(o.modernComments, c.e.modern) << c.line;
        EXPECT_EQ(o.pageLength, c.e.pageLength) << c.line;
        EXPECT_EQ(o.tabSize, c.e.tabSize) << c.line;
        EXPECT_EQ(o.commandCase, c.e.commandCase) << c.line;
        EXPECT_EQ(o.functionCase, c.e.functionCase) << c.line;
        EXPECT_EQ(o.variableCase, c.e.variableCase) << c.line;
    }
}

}  // namespace
}  // namespace kelvra
