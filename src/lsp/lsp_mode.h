// lsp_mode.h - the editor server's front end:
//
//   kelvra --lsp [--stdio]
//
// speaks the Language Server Protocol over standard input and output until
// the client's exit notification (exit code 0 after a shutdown request, 1
// without one) or the end of the input (exit code 1). Everything written to
// standard output is protocol; messages for people go to standard error.
#pragma once

#include <string_view>

namespace kelvra::lsp {

// Whether the first argument asks for the editor server.
bool isLspOption(std::string_view firstArgument);

// Runs the server; programPath locates the bundled word sets. Returns the
// exit code.
int runLspMode(int argc, const char* const* argv, std::string_view programPath);

}  // namespace kelvra::lsp
