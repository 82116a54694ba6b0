// console.h - the one output channel and the ways the program ends.
//
// printLine writes CR LF before its text, never after, so a listing begins
// with CR LF and its last line has no line break. Output is collected in a
// large buffer and written in big blocks; the buffer is written out on
// every way the program ends. A write the system refuses is reported on
// standard error and ends the program with exit code 8.
//
// The program ends by throwing ProgramExit from exitProgram or
// runtimeError; the entry point catches it, closes what is still open,
// writes the buffer out and returns the code.
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvra {

struct ProgramExit {
    int code;
};

inline constexpr int kExitRuntimeError = 7;
inline constexpr int kExitWriteError = 8;

void printLine(std::string_view text);
void printText(std::string_view text);

// Writes the run-time error report and ends the program with exit code 7.
// While the program is already ending this way, no second report is written.
[[noreturn]] void runtimeError(std::uint16_t number);

[[noreturn]] void exitProgram(int code);

// Writes out what the buffer holds. Returns false when the output failed
// (now or earlier); the failure has then been reported on standard error.
bool flushOutput();

// What the buffer holds and has not written out, and forgetting it: a front
// end that must not write a half result takes the messages from here.
std::string_view pendingOutput();
void discardOutput();

// Forgets buffered output and the failure and ending flags (tests only).
void resetConsole();

}  // namespace kelvra
