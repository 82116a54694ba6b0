// html_mode.h - `kelvra --html [OPTION]... FILE`: the listing as an HTML page.
#pragma once

namespace kelvra {

// Usage errors of the option front end: an unknown option, a bad value.
inline constexpr int kExitUsage = 9;

// The whole html mode, from the arguments (argv[1] is "--html") to the
// exit code: the page on standard output, or a message on standard error
// and nothing on standard output.
int runHtmlMode(int argc, const char* const* argv);

}  // namespace kelvra
