// help_screen.cpp - the twenty lines of the help screen, as the users of
// the lister have always seen them.
#include "app/help_screen.h"


#ifndef KELVRA_VERSION
// Used only when the build defines no KELVRA_VERSION. It has to stay a string literal, because
// bannerLine joins it to the literals on either side at compile time.
#define KELVRA_VERSION "0.0.0"
#endif

namespace kelvra {

std::string_view bannerLine()
{
    // Adjacent literals merge into one with static storage, so the returned view stays valid; the
    // fallback makes it end in "(release 0.0.0)".
    return "kelvra - Talim Program Lister / formatter  V1.0 (release " KELVRA_VERSION ")";
}

void showHelp(Output& out)
{
    static constexpr std::string_view kLines[] = {
        "usage : kelvra <filename> <options>",
        "",
        "   Options summary",
        "      /H  - Show this help screen",
        "      /I  - List Include files",
        "      /Px - Enable page/line numbers, x = page len (standard 66 lines)",
        "      /S  - Strip Comments",
        "      /Tx - Set tabsize (standard 3)",
        "",
        "      /Cx - Set commands case, x = case setting",
        "      /Fx - Set function case, x = case setting",
        "      /Vx - Set variables case, x = case setting",
        "",
        "   Valid case settings are :",
        "      0 = Convert to uppercase",
        "      1 = Only convert first letter to uppercase",
        "      2 = Convert to lowercase",
        "      3 = Just as it is",
        "",
    };
    // The banner is the first of the twenty lines; kLines supplies the other nineteen, blank ones
    // included.
    out.printLine(bannerLine());
    for (std::string_view line : kLines) out.printLine(line);
}

}  // namespace kelvra
