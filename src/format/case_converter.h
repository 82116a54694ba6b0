// case_converter.h - rewriting a word in the letter case of its class.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/str.h"

namespace kelvra {

enum CaseSetting : std::uint16_t {
    kCaseUpper = 0,
    kCaseCapitalize = 1,
    kCaseLower = 2,
    kCaseAsIs = 3,  // and every number above 3
};

class CaseConverter {
public:
    // Replaces every occurrence of word in line (a plain, case-sensitive
    // substring match, also inside longer words; at most 99 replacements,
    // scanning on behind each one) by its converted form. The converted
    // form always has the word's length, so the line keeps its length.
    static void apply(Str& line, std::string_view word, std::uint16_t setting);
    // The converted form alone; false for a setting that changes nothing.
    static bool convert(std::string_view word, std::uint16_t setting, Str& out);
    // Replaces occurrences of word by repl (of the same length) as apply does.
    // Neither text may point into line.
    static void replace(Str& line, std::string_view word, std::string_view repl);
};

}  // namespace kelvra
