// main.cpp - kelvra, the TALIM program lister and formatter.
//
// A first argument --write, --check, --diff or --stdin asks for the format
// mode, --html for the HTML listing, --help or --version the
// overview; another long option that names no file is a usage error, and
// anything else is the classic listing's command line, read as ever.
#include <string_view>

#include "app/startup.h"
#include "cli/format_mode.h"
#include "cli/html_mode.h"
#include "cli/overview.h"
#include "text/sys.h"

int main(int argc, char** argv)
{
    if (argc > 1 && kelvra::cli::isFormatModeOption(argv[1])) {
        kelvra::sys::initConsole();
        char path[4096];
        std::size_t n = kelvra::sys::platformOps().programPath(path, sizeof path);
        std::string_view programPath(path, n);
        if (n == 0) programPath = argv[0];
        return kelvra::cli::runFormatMode(argc, argv, programPath);
    }
    if (argc > 1 && std::string_view(argv[1]) == "--html") return kelvra::runHtmlMode(argc, argv);
    if (argc > 1 && kelvra::cli::isOverviewOption(argv[1])) return kelvra::cli::runOverview(argv[1]);
    if (argc > 1 && kelvra::cli::isUnknownLongOption(argv[1])) return kelvra::cli::reportUnknownOption(argv[1]);
    return kelvra::runMain(argc, argv);
}
