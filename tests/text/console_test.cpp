// The output channel: line breaks before the text, the run-time error
// report, and refused writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/fake_sys.h"
#include "text/console.h"

namespace kelvra {
namespace {

// Checks the bytes that the print functions send out, the report of runtimeError, and what happens
// when the system refuses a write. The functions take no channel argument, so each test makes its
// CapturedOutput before the first print and reads the result back from it. A refused write shows
// up either as a ProgramExit while printing or as a false flushOutput at the end.
TEST(Console, LineBreakComesBeforeTheText)
{
    test::CapturedOutput out;
    printLine("");
    EXPECT_EQ(out.text(), "\r\n");
    printText("");
    EXPECT_EQ(out.text(), "\r\n");
    printLine("a");
    printText("b");
    printLine("c");
    // The break belongs to the start of a line, so "b" joins "a" and nothing follows "c".
    EXPECT_EQ(out.text(), "\r\n\r\nab\r\nc");
}

TEST(Console, BytesPassUnchanged)
{
    test::CapturedOutput out;
    std::string all;
    // Byte 0 is left out; CR, LF and 0x1a are in, so a translation of line ends would show.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    printText(all);
    EXPECT_EQ(out.text(), all);
}

TEST(Console, LargeOutputKeepsItsOrder)
{
    test::CapturedOutput out;
    std::string expected;
    // These lines come to 228890 bytes, so a lost or swapped block would show in the comparison.
    for (int i = 0; i < 20000; ++i) {
        std::string line = "line " + std::to_string(i);
        printLine(line);
        expected += "\r\n" + line;
    }
    EXPECT_EQ(out.text(), expected);
}

TEST(Console, RuntimeErrorReport)
{
    // The number is padded to six digits: 7 gives 000007, and 65535, the largest the type holds,
    // gives 065535.
    const struct {
        std::uint16_t number;
        const char* report;
    } cases[] = {
        {7, "\r\nTALIM Runtime: Error #000007\r\n\r\n"},
        {0, "\r\nTALIM Runtime: Error #000000\r\n\r\n"},
        {303, "\r\nTALIM Runtime: Error #000303\r\n\r\n"},
        {65535, "\r\nTALIM Runtime: Error #065535\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // Each case needs its own capture, because a second error within one capture writes no
        // report, as the next test shows.
        test::CapturedOutput out;
        printLine("before");
        try {
            runtimeError(c.number);
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.code, kExitRuntimeError);
        }
        EXPECT_EQ(out.text(), std::string("\r\nbefore") + c.report);
    }
}

TEST(Console, SecondRuntimeErrorWritesNoSecondReport)
{
    test::CapturedOutput out;
    try {
        runtimeError(303);
    } catch (const ProgramExit&) {
    }
    try {
        runtimeError(304);
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, kExitRuntimeError);
    }
    EXPECT_EQ(out.text(), "\r\nTALIM Runtime: Error #000303\r\n\r\n");
}

TEST(Console, RefusedWriteEndsWithCode8AndAMessage)
{
    test::CapturedOutput out;
    out.failAfter(10, ENOSPC);
    int code = 0;
    try {
        // printLine can return before its bytes are refused, so the loop prints far more than the
        // 10 bytes allowed until the exit comes.
        for (int i = 0; i < 100000; ++i) printLine("0123456789");
    } catch (const ProgramExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, kExitWriteError);
    EXPECT_FALSE(flushOutput());
    // Just the start is compared, as the system's wording of the reason differs between platforms.
    EXPECT_EQ(out.errors().rfind("kelvra: error writing standard output: ", 0), 0u) << out.errors();
    EXPECT_EQ(out.errors().back(), '\n');
}

TEST(Console, RefusedWriteAtTheEndIsReported)
{
    test::CapturedOutput out;
    out.failAfter(0, EIO);
    printLine("x");
    EXPECT_FALSE(flushOutput());
    EXPECT_NE(out.errors().find("error writing standard output"), std::string::npos);
}

TEST(Console, ClosedPipeEndsQuietly)
{
    test::CapturedOutput out;
    out.failAfter(0, EPIPE);
    printLine("x");
    // A closed pipe still counts as a failed flush; it is the message alone that is left out.
    EXPECT_FALSE(flushOutput());
    EXPECT_EQ(out.errors(), "");
}

}  // namespace
}  // namespace kelvra
