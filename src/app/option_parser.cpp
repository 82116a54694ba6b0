// option_parser.cpp - the options, one field after each "/".
#include "app/option_parser.h"

#include <cstdint>

#include "text/string_ops.h"

namespace kelvra {

namespace {

// Positions count from 1, so the value starts at 2, right after the letter: "p60" with width 2
// gives 60.
std::uint16_t valueOf(const Str& opt, int width)
{
    return static_cast<std::uint16_t>(val(substr(opt, 2, width)));
}

}  // namespace

void parseOptions(std::string_view commandLine, ListerOptions& options)
{
    // Field 1 is the text before the first "/", so the loop starts at 2. A repeated option
    // overwrites the earlier value.
    std::uint16_t n = static_cast<std::uint16_t>(fieldCount(commandLine, "/"));
    for (std::uint16_t i = 2; i <= n; ++i) {
        // The letter and at most two value characters are kept: "p120" becomes "p12", a page
        // length of 12.
        Str opt = substr(fieldAt(commandLine, "/", i), 1, 3);
        Str letter = substr(opt, 1, 1);
        if (sameText(letter, "s")) {
            options.stripComments = true;
        } else if (sameText(letter, "m")) {
            options.modernComments = true;
        } else if (sameText(letter, "i")) {
            options.listIncludes = true;
        } else if (sameText(letter, "p")) {
            options.numbering = true;
            options.pageLength = valueOf(opt, 2);
            // A bare "/p" reads as 0 and gets the standard length; "/t" has no such fallback and
            // sets 0.
            if (options.pageLength == 0) options.pageLength = 66;
        } else if (sameText(letter, "f")) {
            options.functionCase = valueOf(opt, 1);
        } else if (sameText(letter, "c")) {
            options.commandCase = valueOf(opt, 1);
        } else if (sameText(letter, "v")) {
            options.variableCase = valueOf(opt, 1);
        } else if (sameText(letter, "t")) {
            options.tabSize = valueOf(opt, 2);
        }
    }
}

}  // namespace kelvra
