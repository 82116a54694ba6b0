// git_files_windows.cpp - starting git on Windows through the C library's
// _popen (cmd.exe): its output read and its errors discarded, or (to learn
// why it failed) its errors read, in the C locale, and its output
// discarded.
#include <cstdio>

#include "cli/git_files.h"

namespace kelvra::cli {

int runGit(const std::vector<std::string>& args, GitStream stream, std::string& out)
{
    out.clear();
    const bool errors = stream == GitStream::Errors;
    std::string command = errors ? "set \"LC_ALL=C\"&& git" : "git";
    for (const std::string& a : args) {
        // No Windows file name holds a double quote.
        if (a.find('"') != std::string::npos) return -1;
        command += " \"" + a + "\"";
    }
    command += errors ? " 2>&1 1>NUL" : " 2>NUL";
    FILE* pipe = _popen(command.c_str(), "rb");
    if (pipe == nullptr) return -1;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    return _pclose(pipe);
}

}  // namespace kelvra::cli
