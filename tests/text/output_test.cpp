// The output channel: line breaks before the text, the order of large
// output, and refused writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/fake_sys.h"
#include "text/failure.h"
#include "text/output.h"

namespace kelvra {
namespace {

// Drives an output object over a capturing sink and checks the bytes, their order and what a
// refused write leaves behind. CapturedOutput holds both: tests print through c.out and read back
// with c.text(). A refusal reaches the caller as a Failure thrown while printing or as a false
// flush, and error() then gives the system's number.
TEST(Output, LineBreakComesBeforeTheText)
{
    test::CapturedOutput c;
    c.out.printLine("");
    EXPECT_EQ(c.text(), "\r\n");
    c.out.printText("");
    EXPECT_EQ(c.text(), "\r\n");
    c.out.printLine("a");
    c.out.printText("b");
    c.out.printLine("c");
    // Two arguments share one line break and are joined with nothing between them.
    c.out.printLine("d", "e");
    EXPECT_EQ(c.text(), "\r\n\r\nab\r\nc\r\nde");
}

TEST(Output, BytesPassUnchanged)
{
    test::CapturedOutput c;
    std::string all;
    for (int ch = 1; ch < 256; ++ch) all += static_cast<char>(ch);
    c.out.printText(all);
    EXPECT_EQ(c.text(), all);
}

TEST(Output, LargeOutputKeepsItsOrder)
{
    test::CapturedOutput c;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        std::string line = "line " + std::to_string(i);
        // Both forms of printLine must give the same bytes, so they take turns against one
        // expected text.
        if (i % 2 == 0) {
            c.out.printLine(line);
        } else {
            c.out.printLine("line ", std::to_string(i));
        }
        expected += "\r\n" + line;
    }
    EXPECT_EQ(c.text(), expected);
}

TEST(Output, RefusedWriteRaisesCode8WithTheReasonAndClosesTheOutput)
{
    test::CapturedOutput c;
    c.failAfter(10, ENOSPC);
    int code = 0;
    int error = 0;
    try {
        for (int i = 0; i < 100000; ++i) c.out.printLine("0123456789");
    } catch (const Failure& e) {
        code = e.exitCode;
        error = e.systemError;
    }
    EXPECT_EQ(code, kExitWriteError);
    EXPECT_EQ(error, ENOSPC);
    EXPECT_FALSE(c.out.flush());
    EXPECT_EQ(c.out.error(), ENOSPC);
    // Exactly the 10 bytes allowed: the line break and eight digits. Nothing is added after the
    // refusal.
    EXPECT_EQ(c.sink.written(), "\r\n01234567");
    EXPECT_THROW(c.out.printText("x"), Failure);
}

TEST(Output, RefusedWriteAtTheEndIsTold)
{
    test::CapturedOutput c;
    c.failAfter(0, EPIPE);
    // One short line does not throw; the refusal comes out at the flush.
    c.out.printLine("x");
    EXPECT_FALSE(c.out.flush());
    EXPECT_EQ(c.out.error(), EPIPE);
    EXPECT_TRUE(sys::isBrokenPipe(c.out.error()));
    EXPECT_FALSE(sys::isBrokenPipe(EIO));
}

}  // namespace
}  // namespace kelvra
