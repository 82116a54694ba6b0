// format_mode.h - the front end that formats whole files:
//
//   kelvra --write [OPTION]... PATH...   rewrite each file that formatting changes
//   kelvra --check [OPTION]... PATH...   list the files formatting would change
//   kelvra --diff  [OPTION]... PATH...   print a unified diff of the changes
//   kelvra --stdin [OPTION]...           format standard input to standard output
//
// Exit codes: 0 nothing to report, 1 --check or --diff found files to
// change, 2 a file failed or the command line or configuration is wrong.
#pragma once

#include <string_view>

namespace kelvra::cli {

// Whether the first argument asks for the format mode.
bool isFormatModeOption(std::string_view firstArgument);

// Runs the mode; args[0] is the mode option. programPath locates the
// bundled word sets, as for the listing. Returns the exit code.
int runFormatMode(int argc, const char* const* argv, std::string_view programPath);

}  // namespace kelvra::cli
