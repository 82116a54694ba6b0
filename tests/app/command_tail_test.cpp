// The command tail built from either form of command line.
#include <gtest/gtest.h>

#include "app/command_tail.h"

namespace kelvra {
namespace {

// Builds CommandArgs from an argument list and from a raw tail, and checks that both give the
// tail, the first argument, the rest and a count. The list form counts every argument; a non-blank
// raw tail counts as 1 here, even with options after the name.
TEST(CommandTail, FromAList)
{
    const char* args[] = {"my prog.prg", "/p60", "/S"};
    CommandArgs a = argsFromList(3, args);
    EXPECT_EQ(a.tail, " my prog.prg /p60 /S");
    EXPECT_EQ(a.firstArg, "my prog.prg");
    EXPECT_EQ(a.restArgs, "/p60 /S");
    EXPECT_EQ(a.count, 3);
    CommandArgs none = argsFromList(0, nullptr);
    EXPECT_EQ(none.tail, "");
    EXPECT_EQ(none.count, 0);
    const char* empty[] = {"", "x"};
    // Each argument gets a space in front, even an empty one, hence two spaces before "x".
    EXPECT_EQ(argsFromList(2, empty).tail, "  x");
}

TEST(CommandTail, FromARawTail)
{
    // One leading space is the separator, so a second one makes the first argument empty. Quotes
    // are removed only when they are closed.
    const struct {
        const char* tail;
        int count;
        const char* first;
        const char* rest;
    } cases[] = {
        {"", 0, "", ""},
        {"   ", 0, "", ""},
        {" prog.prg /p60 /s", 1, "prog.prg", "/p60 /s"},
        {" prog.prg", 1, "prog.prg", ""},
        {"  prog.prg", 1, "", "prog.prg"},
        {" \"C:\\My Code\\prog.prg\" /i", 1, "C:\\My Code\\prog.prg", "/i"},
        {" \"unclosed /i", 1, "\"unclosed", "/i"},
    };
    for (const auto& c : cases) {
        CommandArgs a = argsFromRawTail(c.tail);
        EXPECT_EQ(a.tail, c.tail) << c.tail;
        EXPECT_EQ(a.count, c.count) << c.tail;
        EXPECT_EQ(a.firstArg, c.first) << c.tail;
        EXPECT_EQ(a.restArgs, c.rest) << c.tail;
    }
}

}  // namespace
}  // namespace kelvra
