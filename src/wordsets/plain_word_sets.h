// plain_word_sets.h - a word-set file in its plain form, made into its set
// at compile time.
//
// The program's own word sets are built into it already made, so a run that
// uses them reads no file and fills no table. Only the plain form the
// bundled files are written in is read here: lines of printable ASCII
// characters, each ending in LF or CR LF, none of them blank, at most 400;
// a command line is a word or a word, a comma and one digit 0 to 4. Anything
// else is no constant expression, so it stops the build. Such a file makes
// here what the loader makes of it (trimmed, lower case, cut to 15
// characters; a function name with its "("): a test checks the bundled
// files make the same sets both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/string_ops.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

namespace plain {

// Calls add(n, line) for each line of text in the plain form, n from 0.
template <typename Add>
constexpr void forEachLine(std::string_view text, Add add)
{
    if (text.empty()) throw "a plain word-set file holds at least one line";
    int n = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= ' ' && text[end] <= '~') ++end;
        std::string_view line = text.substr(at, end - at);
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
            at = end + 2;
        } else if (end < text.size() && text[end] == '\n') {
            at = end + 1;
        } else {
            throw "a plain word-set line is printable ASCII ending in LF or CR LF";
        }
        if (trimmed(line).empty()) throw "a plain word-set line is not blank";
        if (n == kWordSetSize) throw "a plain word-set file holds at most 400 lines";
        add(n++, line);
    }
}

// The entry of a word: trimmed, lower case, with what follows it, cut to 15
// characters.
struct Entry {
    char text[kEntryLength + 1] = {};
    std::size_t length = 0;

    constexpr Entry(std::string_view word, std::string_view after)
    {
        for (char c : trimmed(word)) push(lowerChar(c));
        for (char c : after) push(c);
    }
    constexpr void push(char c)
    {
        if (length < kEntryLength) text[length++] = c;
    }
    [[nodiscard]] constexpr std::string_view view() const { return {text, length}; }
};

}  // namespace plain

constexpr CommandSet plainCommandSet(std::string_view text)
{
    CommandSet commands{AllBytesSet{}};
    plain::forEachLine(text, [&commands](int n, std::string_view line) {
        const std::size_t comma = line.find(',');
        std::uint16_t tab = kTabNone;
        if (comma != std::string_view::npos) {
            const std::string_view digit = line.substr(comma + 1);
            if (digit.size() != 1 || digit[0] < '0' || digit[0] > '4') {
                throw "a plain command line is a word, or a word, a comma and a digit 0 to 4";
            }
            tab = static_cast<std::uint16_t>(digit[0] - '0');
        }
        commands.set(n, plain::Entry(line.substr(0, comma), "").view(), tab);
    });
    return commands;
}

constexpr FunctionSet plainFunctionSet(std::string_view text)
{
    FunctionSet functions{AllBytesSet{}};
    plain::forEachLine(text, [&functions](int n, std::string_view line) {
        functions.set(n, plain::Entry(line, "(").view());
    });
    return functions;
}

}  // namespace kelvra
