// program_gen.h - a deterministic, realistic TALIM program of a chosen size.
//
// The generator draws its words from the bundled vocabulary (commands.txt
// and function.txt) and writes what real business code looks like:
// modules of procedures and functions, nested if / do while / for / do case
// / begin sequence blocks, assignments with function calls and operators,
// screen and table commands, quoted strings in both kinds of quotes,
// whole-line and trailing comments, blank lines, a few #include directives
// and the messy indentation and mixed letter case of code edited by many
// hands. Lines end in CR LF.
//
// The output depends only on the options and the vocabulary: the random
// numbers come from a fixed integer generator, never from the standard
// library's distributions, so every platform writes the same bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kelvra_bench {

struct Vocabulary {
    // Command words (lower case) and their tab commands, in file order.
    std::vector<std::pair<std::string, int>> commands;
    // Function names (lower case, without "("), in file order.
    std::vector<std::string> functions;

    // Reads dir/commands.txt and dir/function.txt; false with *error set
    // when either cannot be read.
    bool load(const std::string& dir, std::string* error);
    [[nodiscard]] bool hasCommand(const std::string& word) const;
    [[nodiscard]] bool hasFunction(const std::string& name) const;
};

struct GenOptions {
    std::uint64_t targetBytes = 64ull << 20;  // stop after the procedure that reaches it
    std::uint64_t lines = 0;                  // when not 0: exactly this many lines instead
    std::uint64_t seed = 1;
};

struct GenResult {
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::uint64_t includes = 0;  // #include directives written
};

// Writes the program to out (a binary stream).
GenResult generateProgram(const Vocabulary& vocabulary, const GenOptions& options,
                          std::FILE* out);
// The same program as a string (for small sizes).
std::string generateProgramText(const Vocabulary& vocabulary, const GenOptions& options);

// The small include files the program's directives name: the file name as
// it is written on disk (letter case may differ from the directive) and
// its CR LF text.
std::vector<std::pair<std::string, std::string>> includeFiles();

}  // namespace kelvra_bench
