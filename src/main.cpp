// main.cpp - kelvra, the TALIM program lister and formatter.
//
// A first argument --write, --check, --diff or --stdin asks for the format
// mode, --suggest-config for a configuration that fits files, --html for
// the HTML listing, --help, --version or -h alone the overview; another
// long option that names no file is a usage error, and
// anything else is the classic listing's command line, read as ever;
// --lsp starts the editor server.
// Standard streams that came closed are opened on the null device before
// anything else is opened, and running out of memory ends any mode with a
// message, never an abort.
#include <cstdio>
#include <new>
#include <string_view>

#include "app/startup.h"
#include "cli/format_mode.h"
#include "cli/html_mode.h"
#include "cli/overview.h"
#include "cli/suggest_config.h"
#include "lsp/lsp_mode.h"
#include "text/sys.h"

namespace {

int run(int argc, char** argv)
{
    if (argc > 1 && (kelvra::cli::isFormatModeOption(argv[1]) || kelvra::cli::isSuggestConfigOption(argv[1]) ||
                     kelvra::lsp::isLspOption(argv[1]))) {
        kelvra::sys::initConsole();
        char path[4096];
        std::size_t n = kelvra::sys::platformOps().programPath(path, sizeof path);
        std::string_view programPath(path, n);
        if (n == 0) programPath = argv[0];
        if (kelvra::lsp::isLspOption(argv[1])) return kelvra::lsp::runLspMode(argc, argv, programPath);
        if (kelvra::cli::isSuggestConfigOption(argv[1])) return kelvra::cli::runSuggestConfig(argc, argv, programPath);
        return kelvra::cli::runFormatMode(argc, argv, programPath);
    }
    if (argc > 1 && std::string_view(argv[1]) == "--html") return kelvra::runHtmlMode(argc, argv);
    if (kelvra::cli::isOverviewOption(argc, argv)) return kelvra::cli::runOverview(argv[1]);
    if (argc > 1 && kelvra::cli::isUnknownLongOption(argv[1])) return kelvra::cli::reportUnknownOption(argv[1]);
    return kelvra::runMain(argc, argv);
}

}  // namespace

int main(int argc, char** argv)
{
    // Without the null device the streams stay as they came.
    (void)kelvra::sys::openStandardStreams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        static const char text[] = "kelvra: out of memory\n";
        (void)std::fwrite(text, 1, sizeof text - 1, stderr);
        // The format mode's failure code; the listings' run-time error.
        return argc > 1 && (kelvra::cli::isFormatModeOption(argv[1]) || kelvra::cli::isSuggestConfigOption(argv[1]))
                   ? 2
                   : 7;
    }
}
