// startup.h - the classic command line: from the arguments to the listing.
#pragma once

#include <string>
#include <string_view>

#include "app/command_tail.h"
#include "text/failure.h"
#include "text/session.h"

namespace kelvra {

// The start-up sequence on a session: help decision, program directory,
// word sets, options, file name, listing. The listing and every message go
// to session.out, which is written out before it returns; the result is
// the exit code. rawTail takes the command line from the system as one
// text where it hands one over (Windows) instead of from argv.
int runClassic(Session& session, int argc, const char* const* argv, std::string_view programPath,
               bool rawTail);

// The same for a command line handed over as one text, the separator after
// the program name first.
int runClassicTail(Session& session, std::string_view tail, std::string_view programPath);

// The classic report of a failure: the run-time error report for exit code
// 7, nothing for 8 (standard output is gone), else the message line.
void writeClassicReport(Output& out, const Failure& failure);
// The line that tells the cause on standard error, "kelvra: CONTEXT: CAUSE".
std::string causeLine(const Failure& failure);

// The whole program: the platform's calls, standard output, and the exit
// code. argv[0] serves as the program path only when the system cannot
// tell where the executable is.
int runMain(int argc, const char* const* argv);

}  // namespace kelvra
