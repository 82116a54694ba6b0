// console.cpp - buffered standard output, the run-time error report and
// the program's exits.
#include "text/console.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "text/sys.h"

namespace kelvra {

namespace {

// The output state of the run: one buffer, written out when full and at the end.
struct Console {
    static constexpr std::size_t kSize = 1 << 16;
    char buffer[kSize];
    std::size_t used = 0;
    bool failed = false;         // a write was refused; nothing more is written
    bool inRuntimeError = false; // the run-time error report has been written
};

Console console;

void reportWriteFailure(int error)
{
    // Set before anything is reported, so later prints throw and later flushes return false; the
    // buffered text is dropped.
    console.failed = true;
    console.used = 0;
#ifdef EPIPE
    if (error == EPIPE) return;  // the reader went away: end quietly
#endif
    static constexpr char kPrefix[] = "kelvra: error writing standard output: ";
    const char* reason = sys::errorText(error);
    char message[512];
    std::size_t n = sizeof kPrefix - 1;
    std::memcpy(message, kPrefix, n);
    std::size_t r = std::strlen(reason);
    // Cuts a long reason so that the line end still fits in message.
    if (r > sizeof message - n - 1) r = sizeof message - n - 1;
    std::memcpy(message + n, reason, r);
    n += r;
    message[n++] = '\n';
    sys::ops().writeError(message, n);
}

bool writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        int error = 0;
        long n = sys::ops().writeOut(data, size, &error);
        if (n <= 0) {
            // A write that takes nothing counts as an I/O error; otherwise the loop could spin
            // forever.
            reportWriteFailure(n == 0 ? EIO : error);
            return false;
        }
        // A write may take only part of the data; the rest goes out on the next turn.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void put(std::string_view text)
{
    if (console.failed) throw ProgramExit{kExitWriteError};
    while (!text.empty()) {
        std::size_t room = Console::kSize - console.used;
        // Flushes only when more text is waiting, so a buffer filled exactly stays pending until
        // the next put or flushOutput.
        if (room == 0) {
            if (!flushOutput()) throw ProgramExit{kExitWriteError};
            room = Console::kSize;
        }
        std::size_t n = text.size() < room ? text.size() : room;
        std::memcpy(console.buffer + console.used, text.data(), n);
        console.used += n;
        text.remove_prefix(n);
    }
}

}  // namespace

void printLine(std::string_view text)
{
    // The line break goes before the text, hence the 2 extra bytes. When they don't fit, or output
    // has failed, put splits the text or throws.
    if (!console.failed && Console::kSize - console.used >= text.size() + 2) {
        char* out = console.buffer + console.used;
        out[0] = '\r';
        out[1] = '\n';
        std::memcpy(out + 2, text.data(), text.size());
        console.used += text.size() + 2;
        return;
    }
    put("\r\n");
    put(text);
}

void printText(std::string_view text)
{
    put(text);
}

void runtimeError(std::uint16_t number)
{
    // An error raised after a report has begun ends the program without a second report.
    if (console.inRuntimeError) throw ProgramExit{kExitRuntimeError};
    console.inRuntimeError = true;
    char digits[6];
    unsigned value = number;
    // Filled from the right, which pads with zeros: 42 becomes 000042. Six digits hold any 16-bit
    // number.
    for (int i = 5; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    printText("\r\nTALIM Runtime: Error #");
    printText(std::string_view(digits, sizeof digits));
    printText("\r\n\r\n");
    throw ProgramExit{kExitRuntimeError};
}

void exitProgram(int code)
{
    // Throwing unwinds the stack, so destructors run on the way to the handler; buffered output is
    // not flushed here.
    throw ProgramExit{code};
}

bool flushOutput()
{
    if (console.failed) return false;
    std::size_t n = console.used;
    // Cleared before the write, so text from a failed write is never sent again.
    console.used = 0;
    return writeAll(console.buffer, n);
}

std::string_view pendingOutput()
{
    // A view into the live buffer: later prints may overwrite it once the buffer is flushed,
    // discarded or reset.
    return {console.buffer, console.used};
}

void discardOutput()
{
    console.used = 0;
}

void resetConsole()
{
    console.used = 0;
    console.failed = false;
    console.inRuntimeError = false;
}

}  // namespace kelvra
