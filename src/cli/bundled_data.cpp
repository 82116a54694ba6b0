// bundled_data.cpp - reading the built-in word sets through a file table;
// choosing between the files beside the program and the built-in copies.
#include "cli/bundled_data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "text/line_reader.h"

namespace kelvra::cli {

namespace {

// An open built-in file: its bytes and how far they were read.
struct Cursor {
    std::string_view bytes;
    std::size_t at = 0;
};

std::string_view builtInFile(const char* path)
{
    if (std::strcmp(path, "commands.txt") == 0) return bundledCommandWords();
    if (std::strcmp(path, "function.txt") == 0) return bundledFunctionNames();
    return {};
}

sys::Handle openBuiltIn(const char* path, int* error)
{
    std::string_view bytes = builtInFile(path);
    if (bytes.empty()) {
        *error = ENOENT;
        return sys::kNoHandle;
    }
    return reinterpret_cast<sys::Handle>(new Cursor{bytes});
}

bool canOpenBuiltIn(const char* path)
{
    return !builtInFile(path).empty();
}

long readBuiltIn(sys::Handle handle, char* buffer, std::size_t size, int*)
{
    Cursor& c = *reinterpret_cast<Cursor*>(handle);
    std::size_t n = std::min(size, c.bytes.size() - c.at);
    std::memcpy(buffer, c.bytes.data() + c.at, n);
    c.at += n;
    return static_cast<long>(n);
}

bool closeBuiltIn(sys::Handle handle, int*)
{
    delete reinterpret_cast<Cursor*>(handle);
    return true;
}

sys::FileId identifyBuiltIn(sys::Handle)
{
    return {};
}

bool listNothing(const char*, sys::Visitor, void*)
{
    return false;
}

sys::Ops builtInOps()
{
    sys::Ops ops = sys::regularFileOps();
    ops.openRead = openBuiltIn;
    ops.canOpenRead = canOpenBuiltIn;
    ops.read = readBuiltIn;
    ops.close = closeBuiltIn;
    ops.identify = identifyBuiltIn;
    ops.listDirectory = listNothing;
    return ops;
}

}  // namespace

const sys::Ops& bundledFileOps()
{
    static const sys::Ops ops = builtInOps();
    return ops;
}

std::string besideProgramOrBuiltIn(const std::string& programDirectory, const char* name)
{
    std::string path = programDirectory + name;
    ReaderTable readers(sys::regularFileOps());
    if (canOpenTextFile(readers, path)) return path;
    // Something there that cannot be read is reported as ever, not passed over.
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    return status.type() == std::filesystem::file_type::not_found ? std::string() : path;
}

}  // namespace kelvra::cli
