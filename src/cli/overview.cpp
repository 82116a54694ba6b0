// overview.cpp - the one-page overview of every mode, the version line and
// the message for an unknown long option.
#include "cli/overview.h"

#include <cstdio>
#include <string>

#include "cli/file_io.h"
#include "text/failure.h"
#include "text/sys.h"

#ifndef KELVRA_VERSION
// Prints the overview or the version on standard output, and the message for an unknown long
// option on standard error. Two functions only test the arguments; each is paired with one that
// prints and returns the exit code. The version defined here applies only when the build defines
// none.
#define KELVRA_VERSION "0.0.0"
#endif

namespace kelvra::cli {

namespace {

// html_mode.h has a constant of the same name with the value 9 in the enclosing namespace; inside
// kelvra::cli this one is found first.
constexpr int kExitUsage = 2;

// Exit codes and defaults are repeated here as plain text, so a change to a constant such as
// kExitUsage has to be made here too.
constexpr std::string_view kOverview =
    "Usage: kelvra FILE [/OPTION]...           list FILE on standard output\n"
    "       kelvra --write [OPTION]... PATH... rewrite each file formatting changes\n"
    "       kelvra --check [OPTION]... PATH... list files formatting would change\n"
    "       kelvra --diff  [OPTION]... PATH... print a unified diff of the changes\n"
    "       kelvra --stdin [OPTION]...         format standard input to stdout\n"
    "       kelvra --suggest-config PATH...    print the kelvra.toml that fits them\n"
    "       kelvra --html  [OPTION]... FILE    write the listing as one HTML page\n"
    "       kelvra --lsp                       serve editors (LSP on stdin/stdout)\n"
    "\n"
    "The listing's options, one letter after '/', in either letter case:\n"
    "  /I     list the include files in place\n"
    "  /Px    pages of x lines with headers and line numbers (default 66)\n"
    "  /S     strip comments\n"
    "  /M     modern comments: //, /* */ and text blocks\n"
    "  /Tx    tab size (default 3)\n"
    "  /Cx    letter case of command words\n"
    "  /Fx    letter case of function names\n"
    "  /Vx    letter case of other words\n"
    "         x: 0 upper, 1 capitalize, 2 lower (default), 3 as written\n"
    "  /H     the classic help screen\n"
    "\n"
    "The format mode takes files and directories (walked for source files);\n"
    "'-' is standard input. Settings come from the nearest kelvra.toml: the\n"
    "letter cases are kept unless it or an option sets them, the layout follows\n"
    "the program's blocks (style = \"structured\").\n"
    "'kelvra --check --help' and 'kelvra --html --help' list their options.\n"
    "\n"
    "  -h, --help  show this overview\n"
    "  --version   show the version\n"
    "\n"
    "Exit status: the listing 0 done, 1 to 8 its classic errors (see kelvra(1));\n"
    "the format mode 0 nothing to report, 1 files would change, 2 a failure or a\n"
    "usage error; --html 9 a usage error.\n";

constexpr std::string_view kVersion = "kelvra " KELVRA_VERSION "\n";

}  // namespace

// Only the first argument counts, so "--check --help" is not matched here. "-h" must stand alone:
// with another argument after it the result is false.
bool isOverviewOption(int argc, const char* const* argv)
{
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    return first == "--help" || first == "--version" || (argc == 2 && first == "-h");
}

// Text other than "--version" gets the overview, so "--help" and "-h" need no case of their own.
int runOverview(std::string_view argument)
{
    std::string_view text = argument == "--version" ? kVersion : kOverview;
    int error = 0;
    if (fileio::platformOps().writeStdout(text.data(), text.size(), &error)) return 0;
    // When the reader closed the pipe early, as "kelvra --help | head" may do, no message is
    // printed, but the exit code still reports the write error.
    if (!sys::isBrokenPipe(error)) {
        std::string line = std::string(msg::kWriteError) + fileio::errorText(error) + "\n";
        (void)std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return kExitWriteError;
}

bool isUnknownLongOption(std::string_view argument)
{
    // The length test lets "--" by itself through as no option.
    if (argument.size() < 3 || argument.substr(0, 2) != "--") return false;
    // A file may be named like an option: the listing lists it.
    return !sys::platformOps().canOpenRead(std::string(argument).c_str());
}

int reportUnknownOption(std::string_view argument)
{
    std::string text = "kelvra: unrecognized option '" + std::string(argument) +
                       "'\nTry 'kelvra --help' for more information.\n";
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
    return kExitUsage;
}

}  // namespace kelvra::cli
