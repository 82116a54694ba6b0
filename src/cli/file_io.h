// file_io.h - whole files in and out for the format mode, and the scratch
// file the HTML page is made in.
//
// Reading takes a file whole. Replacing a file never leaves a mix of old
// and new bytes: the new text goes to a temporary file in the same
// directory, is flushed to disk, gets the original's permission bits and is
// renamed over the original; on any failure the temporary file is removed
// and the original is left as it was. A symbolic link stays a link: the
// file it leads to is the one replaced.
//
// Every system call goes through the table of function pointers in Ops, so
// tests can make the write, the flush or the rename fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvra::fileio {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

struct Ops {
    // The whole file into out; false with *error set.
    bool (*readAll)(const std::string& path, std::string& out, int* error);
    // The path a write to path really lands on: links followed.
    std::string (*finalTarget)(const std::string& path);
    // Creates a new, empty file beside path whose name starts with it;
    // tempPath gets its name.
    Handle (*createTemp)(const std::string& path, std::string& tempPath, int* error);
    // Writes all of size bytes; false with *error set.
    bool (*write)(Handle handle, const char* data, std::size_t size, int* error);
    // Puts what was written on the disk.
    bool (*flush)(Handle handle, int* error);
    // Gives the file the permission bits of the file at from.
    bool (*copyPermissions)(const std::string& from, Handle handle, int* error);
    bool (*close)(Handle handle, int* error);
    // Renames from over to, replacing it in one step.
    bool (*rename)(const std::string& from, const std::string& to, int* error);
    void (*remove)(const std::string& path);
    // Reads standard input whole; writes to standard output.
    bool (*readStdin)(std::string& out, int* error);
    bool (*writeStdout)(const char* data, std::size_t size, int* error);
    // A new file for reading and writing, with no name left behind: the
    // system removes it when it is closed or the program ends. It lies in
    // the directory for temporary files (TMPDIR, TMP or TEMP).
    Handle (*createScratch)(int* error);
    // Back to the first byte, for reading what was written.
    bool (*rewind)(Handle handle, int* error);
    // Reads up to size bytes; 0 at the end, -1 with *error set on failure.
    long (*read)(Handle handle, char* buffer, std::size_t size, int* error);
    // Reads up to size bytes of standard input as they come, as read does.
    long (*readStdinSome)(char* buffer, std::size_t size, int* error);
    // Whether standard input has bytes that a read would return at once
    // (false when that cannot be told, as for a file).
    bool (*stdinPending)();
};

const Ops& platformOps();
// The system's text for an error number of these calls.
std::string errorText(int error);

// Replaces the file at path with bytes as described above. False, with the
// reason, when any step failed; the original is then unchanged. The
// permission bits come from permissionsFrom when given (the file need not
// exist then), else from the file replaced.
bool replaceFile(const Ops& ops, const std::string& path, std::string_view bytes,
                 std::string& reason, const std::string& permissionsFrom = "");

}  // namespace kelvra::fileio
