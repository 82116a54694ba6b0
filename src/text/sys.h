// sys.h - the thin layer over the operating system.
//
// Everything the program asks of the system goes through a table of
// function pointers: writing standard output, opening, reading and closing
// files, listing a directory, the environment and the executable's path.
// platformOps() is filled with the platform's calls (sys_posix.cpp or
// sys_windows.cpp). There is no active table: each run is handed the table
// it uses, so tests pass a copy with some entries replaced to inject
// failures, and two runs never see each other's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvra::sys {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// Identity of an open file: two handles with equal ids refer to one file.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool valid = false;
    bool regular = false;  // a regular file (not a pipe or a device): it can be read twice
};

inline bool sameFile(const FileId& a, const FileId& b)
{
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

// Called for each directory entry or environment entry; return true to stop.
using Visitor = bool (*)(std::string_view text, void* context);

struct Ops {
    // Writes up to size bytes to standard output; returns the count written,
    // or -1 with *error set.
    long (*writeOut)(const char* data, std::size_t size, int* error);
    // Opens a regular file for reading; kNoHandle with *error set when that
    // is impossible (missing, no access, a directory: EISDIR).
    Handle (*openRead)(const char* path, int* error);
    // Whether openRead would succeed, found without opening the file (an
    // open would take the data of a pipe that another program writes).
    bool (*canOpenRead)(const char* path);
    // Reads up to size bytes; 0 at the end, -1 with *error set on failure.
    long (*read)(Handle handle, char* buffer, std::size_t size, int* error);
    // Closes; false with *error set on failure.
    bool (*close)(Handle handle, int* error);
    FileId (*identify)(Handle handle);
    // Lists the names in a directory ("" is the current one); false when it
    // cannot be read.
    bool (*listDirectory)(const char* path, Visitor visit, void* context);
    // Visits the environment's "NAME=value" entries in their stored order.
    void (*forEachEnvironment)(Visitor visit, void* context);
    // Writes the running executable's full path into buffer; returns its
    // length, or 0 when the system cannot tell.
    std::size_t (*programPath)(char* buffer, std::size_t size);
    // Writes a diagnostic to standard error, best effort.
    void (*writeError)(const char* data, std::size_t size);
    // Identity of standard output when it is a regular file; not valid
    // otherwise (a terminal, a pipe, a device).
    FileId (*outputIdentity)();
    // Opens a file that a listing includes: a regular file only, found
    // without blocking on a FIFO or starting a device (kNotRegularFile),
    // and not one of the system's that never ends (kEndlessFile).
    Handle (*openInclude)(const char* path, int* error);
};

// The error number of an open refused because the path names something
// other than a regular file (a FIFO, a device, a socket); errorText says so.
inline constexpr int kNotRegularFile = 0xFF00;
// ... because it is a file of the system's that does not end (under /proc).
inline constexpr int kEndlessFile = 0xFF01;

// The platform's own table.
const Ops& platformOps();
// The same table, but openRead refuses anything that is not a regular file
// (kNotRegularFile), found without blocking on a FIFO or starting a device,
// nor a file of the system's that does not end (kEndlessFile).
// The new modes read their files, configuration and word sets through it.
const Ops& regularFileOps();
// Whether an open regular file whose size reads 0 is one of the system's
// that never end or say nothing of their size (under /proc, /sys).
bool isEndlessFile(Handle handle);
// The system's text for an error number.
std::string errorText(int error);
// Whether a write failed because the reader of a pipe went away.
bool isBrokenPipe(int error);

// Prepares standard output (binary mode where the system translates).
void initConsole();

// Opens each of descriptors 0, 1 and 2 that is closed on the null device
// (for reading and writing), so that no file the program opens later takes
// the place of a standard stream. Called first thing, before any open;
// false when the null device cannot be opened.
bool openStandardStreams();

// On systems that hand over the command line as one text (Windows), the text
// after the program name as typed; false elsewhere.
bool rawCommandTail(char* buffer, std::size_t size, std::size_t* length);

// Directory separators of the platform's paths.
bool isSeparator(char c);

// The processors this process may run on (at least 1); on Linux its CPU
// affinity, asked in one system call rather than read from /sys.
unsigned processorCount();

// The path up to and including its last separator; empty without one.
inline std::string_view directoryOf(std::string_view path)
{
    std::size_t cut = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (isSeparator(path[i])) cut = i + 1;
    }
    return path.substr(0, cut);
}

}  // namespace kelvra::sys
