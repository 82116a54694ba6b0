// startup.h - from the command line to the listing.
#pragma once

#include <string_view>

#include "app/command_tail.h"

namespace kelvra {

// The start-up sequence: help decision, program directory, word sets,
// options, file name, listing. Returns when the listing is done; every
// other end of the program comes as ProgramExit.
void runStartUp(const CommandArgs& args, std::string_view programPath);

// The whole program: runs start-up, writes the output out, and returns
// the exit code. argv[0] serves as the program path only when the system
// cannot tell where the executable is.
int runMain(int argc, const char* const* argv);

}  // namespace kelvra
