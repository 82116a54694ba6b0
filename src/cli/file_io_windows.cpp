// file_io_windows.cpp - the format mode's file calls on Windows.
//
// Files are opened in binary mode, so no byte is translated. The
// replacement is a rename with MoveFileEx, which replaces the target in one
// step; the read-only attribute stands for the permission bits.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "cli/file_io.h"

namespace kelvra::fileio {

namespace {

constexpr int kSystemErrorBase = 0x10000;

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
        out.append(chunk, n);
    }
}

bool winReadAll(const std::string& path, std::string& out, int* error)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = lastError();
        return false;
    }
    bool ok = readHandle(h, out, error);
    CloseHandle(h);
    return ok;
}

std::string winFinalTarget(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path;
    char buffer[MAX_PATH * 2];
    DWORD n = GetFinalPathNameByHandleA(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    CloseHandle(h);
    if (n == 0 || n >= sizeof buffer) return path;
    std::string target(buffer, n);
    if (target.rfind("\\\\?\\", 0) == 0) target.erase(0, 4);
    return target;
}

Handle winCreateTemp(const std::string& path, std::string& tempPath, int* error)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".kelvra-%lu-%u", GetCurrentProcessId(),
                      static_cast<unsigned>(GetTickCount() + attempt * 7919u));
        std::string name = path + suffix;
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            tempPath = name;
            return reinterpret_cast<Handle>(h);
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    *error = lastError();
    return kNoHandle;
}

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

bool winCopyPermissions(const std::string&, Handle, int*)
{
    // A read-only original cannot be replaced: the rename reports it.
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
    DWORD attributes = GetFileAttributesA(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        *error = kSystemErrorBase + ERROR_ACCESS_DENIED;
        return false;
    }
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    *error = lastError();
    return false;
}

void winRemove(const std::string& path)
{
    DeleteFileA(path.c_str());
}

bool winReadStdin(std::string& out, int* error)
{
    return readHandle(GetStdHandle(STD_INPUT_HANDLE), out, error);
}

bool winWriteStdout(const char* data, std::size_t size, int* error)
{
    return winWrite(reinterpret_cast<Handle>(GetStdHandle(STD_OUTPUT_HANDLE)), data, size, error);
}

Handle winCreateScratch(int* error)
{
    char dir[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n > MAX_PATH) {
        *error = lastError();
        return kNoHandle;
    }
    char name[MAX_PATH + 1];
    if (GetTempFileNameA(dir, "klv", 0, name) == 0) {
        *error = lastError();
        return kNoHandle;
    }
    // The name was made as an empty file; it goes when the handle closes.
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = lastError();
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
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, chunk, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        *error = lastError();
        return -1;
    }
    return static_cast<long>(got);
}

// Only a pipe tells what it holds.
bool winStdinPending()
{
    DWORD available = 0;
    return PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &available, nullptr) && available > 0;
}

}  // namespace

const Ops& platformOps()
{
    static const Ops table = {winReadAll,  winFinalTarget,     winCreateTemp, winWrite,
                              winFlush,    winCopyPermissions, winClose,      winRename,
                              winRemove,   winReadStdin,       winWriteStdout,
                              winCreateScratch, winRewind,     winRead,
                              winReadStdinSome, winStdinPending};
    return table;
}

std::string errorText(int error)
{
    if (error < kSystemErrorBase) return std::strerror(error);
    char buffer[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error - kSystemErrorBase), 0, buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == '.')) --n;
    return n == 0 ? "error " + std::to_string(error - kSystemErrorBase) : std::string(buffer, n);
}

}  // namespace kelvra::fileio
