// overview.h - what `kelvra --help` and `kelvra --version` print, and the
// message for a long option that is none of the program's.
//
// The classic help screen stays with "/h" and the empty command line; a
// first argument --help shows every mode on one page, each line ending in LF.
#pragma once

#include <string_view>

namespace kelvra::cli {

// Whether the command line asks for the overview or the version: a first
// argument --help or --version (what follows it is not read, as GNU tools
// do), or -h alone. Any other command line that starts with -h is the
// listing's (a file named -h; it is listed alone as ./-h).
bool isOverviewOption(int argc, const char* const* argv);

// Prints the overview (--help, -h) or the version line (--version);
// returns the exit code: 0, or 8 when standard output cannot be written.
int runOverview(std::string_view argument);

// Whether a first argument looks like a long option ("--" and a name) that
// no mode knows and no file is named by.
bool isUnknownLongOption(std::string_view argument);

// "kelvra: unrecognized option '--chek'" and a hint on standard error;
// returns the usage error's exit code, 2.
int reportUnknownOption(std::string_view argument);

}  // namespace kelvra::cli
