// sys_windows.cpp - the system-call table for Windows.
//
// Standard output is written with WriteFile, so no byte is ever translated.
// The command tail is the raw command line after the program name, as the
// traditional rules expect it. A closed pipe is reported as EPIPE so that
// it ends the program quietly, as on other systems.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "text/sys.h"

namespace kelvra::sys {

namespace {

// Errors of writes are told apart from the C library's numbers (EPIPE among
// them) by this offset; errorText takes it off again.
constexpr int kSystemErrorBase = 0x10000;

int lastWriteError()
{
    DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_NO_DATA || e == ERROR_PIPE_NOT_CONNECTED) return EPIPE;
    return kSystemErrorBase + static_cast<int>(e);
}

long winWriteOut(const char* data, std::size_t size, int* error)
{
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), data, chunk, &written, nullptr)) {
        *error = lastWriteError();
        return -1;
    }
    return static_cast<long>(written);
}

Handle winOpenRead(const char* path, int* error)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *error = EISDIR;
        return kNoHandle;
    }
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = kSystemErrorBase + static_cast<int>(GetLastError());
        return kNoHandle;
    }
    return reinterpret_cast<Handle>(h);
}

// Only a file on a disk: a pipe or a device (CON, NUL, COM1) is refused
// before anything is read from it.
Handle winOpenRegular(const char* path, int* error)
{
    Handle h = winOpenRead(path, error);
    if (h == kNoHandle) return h;
    if (GetFileType(reinterpret_cast<HANDLE>(h)) != FILE_TYPE_DISK) {
        CloseHandle(reinterpret_cast<HANDLE>(h));
        *error = kNotRegularFile;
        return kNoHandle;
    }
    return h;
}

bool winCanOpenRead(const char* path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

long winRead(Handle handle, char* buffer, std::size_t size, int* error)
{
    DWORD got = 0;
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(reinterpret_cast<HANDLE>(handle), buffer, chunk, &got, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the writer closed a pipe: the end
        *error = static_cast<int>(GetLastError());
        return -1;
    }
    return static_cast<long>(got);
}

bool winClose(Handle handle, int* error)
{
    if (CloseHandle(reinterpret_cast<HANDLE>(handle))) return true;
    *error = static_cast<int>(GetLastError());
    return false;
}

FileId winIdentify(Handle handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &info)) return {};
    std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    bool regular = GetFileType(reinterpret_cast<HANDLE>(handle)) == FILE_TYPE_DISK;
    return {info.dwVolumeSerialNumber, index, true, regular};
}

bool winListDirectory(const char* path, Visitor visit, void* context)
{
    char pattern[MAX_PATH + 2];
    std::size_t n = std::strlen(path);
    if (n + 2 > sizeof pattern) return false;
    std::memcpy(pattern, path, n);
    pattern[n] = '*';
    pattern[n + 1] = '\0';
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern, &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        if (visit(data.cFileName, context)) break;
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

void winForEachEnvironment(Visitor visit, void* context)
{
    char* block = GetEnvironmentStringsA();
    if (block == nullptr) return;
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        if (visit(entry, context)) break;
    }
    FreeEnvironmentStringsA(block);
}

std::size_t winProgramPath(char* buffer, std::size_t size)
{
    DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    if (n == 0 || n >= size) return 0;
    return n;
}

void winWriteError(const char* data, std::size_t size)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), data, static_cast<DWORD>(size), &written, nullptr);
}

FileId winOutputIdentity()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetFileType(out) != FILE_TYPE_DISK) return {};
    return winIdentify(reinterpret_cast<Handle>(out));
}

const Ops kWindowsOps = {
    winWriteOut,      winOpenRead,           winCanOpenRead, winRead,       winClose,
    winIdentify,      winListDirectory,      winForEachEnvironment, winProgramPath, winWriteError,
    winOutputIdentity, winOpenRegular,
};

Ops regularOnly()
{
    Ops ops = kWindowsOps;
    ops.openRead = winOpenRegular;
    return ops;
}

const Ops kWindowsRegularOps = regularOnly();

}  // namespace

const Ops& platformOps()
{
    return kWindowsOps;
}

bool isEndlessFile(Handle)
{
    return false;
}

const Ops& regularFileOps()
{
    return kWindowsRegularOps;
}

std::string errorText(int error)
{
    if (error == kNotRegularFile) return "not a regular file";
    if (error == kEndlessFile) return "a file of the system's that does not end";
    if (error < kSystemErrorBase) {
        char buffer[256];
        if (strerror_s(buffer, sizeof buffer, error) != 0) return "unknown error";
        return buffer;
    }
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error - kSystemErrorBase), 0, text, sizeof text,
                             nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
    if (n == 0) return "unknown error";
    return std::string(text, n);
}

bool isBrokenPipe(int error)
{
    return error == EPIPE;
}

// A Windows program started without standard handles gets its C streams
// bound to nothing; no file it opens takes their place.
bool openStandardStreams()
{
    return true;
}

void initConsole()
{
    _setmode(_fileno(stdout), _O_BINARY);
}

bool rawCommandTail(char* buffer, std::size_t size, std::size_t* length)
{
    const char* line = GetCommandLineA();
    if (line == nullptr) return false;
    // The program name ends at the first blank, unless it is quoted.
    bool quoted = false;
    for (; *line != '\0'; ++line) {
        if (*line == '"') {
            quoted = !quoted;
        } else if (!quoted && (*line == ' ' || *line == '\t')) {
            break;
        }
    }
    std::size_t n = std::strlen(line);
    *length = n;
    if (n >= size) n = size - 1;
    std::memcpy(buffer, line, n);
    buffer[n] = '\0';
    return true;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

unsigned processorCount()
{
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace kelvra::sys
