// reference_model.h - the lister and the format mode written straight from
// their rules, to test the program against.
//
// Everything here is done the slow, plain way: lines are std::strings cut
// and searched with a handful of string helpers of the model's own (substr,
// at, rat, atNth, fieldAt, stuff, strtran, ...), the word sets are scanned
// entry by entry, files are split into lines one byte at a time. It uses no
// code of the program: the only header it shares is the tests' in-memory
// file system, whose tree it reads as plain data (that header also declares
// the program's system-call table for the runs of the program, which the
// model never calls). A difference between the two is a fault in one of
// them.
//
// A run-time error (a joined string of 255 characters or more, too many
// open files) is caught in one place, guarded(), and ends the run as the
// program ends it: the report on the output and exit code 7.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/memory_fs.h"

namespace kelvra::reference {

struct Options {
    bool stripComments = false;     // /S
    bool listIncludes = false;      // /I
    bool numbering = false;         // /P
    bool modernComments = false;    // /M
    std::uint16_t pageLength = 66;  // /Px
    std::uint16_t tabSize = 3;      // /Tx
    std::uint16_t commandCase = 2;  // /Cx
    std::uint16_t functionCase = 2; // /Fx
    std::uint16_t variableCase = 2; // /Vx
};

// The entries as the loader stores them: command words trimmed, lower case,
// at most 15 characters; function entries lower case with "(", at most 15.
struct WordSets {
    struct Command {
        std::string word;
        std::uint16_t tab = 0;
    };
    std::vector<Command> commands;
    std::vector<std::string> functions;
};

// Runs body; returns 0, or the number of the run-time error raised inside
// it. The one place such an error is caught.
std::uint16_t guarded(const std::function<void()>& body);

// The line formatter with its indentation and, under /M, where the file
// stands between its lines (inside a block comment, inside a text block).
// Both live for the run; the comment state is each file's own.
class Formatter {
public:
    Formatter(const Options& options, const WordSets& sets) : options_(options), sets_(sets) {}

    // A line trimmed as the lister trims it and not blank, in its listed
    // form. Raises run-time error 303 (see guarded) for a line too long.
    std::string format(std::string line);
    // Under /M, for a line as read while pending(): true when the line is
    // written as it stands (under /S without its comments), because it
    // begins inside a block comment or a text block.
    bool passesThrough(std::string& line);
    // Under /M, a line kept as read without formatting (the format mode's
    // lines over 255 bytes): the comments it opens and closes still count.
    void follow(std::string_view line);

    struct Comments {
        bool inBlock = false;
        bool inText = false;
    };
    [[nodiscard]] bool pending() const { return comments.inBlock || comments.inText; }
    // The format mode's line that could not be formatted within 255
    // characters, kept as read: the indentation and comments as they were
    // before it, moved only by the tab command its words set, as for an
    // empty line; its comments still count under /M.
    void keepAsRead(std::string_view line, std::uint16_t indentationBefore, Comments commentsBefore);

    std::uint16_t indentation = 0;
    Comments comments;

private:
    std::string formatClassic(std::string line);
    std::string formatModern(const std::string& line);
    void scanWords(std::string& line);
    void classifyWord(std::string& line, const std::string& word);
    void indent(std::string& line);

    const Options& options_;
    const WordSets& sets_;
    std::uint16_t pending_ = 0;
};

// A letter-case setting applied to every occurrence of word in line.
void convertCase(std::string& line, const std::string& word, std::uint16_t setting);

// A file's lines by the line reader's rules. ok is false when the first
// read already meets the end of the data (an empty file, or one that
// starts with Ctrl-Z), which the callers treat as a read error.
struct FileLines {
    std::vector<std::string> lines;
    bool ok = true;
};
FileLines readLines(std::string_view bytes);

struct Outcome {
    std::string out;  // the exact bytes on standard output
    int code = 0;     // the exit code
};

// One whole run of the program.
struct Run {
    const test::MemoryFs* fs = nullptr;
    std::string programPath;               // where the executable lies, absolute
    std::vector<std::string> environment;  // "NAME=value" entries in their order
    // The command line: a list of arguments, or (raw set) the text after
    // the program name as one string, as some systems hand it over.
    std::vector<std::string> args;
    bool raw = false;
    std::string tail;
};
Outcome runProgram(const Run& run);

// Word sets loaded from the two files in directory, with the loader's rules
// and messages: code 0, or 2 to 5 (or 7) with out holding the message.
Outcome loadWordSets(const test::MemoryFs& fs, std::string_view directory, WordSets& sets);

// The bytes of the run-time error report.
std::string runtimeReport(std::uint16_t number);

// The format mode on one file's bytes: what `kelvra --stdin` writes, given
// the line rules (a Formatter made with the file's options and word sets,
// fresh for the file; comments are never stripped there). ok is false, with
// the 1-based line, when the file cannot be formatted without loss.
struct FileResult {
    bool ok = true;
    std::string out;
    std::size_t failedLine = 0;
    std::vector<std::size_t> keptLines;  // kept as read, each with a warning
};
FileResult formatFile(std::string_view bytes, Formatter& lines);

}  // namespace kelvra::reference
