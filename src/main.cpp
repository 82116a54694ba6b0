// main.cpp - kelvra, the TALIM program lister and formatter.
//
// A first argument --write, --check, --diff or --stdin asks for the format
// mode, --html for the HTML listing; anything else is the classic
// listing's command line, read as ever; --lsp starts the editor server.
#include <string_view>

#include "app/startup.h"
#include "cli/format_mode.h"
#include "cli/html_mode.h"
#include "lsp/lsp_mode.h"
#include "text/sys.h"

int main(int argc, char** argv)
{
    if (argc > 1 && (kelvra::cli::isFormatModeOption(argv[1]) || kelvra::lsp::isLspOption(argv[1]))) {
        kelvra::sys::initConsole();
        char path[4096];
        std::size_t n = kelvra::sys::platformOps().programPath(path, sizeof path);
        std::string_view programPath(path, n);
        if (n == 0) programPath = argv[0];
        if (kelvra::lsp::isLspOption(argv[1])) return kelvra::lsp::runLspMode(argc, argv, programPath);
        return kelvra::cli::runFormatMode(argc, argv, programPath);
    }
    if (argc > 1 && std::string_view(argv[1]) == "--html") return kelvra::runHtmlMode(argc, argv);
    return kelvra::runMain(argc, argv);
}
