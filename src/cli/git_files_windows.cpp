// git_files_windows.cpp - starting git on Windows through the C library's
// _popen (cmd.exe), its error output discarded.
#include <cstdio>

#include "cli/git_files.h"

namespace kelvra::cli {

int runGit(const std::vector<std::string>& args, std::string& out)
{
    out.clear();
    std::string command = "git";
    for (const std::string& a : args) {
        // No Windows file name holds a double quote.
        if (a.find('"') != std::string::npos) return -1;
        command += " \"" + a + "\"";
    }
    command += " 2>NUL";
    FILE* pipe = _popen(command.c_str(), "rb");
    if (pipe == nullptr) return -1;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    return _pclose(pipe);
}

}  // namespace kelvra::cli
