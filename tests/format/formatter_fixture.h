// formatter_fixture.h - a LineFormatter over in-memory word sets.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "format/indenter.h"
#include "format/line_formatter.h"
#include "lister/file_lister.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra::test {

struct Formatter {
    ListerOptions options;
    CommandSet commands;
    FunctionSet functions;
    Indenter indenter;
    LineFormatter formatter{options, commands, functions, indenter};
    PieceTable pieces;

    Formatter(std::initializer_list<std::pair<const char*, std::uint16_t>> commandWords,
              std::initializer_list<const char*> functionNames)
    {
        int n = 0;
        for (const auto& [word, tab] : commandWords) commands.set(n++, word, tab);
        n = 0;
        for (const char* name : functionNames) functions.set(n++, std::string(name) + "(");
    }

    // The word sets of the word-scan examples.
    struct ScanSets {};
    explicit Formatter(ScanSets)
        : Formatter({{"if", kTabIndent}, {"function", kTabIndent}, {"say", kTabNone},
                     {"replace", kTabNone}, {"with", kTabNone}, {"?", kTabNone}},
                    {"len", "trim", "str"})
    {
    }
    // The formatter refers to the members: the object never moves.
    Formatter(const Formatter&) = delete;
    Formatter& operator=(const Formatter&) = delete;

    // Raises the indentation to `columns` (a multiple of the tab size).
    void indentTo(int columns)
    {
        while (indenter.indentation() < columns) {
            Str dummy("x");
            indenter.setPending(kTabIndent);
            indenter.apply(dummy, options.tabSize);
        }
    }

    std::string format(const std::string& line)
    {
        Str s(line);
        formatter.format(s);
        return std::string(s.view());
    }
};

inline Formatter scanFormatter()
{
    return Formatter(Formatter::ScanSets{});
}

// Options written as on the command line ("/c0 /s").
void setOptions(ListerOptions& options, const std::string& line);

}  // namespace kelvra::test
