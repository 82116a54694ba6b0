// failure.h - how the core reports that a run cannot go on, and every exit
// code and message text of the program.
//
// The core never prints a message and never ends the process: it throws a
// Failure, and the front end that started the run writes the message and
// turns the code into the process's exit status. The texts below are the
// ones users and their scripts have always seen, misspellings included:
// scripts match on "To many" and on "command.txt" (the word-set file is
// "commands.txt", but the message has always said otherwise), so they stay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/str.h"

namespace kelvra {

// The exit codes of the classic listing.
inline constexpr int kExitOk = 0;
inline constexpr int kExitCantOpen = 1;        // a file cannot be opened, or an include recurses
inline constexpr int kExitNoWordSet = 2;       // a word-set file is missing
inline constexpr int kExitWordSetEmpty = 3;    // a word-set file cannot be read (an empty one)
inline constexpr int kExitWordSetFull = 4;     // a word-set file has more than 400 lines
inline constexpr int kExitBadTabCommand = 5;   // a tab command outside 0 to 4
inline constexpr int kExitUnreadable = 6;      // a source file cannot be read
inline constexpr int kExitRuntimeError = 7;    // run-time error, numbered
inline constexpr int kExitWriteError = 8;      // standard output cannot be written

// Run-time error numbers.
inline constexpr std::uint16_t kErrorTooManyFiles = 263;
inline constexpr std::uint16_t kErrorStringTooLong = 303;
inline constexpr std::uint16_t kErrorFileNotOpen = 304;

namespace msg {
inline constexpr std::string_view kCantOpen = "Can't open input file ";
inline constexpr std::string_view kRecursive = " (recursive include)";
inline constexpr std::string_view kProblemReading = "problem reading ";
inline constexpr std::string_view kNoCommandSet = "no command set present";
inline constexpr std::string_view kNoFunctionSet = "no function set present";
inline constexpr std::string_view kCommandSetEmpty = "error reading file command.txt";
inline constexpr std::string_view kFunctionSetEmpty = "error reading file function.txt";
inline constexpr std::string_view kTooManyCommands = "To many commands in text file";
inline constexpr std::string_view kTooManyFunctions = "To many functions in text file";
inline constexpr std::string_view kIllegalTab = "illegal tab command in commands.txt ";
// The run-time error report: CR LF, this text, six digits, CR LF CR LF.
inline constexpr std::string_view kRuntimeReport = "TALIM Runtime: Error #";
// On standard error when a write to standard output is refused.
inline constexpr std::string_view kWriteError = "kelvra: error writing standard output: ";
}  // namespace msg

// Why a run stopped. The classic front end writes message (or the run-time
// error report) where it always has, on standard output, and the cause on
// standard error: "kelvra: CONTEXT: CAUSE", CONTEXT naming the file and line
// where that is known ("m.prg: line 12").
struct Failure {
    int exitCode = kExitRuntimeError;
    std::uint16_t number = 0;  // the run-time error number (exit code 7), else 0
    int systemError = 0;       // the system's error number, where one caused it
    Str message;               // the message line of exit codes 1 to 6; empty: none
    std::string context;       // "NAME" or "NAME: line N"; empty until known
    std::string cause;         // in words
};

// Run-time error `number` (exit code 7).
[[noreturn]] inline void raiseRuntimeError(std::uint16_t number, std::string_view cause)
{
    Failure f;
    f.exitCode = kExitRuntimeError;
    f.number = number;
    f.cause = cause;
    throw f;
}

// A failure with exit code 1 to 6 and its message line.
[[noreturn]] inline void raiseFailure(int exitCode, std::string_view message, std::string_view cause,
                                      std::string_view context = {})
{
    Failure f;
    f.exitCode = exitCode;
    f.message.assign(message);
    f.cause = cause;
    f.context = context;
    throw f;
}

// Where the core tells of something that changes nothing else, such as a
// byte 0 that ends the text of a line. The front end decides how it shows.
class WarningSink {
public:
    virtual ~WarningSink() = default;
    virtual void warn(std::string_view context, std::string_view text) = 0;
};

// "NAME: line N", the context of a failure at a line of a file.
inline std::string lineContext(std::string_view name, long line)
{
    std::string out(name);
    out += ": line ";
    out += std::to_string(line);
    return out;
}

// The causes that several places give.
namespace cause {
inline constexpr std::string_view kTextTooLong = "a text would reach 255 characters";
inline constexpr std::string_view kTooManyFiles = "more than 100 open files";
inline constexpr std::string_view kNoData = "no data to read (the file is empty or begins with Ctrl-Z)";
inline constexpr std::string_view kInputIsOutput = "input file is output file";
}  // namespace cause

// Standard output refused a write with the system's error number.
[[noreturn]] inline void raiseWriteError(int systemError)
{
    Failure f;
    f.exitCode = kExitWriteError;
    f.systemError = systemError;
    throw f;
}

}  // namespace kelvra
