// bundled_data.cpp - reading the built-in word sets through a file table;
// choosing between the files beside the program and the built-in copies,
// and telling a file that holds the bytes of one.
#include "cli/bundled_data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/directory_list.h"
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

bool holdsBytes(ReaderTable& readers, const std::string& path, std::string_view bytes)
{
    int error = 0;
    const sys::Handle handle = openTextFile(readers, path, &error);
    if (handle == sys::kNoHandle) return false;
    const sys::Ops& ops = readers.ops();
    // One byte more than bytes, so a longer file shows; a read that gives
    // less than it was asked for has met the end (a file of the table is a
    // regular file or a built-in copy).
    const std::size_t room = bytes.size() + 1;
    auto buffer = std::make_unique_for_overwrite<char[]>(room);
    std::size_t got = 0;
    bool read = true;
    while (got < room) {
        const std::size_t wanted = room - got;
        const long n = ops.read(handle, buffer.get() + got, wanted, &error);
        if (n <= 0) {
            read = n == 0;
            break;
        }
        got += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < wanted) break;
    }
    const bool closed = ops.close(handle, &error);
    return read && closed && std::string_view(buffer.get(), got) == bytes;
}

std::string besideProgramOrBuiltIn(ReaderTable& readers, const std::string& programDirectory, const char* name)
{
    std::string path = programDirectory + name;
    // Something there under the name is the file, readable or not: what
    // cannot be read is reported when it is loaded, not passed over.
    if (kindOfPath(path, false) != PathKind::Missing) return path;
    if (path.size() > Str::kCapacity) return {};
    // The program's directory is the system's own spelling of it: only the
    // name is looked for in another letter case, in that directory, and the
    // file is named as it is spelled there (the block table is read by that
    // name alone).
    const sys::Ops& ops = readers.ops();
    const std::string* entry = readers.directories().match(ops, programDirectory, name);
    if (entry == nullptr) return {};
    std::string found = programDirectory + *entry;
    return ops.canOpenRead(found.c_str()) ? found : std::string();
}

}  // namespace kelvra::cli
