// sys_posix.cpp - the system-call table for Linux, macOS and other POSIX
// systems. Every call here is a direct, checked use of the system's own
// interface; nothing is buffered at this level.
#include "text/sys.h"

#include <dirent.h>
#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <signal.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

// Fills the Ops table with POSIX calls, where a Handle is simply a file descriptor. Two tables
// exist: kPosixOps with the plain calls, and a copy whose openRead accepts regular files only. The
// calls that take an error pointer store an errno value (or kNotRegularFile) there and signal
// failure by their result; errorText later turns that number into words. openStandardStreams has
// to run before other opens, because it relies on the system handing out the lowest free
// descriptor.
extern char** environ;

namespace kelvra::sys {

namespace {

long posixWriteOut(const char* data, std::size_t size, int* error)
{
    for (;;) {
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        // May be less than size, as a pipe can take part of the data; the caller has to send the
        // rest.
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        *error = errno;
        return -1;
    }
}

Handle posixOpenRead(const char* path, int* error)
{
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return kNoHandle;
    }
    struct stat st {};
    // open with O_RDONLY succeeds on a directory, so the refusal has to happen here. Since st
    // starts zeroed, a failed fstat does not look like a directory and errno is reported.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return kNoHandle;
    }
    return fd;
}

// Opened without blocking (a FIFO with no writer, a device that waits) and
// checked. Only a regular file is kept, and a regular file ignores the flag,
// so the descriptor stays as it was opened: posixReadRegular tells the one
// kind of regular file that would wait all the same.
Handle posixOpenRegular(const char* path, int* error)
{
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return kNoHandle;
    }
    struct stat st {};
    int e = 0;
    if (::fstat(fd, &st) != 0) {
        e = errno;
    } else if (!S_ISREG(st.st_mode)) {
        e = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    } else if (st.st_size == 0 && isEndlessFile(fd)) {
        e = kEndlessFile;
    }
    if (e != 0) {
        *error = e;
        ::close(fd);
        return kNoHandle;
    }
    return fd;
}

// The same, made blocking again: the classic listing reads its includes
// with posixRead, which waits as a blocking read does.
Handle posixOpenInclude(const char* path, int* error)
{
    const Handle handle = posixOpenRegular(path, error);
    if (handle == kNoHandle) return handle;
    const int fd = static_cast<int>(handle);
    int flags = 0;
    if ((flags = ::fcntl(fd, F_GETFL)) < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = errno;
        ::close(fd);
        return kNoHandle;
    }
    return handle;
}

bool posixCanOpenRead(const char* path)
{
    struct stat st {};
    // Rules out directories only: a FIFO or a device passes, as it does in posixOpenRead.
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode) && ::access(path, R_OK) == 0;
}

long posixRead(Handle handle, char* buffer, std::size_t size, int* error)
{
    for (;;) {
        ssize_t n = ::read(static_cast<int>(handle), buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        *error = errno;
        return -1;
    }
}

// A read of a descriptor posixOpenRegular gave: a regular file that says it
// would block is one of the system's that never ends (a log of the kernel's).
long posixReadRegular(Handle handle, char* buffer, std::size_t size, int* error)
{
    const long n = posixRead(handle, buffer, size, error);
    if (n < 0 && (*error == EAGAIN || *error == EWOULDBLOCK)) *error = kEndlessFile;
    return n;
}

bool posixClose(Handle handle, int* error)
{
    // An interrupted close counts as done. On Linux the descriptor is already released by then,
    // and a second close could hit a file opened meanwhile under the same number.
    if (::close(static_cast<int>(handle)) == 0 || errno == EINTR) return true;
    *error = errno;
    return false;
}

FileId posixIdentify(Handle handle)
{
    struct stat st {};
    if (::fstat(static_cast<int>(handle), &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true, S_ISREG(st.st_mode)};
}

bool posixListDirectory(const char* path, Visitor visit, void* context)
{
    DIR* dir = ::opendir(*path != '\0' ? path : ".");
    if (dir == nullptr) return false;
    // The names include "." and "..". Each name is valid only until the next readdir, so a visitor
    // that keeps one must copy it.
    while (const dirent* entry = ::readdir(dir)) {
        if (visit(entry->d_name, context)) break;
    }
    ::closedir(dir);
    return true;
}

void posixForEachEnvironment(Visitor visit, void* context)
{
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (visit(*entry, context)) return;
    }
}

std::size_t posixProgramPath(char* buffer, std::size_t size)
{
#if defined(__APPLE__)
    char raw[4096];
    std::uint32_t rawSize = sizeof raw;
    if (_NSGetExecutablePath(raw, &rawSize) != 0) return 0;
    char resolved[PATH_MAX];
    // The reported path may run through symbolic links; realpath resolves them, and the raw path
    // serves when that fails.
    const char* path = ::realpath(raw, resolved) != nullptr ? resolved : raw;
    std::size_t n = std::strlen(path);
    // The caller gets a length, not a terminated string: no null byte is written after the path.
    if (n >= size) return 0;
    std::memcpy(buffer, path, n);
    return n;
#else
    ssize_t n = ::readlink("/proc/self/exe", buffer, size);
    // readlink cuts a long path silently, so a completely filled buffer is treated as a failure:
    // with size 100, a result of 100 returns 0.
    if (n <= 0 || static_cast<std::size_t>(n) >= size) return 0;
    return static_cast<std::size_t>(n);
#endif
}

void posixWriteError(const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(STDERR_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        // Gives up quietly, as there is nowhere left to report to; stopping at 0 as well prevents
        // an endless loop.
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

FileId posixOutputIdentity()
{
    struct stat st {};
    // A terminal or pipe gets an id that is not valid, which sameFile never matches.
    if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

const Ops kPosixOps = {
    posixWriteOut,      posixOpenRead,           posixCanOpenRead, posixRead,       posixClose,
    posixIdentify,      posixListDirectory,      posixForEachEnvironment, posixProgramPath,
    posixWriteError,    posixOutputIdentity,     posixOpenInclude,
};

Ops regularOnly()
{
    Ops ops = kPosixOps;
    ops.openRead = posixOpenRegular;
    ops.openInclude = posixOpenRegular;
    ops.read = posixReadRegular;
    return ops;
}

// Must stay below kPosixOps in this unit, since it is built by copying that table.
const Ops kPosixRegularOps = regularOnly();

}  // namespace

const Ops& platformOps()
{
    return kPosixOps;
}

bool isEndlessFile([[maybe_unused]] Handle handle)
{
#if defined(__linux__)
    // The file systems of the kernel's: processes, settings, debugging,
    // tracing, security.
    struct statfs fs {};
    if (::fstatfs(static_cast<int>(handle), &fs) != 0) return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == 0x9fa0 || type == 0x62656572 || type == 0x64626720 || type == 0x74726163 || type == 0x73636673;
#else
    return false;
#endif
}

const Ops& regularFileOps()
{
    return kPosixRegularOps;
}

namespace {
// strerror_r comes in two forms; each overload takes what its form returns.
[[maybe_unused]] std::string fromStrerror(int result, const char* buffer)
{
    return result == 0 ? std::string(buffer) : std::string("unknown error");
}
[[maybe_unused]] std::string fromStrerror(const char* result, const char*)
{
    return std::string(result);
}
}  // namespace

std::string errorText(int error)
{
    if (error == kNotRegularFile) return "not a regular file";
    if (error == kEndlessFile) return "a file of the system's that does not end";
    char buffer[256];
    buffer[0] = '\0';
    return fromStrerror(::strerror_r(error, buffer, sizeof buffer), buffer);
}

bool isBrokenPipe(int error)
{
    // A write gets as far as this error only when SIGPIPE is ignored or blocked; under the default
    // action set by initConsole the signal ends the process first.
    return error == EPIPE;
}

bool openStandardStreams()
{
    // Goes upward so that when fd is examined, the lower descriptors are already open.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Only EBADF means that the descriptor is closed; after any other outcome it is left
        // alone.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: fd itself, the ones below it being open.
        int opened;
        do {
            opened = ::open("/dev/null", O_RDWR);
        } while (opened < 0 && errno == EINTR);
        if (opened < 0) return false;
        // Covers the case where open returned another number: dup2 puts the null device on fd and
        // the spare descriptor is closed.
        if (opened != fd) {
            if (::dup2(opened, fd) < 0) return false;
            ::close(opened);
        }
    }
    return true;
}

void initConsole()
{
    // A closed pipe ends the program quietly, as it ends cat or tr, also when
    // the parent left SIGPIPE ignored.
    ::signal(SIGPIPE, SIG_DFL);
}

bool rawCommandTail(char*, std::size_t, std::size_t*)
{
    return false;
}

bool isSeparator(char c)
{
    return c == '/';
}

unsigned processorCount()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
#endif
    return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace kelvra::sys
