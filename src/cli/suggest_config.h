// suggest_config.h - the front end that proposes a configuration:
//
//   kelvra --suggest-config [OPTION]... PATH...
//
// It formats the files in memory under many settings and prints on standard
// output the kelvra.toml (style, tab size, the structured layout's keys,
// the letter cases) that changes the fewest of their lines, and on standard
// error how many lines change with it and with the defaults. Nothing is
// written to the files. How a code base adopts the formatter with the least
// churn.
//
// Exit codes as the format mode's: 0 done, 2 a file could not be read or
// formatted (it is left out of the counts), or the command line or a
// configuration is wrong.
#pragma once

#include <string_view>

namespace kelvra::cli {

bool isSuggestConfigOption(std::string_view firstArgument);

// Runs the mode; argv[1] is the mode option. programPath locates the
// bundled word sets and block table.
int runSuggestConfig(int argc, const char* const* argv, std::string_view programPath);

}  // namespace kelvra::cli
