// file_io_windows.cpp - the format mode's file calls on Windows.
//
// Files are opened in binary mode, so no byte is translated. The
// replacement is a rename with MoveFileEx, which replaces the target in one
// step; the read-only attribute stands for the permission bits. Owners,
// access lists and alternate data streams are not copied.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/file_io.h"
#include "text/sys.h"

namespace kelvra::fileio {

namespace {

// System codes are moved above this base so that one int can carry both them and errno values.
// ERROR_ACCESS_DENIED, 5, travels as 0x10005, while EISDIR keeps its own small value; errorText
// tells the two apart by comparing with the base.
constexpr int kSystemErrorBase = 0x10000;

// Has to be called straight after the failing call: a later system call, even CloseHandle, may
// replace the thread's last error.
int lastError()
{
    return kSystemErrorBase + static_cast<int>(GetLastError());
}

bool readHandle(HANDLE h, std::string& out, int* error)
{
    out.clear();
    char chunk[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &n, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) return true;
            *error = lastError();
            return false;
        }
        if (n == 0) return true;
        // Never much more than kMaxFileBytes, whatever the size said; what
        // was read is kept, for a filter gives it back.
        out.append(chunk, n);
        if (out.size() > kMaxFileBytes) {
            *error = EFBIG;
            return false;
        }
    }
}

// Opens path for reading; refuses a directory, a pipe or a device (CON,
// NUL, COM1) before a byte is read.
HANDLE openRegular(const std::string& path, DWORD flags, int* error)
{
    // Asked before the open because CreateFileA, without backup semantics, refuses a directory
    // with a plain access error. If the attributes cannot be read, the open below goes ahead and
    // gives the reason.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    // Shared for deleting too: the file stays open while it is replaced.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return h;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        *error = sys::kNotRegularFile;
        return INVALID_HANDLE_VALUE;
    }
    LARGE_INTEGER size;
    // Tested before any data is read, so a huge file costs no memory. A file of exactly
    // kMaxFileBytes still passes.
    if (GetFileSizeEx(h, &size) && static_cast<std::uint64_t>(size.QuadPart) > kMaxFileBytes) {
        CloseHandle(h);
        *error = EFBIG;
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

bool winReadAll(const std::string& path, std::string& out, int* error)
{
    HANDLE h = openRegular(path, 0, error);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = readHandle(h, out, error);
    CloseHandle(h);
    return ok;
}

// Gives the path itself unless it is a reparse point, such as a symbolic link. A path that does
// not exist also succeeds unchanged, which leaves the error to the call that opens it.
bool winFinalTarget(const std::string& path, std::string& target, int* error)
{
    target = path;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return true;
    }
    // No access rights are needed to ask for a name. The link is followed because
    // FILE_FLAG_OPEN_REPARSE_POINT is absent, so the handle stands for the final file.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return false;
    }
    // As long as the system needs: no fixed buffer limits the path.
    std::string buffer(MAX_PATH, '\0');
    DWORD n = 0;
    for (;;) {
        // The result is the length without the ending null when the name fits, and the needed size
        // with the null when it does not. With 260 bytes and a name of 300, the first call gives
        // 301, the buffer grows to 302 and the second call gives 300. Zero means failure and also
        // leaves the loop.
        n = GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
        if (n < buffer.size()) break;
        buffer.resize(n + 1);
    }
    if (n == 0) *error = lastError();
    CloseHandle(h);
    if (n == 0) return false;
    buffer.resize(n);
    // The longer prefix is tested first, since it begins with the shorter one.
    // \\?\UNC\server\share\a.prg becomes \\server\share\a.prg, and \\?\C:\a.prg becomes C:\a.prg.
    if (buffer.rfind("\\\\?\\UNC\\", 0) == 0) {
        buffer.replace(0, 8, "\\\\");
    } else if (buffer.rfind("\\\\?\\", 0) == 0) {
        buffer.erase(0, 4);
    }
    target = buffer;
    return true;
}

// The handle stays open on success and belongs to the caller, who gives it back through winClose.
Handle winOpenSource(const std::string& path, int* error)
{
    // The link itself, were path one again: then it is not a disk file's data.
    HANDLE h = openRegular(path, FILE_FLAG_OPEN_REPARSE_POINT, error);
    return h == INVALID_HANDLE_VALUE ? kNoHandle : reinterpret_cast<Handle>(h);
}

// The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1 and
// low 2 give 4294967298.
std::int64_t joined(DWORD high, DWORD low)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

bool statusOfHandle(HANDLE h, FileStatus& out, int* error)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        *error = lastError();
        return false;
    }
    out.regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    out.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out.device = info.dwVolumeSerialNumber;
    out.inode = static_cast<std::uint64_t>(joined(info.nFileIndexHigh, info.nFileIndexLow));
    out.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    out.modifiedNs = joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime) * 100;
    // The read-only attribute stands for the permission bits.
    out.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    out.links = info.nNumberOfLinks;
    return true;
}

bool winStatus(Handle handle, FileStatus& out, int* error)
{
    return statusOfHandle(reinterpret_cast<HANDLE>(handle), out, error);
}

bool winStatusOf(const std::string& path, FileStatus& out, int* error)
{
    // Backup semantics let a directory be opened too, and the reparse flag describes a link
    // instead of its target; statusOfHandle then reports either as not regular.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return false;
    }
    bool ok = statusOfHandle(h, out, error);
    CloseHandle(h);
    return ok;
}

bool winMayWrite(const std::string& path, int* error)
{
    // Only the read-only attribute is looked at. A missing file passes, and an access list that
    // forbids writing shows up when the write is tried.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        *error = kSystemErrorBase + ERROR_ACCESS_DENIED;
        return false;
    }
    return true;
}

Handle winCreateNew(const std::string& path, int* error)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return kNoHandle;
    }
    // Listed only after CREATE_NEW has succeeded: a file that was already there under this name
    // must not be among those deleted on a signal.
    inflight::add(path.c_str());
    return reinterpret_cast<Handle>(h);
}

Handle winCreateTemp(const std::string& path, std::string& tempPath, int* error)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".kelvra-%lu-%u", GetCurrentProcessId(),
                      static_cast<unsigned>(GetTickCount() + attempt * 7919u));
        // A name and its suffix stay within the 255 a component may hold.
        std::string name = besideName(path, suffix, 255);
        if (inflight::add(name.c_str()) < 0) {
            *error = EMFILE;  // every slot of the registry is in use
            return kNoHandle;
        }
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            tempPath = name;
            return reinterpret_cast<Handle>(h);
        }
        DWORD e = GetLastError();
        inflight::drop(name.c_str());
        if (e != ERROR_FILE_EXISTS) {
            *error = kSystemErrorBase + static_cast<int>(e);
            return kNoHandle;
        }
    }
    *error = lastError();
    return kNoHandle;
}

// WriteFile takes a 32-bit count, so the data goes out in pieces of at most 1 GiB: 2.5 GiB takes
// three calls or more. A short write moves on by what was written, and a size of zero succeeds
// without a call.
bool winWrite(Handle handle, const char* data, std::size_t size, int* error)
{
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr)) {
            *error = lastError();
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool winFlush(Handle handle, int* error)
{
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(handle))) return true;
    *error = lastError();
    return false;
}

// Owners and access lists are the system's own business on Windows: the
// new file gets those its directory gives; nothing to copy here.
bool winCopyOwner(const FileStatus&, Handle, int*)
{
    return true;
}

bool winCopyPermissions(const FileStatus&, Handle, int*)
{
    // A read-only original is refused before: nothing to set.
    return true;
}

bool winCopyAttributes(Handle, Handle, std::string*, int*)
{
    return true;
}

bool winClose(Handle handle, int* error)
{
    if (CloseHandle(reinterpret_cast<HANDLE>(handle))) return true;
    *error = lastError();
    return false;
}

bool winRename(const std::string& from, const std::string& to, int* error)
{
    // Looked at again here because the attribute may have been set since winMayWrite was asked.
    DWORD attributes = GetFileAttributesA(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        *error = kSystemErrorBase + ERROR_ACCESS_DENIED;
        return false;
    }
    // Write-through makes the call return only once the move has reached the disk.
    // MOVEFILE_COPY_ALLOWED is left out, so a move to another volume fails and does not turn into
    // a copy.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    *error = lastError();
    return false;
}

// Deletes first and drops the name second: a signal between them finds the name still listed,
// while the other order could leave the file behind. A failed deletion is not reported.
void winRemove(const std::string& path)
{
    DeleteFileA(path.c_str());
    inflight::drop(path.c_str());
}

// For a file that is to stay, or a temporary name already renamed away: without this, a later
// signal would delete whatever bears the name.
void winForget(const std::string& path)
{
    inflight::drop(path.c_str());
}

void winTestStop()
{
    // A process cannot stop itself for a test here: the hook does nothing.
}

void deleteName(const char* name)
{
    DeleteFileA(name);
}

// Clears the temporary files, then puts the default action back and raises the signal again, so
// the process still ends by it and does not carry on after the handler.
extern "C" void onEndingSignal(int signal)
{
    inflight::removeAll(deleteName);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Reads the system handle and not stdin, so the C runtime's text mode cannot change line ends or
// stop at a Ctrl-Z byte.
bool winReadStdin(std::string& out, int* error)
{
    return readHandle(GetStdHandle(STD_INPUT_HANDLE), out, error);
}

// Bypasses the runtime's buffers. Text printed through stdout has to be flushed before this call
// to keep its place.
bool winWriteStdout(const char* data, std::size_t size, int* error)
{
    return winWrite(reinterpret_cast<Handle>(GetStdHandle(STD_OUTPUT_HANDLE)), data, size, error);
}

// The name is not put on the inflight list: the system closes the handle when the process ends, by
// a signal too, and the file goes with it.
Handle winCreateScratch(int* error)
{
    char dir[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n > MAX_PATH) {
        *error = lastError();
        return kNoHandle;
    }
    char name[MAX_PATH + 1];
    // With 0 as the number the system picks a free name and creates the file, which is why the
    // open below uses CREATE_ALWAYS and not CREATE_NEW.
    if (GetTempFileNameA(dir, "klv", 0, name) == 0) {
        *error = lastError();
        return kNoHandle;
    }
    // The name was made as an empty file; it goes when the handle closes.
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = lastError();
        // Delete-on-close never took effect without a handle, so the empty file is removed by
        // hand, after the error has been saved.
        DeleteFileA(name);
        return kNoHandle;
    }
    return reinterpret_cast<Handle>(h);
}

bool winRewind(Handle handle, int* error)
{
    LARGE_INTEGER zero{};
    if (SetFilePointerEx(reinterpret_cast<HANDLE>(handle), zero, nullptr, FILE_BEGIN)) return true;
    *error = lastError();
    return false;
}

// Gives the number of bytes read, 0 at the end and -1 on an error. The cap of 1 GiB keeps the
// count within a long, which has 32 bits on Windows.
long winRead(Handle handle, char* buffer, std::size_t size, int* error)
{
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle), buffer, chunk, &got, nullptr)) {
        *error = lastError();
        return -1;
    }
    return static_cast<long>(got);
}

// A pipe whose writer has gone is the end of the input.
long winReadStdinSome(char* buffer, std::size_t size, int* error)
{
    // One read without a loop, unlike winReadStdin: a pipe hands over what it holds now, and the
    // call waits only while it is empty.
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, chunk, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        *error = lastError();
        return -1;
    }
    return static_cast<long>(got);
}

// A read of a file never waits, so a file always has its bytes (or its
// end) ready, as poll() says of one. Only a pipe tells what it holds; it
// is asked again until the time is up.
bool winStdinPending(int waitMs)
{
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (GetFileType(in) == FILE_TYPE_DISK) return true;
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(waitMs > 0 ? waitMs : 0);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available > 0) return true;
        if (GetTickCount64() >= until) return false;
        Sleep(1);
    }
}

}  // namespace

void removeTempFilesOnSignals()
{
    // Ctrl-C and Ctrl-Break arrive as SIGINT; there is no SIGPIPE.
    for (int signal : {SIGINT, SIGTERM}) {
        // std::signal returns the earlier setting. If the process was started with the signal
        // ignored, that is put back, so it goes on being ignored.
        if (std::signal(signal, onEndingSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
}

const Ops& platformOps()
{
    // Filled by position, so the order must follow the members of Ops. Several functions share a
    // signature, winFlush and winClose for one, and swapping them would compile without a word.
    static const Ops table = {winReadAll,     winFinalTarget,     winOpenSource,     winStatus,
                              winStatusOf,    winMayWrite,        winCreateTemp,     winCreateNew,
                              winWrite,       winFlush,           winCopyOwner,      winCopyPermissions,
                              winCopyAttributes, winClose,        winRename,         winRemove,
                              winForget,      winReadStdin,       winWriteStdout,    winCreateScratch,
                              winRewind,      winRead,            winTestStop,       winReadStdinSome,
                              winStdinPending};
    return table;
}

std::string errorText(int error)
{
    if (error == sys::kNotRegularFile || error == sys::kEndlessFile) return sys::errorText(error);
    if (error < kSystemErrorBase) return std::strerror(error);
    char buffer[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error - kSystemErrorBase), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == '.')) --n;
    return n == 0 ? "error " + std::to_string(error - kSystemErrorBase) : std::string(buffer, n);
}

}  // namespace kelvra::fileio
