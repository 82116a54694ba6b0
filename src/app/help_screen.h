// help_screen.h - the help screen and the banner line.
#pragma once

#include <string_view>

#include "text/output.h"

namespace kelvra {

std::string_view bannerLine();

// Writes the banner line and the help screen.
void showHelp(Output& out);

}  // namespace kelvra
