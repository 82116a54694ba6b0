// help_screen.h - the help screen and the banner line.
#pragma once

#include <string_view>

namespace kelvra {

std::string_view bannerLine();

// Writes the help screen and ends the program with exit code 0.
[[noreturn]] void showHelp();

}  // namespace kelvra
