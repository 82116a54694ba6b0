// file_io.h - whole files in and out for the format mode, and the scratch
// file the HTML page is made in.
//
// A file to be formatted is opened once, without following a link and
// without blocking on a FIFO or a device; anything that is not a regular
// file is refused before a byte is read. A symbolic link stays a link: the
// regular file it leads to is opened and replaced. The descriptor is kept,
// and at replace time the name must still refer to the file that was read
// (device, inode, size, modification time); else the file is left as it is,
// so an editor's save during the run is kept.
//
// Replacing a file never leaves a mix of old and new bytes: the new text goes
// to a temporary file in the same directory, is flushed to disk, gets the
// original's owner, group, permission bits and extended attributes (the
// access list among them) and is renamed over the original; on any failure
// the temporary file is removed and the original is left as it was. The
// names of the temporary files in flight are kept where a signal handler can
// reach them: SIGINT, SIGTERM, SIGPIPE or SIGHUP removes them before the
// program ends.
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

// The largest file the format mode reads: a larger one is refused from its
// size, before it is read (EFBIG).
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{256} << 20;

// What replacing a file keeps of it, and what tells that it changed.
struct FileStatus {
    bool regular = false;
    bool directory = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;  // modification time, nanoseconds
    std::uint32_t mode = 0;       // permission bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t links = 1;      // names of the file (hard links)
};

struct Ops {
    // The whole regular file into out (links followed); false with *error
    // set (sys::kNotRegularFile for a FIFO, a device, a socket;
    // EFBIG over kMaxFileBytes).
    bool (*readAll)(const std::string& path, std::string& out, int* error);
    // The name a write to path really lands on: path, or the end of its
    // chain of links (found link by link, with no limit on the length of
    // the whole path). False with *error set when the chain cannot be read.
    bool (*finalTarget)(const std::string& path, std::string& target, int* error);
    // Opens the file at path for reading, not following a link at its last
    // step (ELOOP where the system tells) and not blocking on a FIFO or a
    // device; kNoHandle with *error set. What it opened is for the caller to
    // check by its status.
    Handle (*openSource)(const std::string& path, int* error);
    // The status of an open file, and of a name (a link itself, not followed).
    bool (*status)(Handle handle, FileStatus& out, int* error);
    bool (*statusOf)(const std::string& path, FileStatus& out, int* error);
    // Whether the system lets this process write the file at path (a
    // read-only file system, an immutable file, no permission say no).
    bool (*mayWrite)(const std::string& path, int* error);
    // Creates a new, empty file beside path whose name starts with it;
    // tempPath gets its name, which is in flight until remove or forget.
    Handle (*createTemp)(const std::string& path, std::string& tempPath, int* error);
    // Creates the file at path, which must not exist (not even as a link);
    // in flight like a temporary file until forget.
    Handle (*createNew)(const std::string& path, int* error);
    // Writes all of size bytes; false with *error set.
    bool (*write)(Handle handle, const char* data, std::size_t size, int* error);
    // Puts what was written on the disk.
    bool (*flush)(Handle handle, int* error);
    // Gives the file the owner and group of from (a no-op when it has them).
    bool (*copyOwner)(const FileStatus& from, Handle handle, int* error);
    // Gives the file the permission bits of from.
    bool (*copyPermissions)(const FileStatus& from, Handle handle, int* error);
    // Copies the extended attributes (access lists among them) of one open
    // file to another; *name gets the attribute that failed.
    bool (*copyAttributes)(Handle from, Handle to, std::string* name, int* error);
    bool (*close)(Handle handle, int* error);
    // Renames from over to, replacing it in one step.
    bool (*rename)(const std::string& from, const std::string& to, int* error);
    // Removes a file; a name in flight is then no longer.
    void (*remove)(const std::string& path);
    // The name is no longer in flight (it was renamed, or is to stay).
    void (*forget)(const std::string& path);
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
    // For the tests only: with KELVRA_TEST_STOP_BEFORE_REPLACE=1 in the
    // environment the process stops itself (SIGSTOP) once the new text is
    // in its temporary file, before the name is checked and replaced, so a
    // test can change the file or send a signal at that moment. Nothing
    // otherwise.
    void (*testStop)();
    // Reads up to size bytes of standard input as they come, as read does.
    long (*readStdinSome)(char* buffer, std::size_t size, int* error);
    // Whether standard input has bytes that a read would return at once,
    // waiting for them at most waitMs milliseconds: always for a file,
    // whose read never waits; false when that cannot be told, as for a
    // console.
    bool (*stdinPending)(int waitMs);
};

const Ops& platformOps();

// The name of a temporary file beside path: path, then suffix, with the
// file's own name cut (before a UTF-8 character, keeping at least one
// byte) so that the last component takes at most limit bytes. The stray
// temporary files a walk skips are known by the suffix alone.
std::string besideName(std::string_view path, std::string_view suffix, std::size_t limit);

// The system's text for an error number of these calls.
std::string errorText(int error);

// Removes the temporary files in flight when SIGINT, SIGTERM, SIGPIPE or
// SIGHUP (where the system has them) arrives, then ends the program by that
// signal as it would have ended. A signal the parent left ignored stays
// ignored.
void removeTempFilesOnSignals();

// A file opened to be formatted and replaced.
struct Source {
    std::string path;    // as given
    std::string target;  // the regular file read and replaced: links resolved
    Handle handle = kNoHandle;
    FileStatus status;   // at the open
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};

// Opens path as described above and reads it whole into bytes. False with
// the reason when it cannot be read or is not a regular file.
bool readSource(const Ops& ops, const std::string& path, Source& source, std::string& bytes,
                std::string& reason);
void closeSource(const Ops& ops, Source& source);

// Writes bytes (the source's original text) to a new file at backupPath,
// with the source's owner, group and permission bits. Nothing that exists at
// backupPath is followed or overwritten: then false, with the reason.
bool writeBackup(const Ops& ops, const Source& source, const std::string& backupPath, std::string_view bytes,
                 std::string& reason);

// Whether the source's file may be replaced: not read-only by its mode
// (whoever runs the program), and writable as the system says. False with
// the reason, which names the file's own state.
bool mayReplace(const Ops& ops, const Source& source, std::string& reason);

// Replaces the source's file with bytes as described above. False, with the
// reason, when any step failed or the file changed since it was read; the
// file is then unchanged. note gets what the user should know of a file
// replaced all the same (its other names keep the old text). The source is
// closed on the way.
bool replaceSource(const Ops& ops, Source& source, std::string_view bytes, std::string& reason,
                   std::string& note);

// The registry of names in flight, shared by the platforms' calls. Adding
// and removing are for ordinary code; removeAllInFlight is safe in a signal
// handler (no allocation, no lock): it calls unlinkName on each name.
namespace inflight {
// A free slot holding a copy of name, or -1 when none is free or no memory
// is left for the copy.
int add(const char* name);
void drop(const char* name);
void removeAll(void (*unlinkName)(const char* name));
}  // namespace inflight

}  // namespace kelvra::fileio
