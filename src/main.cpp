// main.cpp - kelvra, the TALIM program lister and formatter.
//
// A first argument "--html" starts the HTML listing; every other command
// line is read by the classic rules.
#include <string_view>

#include "app/startup.h"
#include "cli/html_mode.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--html") return kelvra::runHtmlMode(argc, argv);
    return kelvra::runMain(argc, argv);
}
