// file_io_posix.cpp - the format mode's file calls on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli/file_io.h"

namespace kelvra::fileio {

namespace {

bool readFd(int fd, std::string& out, int* error)
{
    out.clear();
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            *error = errno;
            return false;
        }
    }
}

bool posixReadAll(const std::string& path, std::string& out, int* error)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            *error = EISDIR;
            return false;
        }
        if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    }
    bool ok = readFd(fd, out, error);
    ::close(fd);
    return ok;
}

std::string posixFinalTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}

Handle posixCreateTemp(const std::string& path, std::string& tempPath, int* error)
{
    // A file its owner made read-only is not replaced behind its back.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
        *error = errno;
        return kNoHandle;
    }
    std::string pattern = path + ".kelvra-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *error = errno;
        return kNoHandle;
    }
    tempPath = pattern;
    return fd;
}

bool posixWrite(Handle handle, const char* data, std::size_t size, int* error)
{
    while (size > 0) {
        ssize_t n = ::write(static_cast<int>(handle), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool posixFlush(Handle handle, int* error)
{
    if (::fsync(static_cast<int>(handle)) == 0) return true;
    *error = errno;
    return false;
}

bool posixCopyPermissions(const std::string& from, Handle handle, int* error)
{
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0 || ::fchmod(static_cast<int>(handle), st.st_mode & 07777) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

bool posixClose(Handle handle, int* error)
{
    if (::close(static_cast<int>(handle)) == 0) return true;
    *error = errno;
    return false;
}

bool posixRename(const std::string& from, const std::string& to, int* error)
{
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    *error = errno;
    return false;
}

void posixRemove(const std::string& path)
{
    ::unlink(path.c_str());
}

bool posixReadStdin(std::string& out, int* error)
{
    return readFd(STDIN_FILENO, out, error);
}

bool posixWriteStdout(const char* data, std::size_t size, int* error)
{
    return posixWrite(STDOUT_FILENO, data, size, error);
}

Handle posixCreateScratch(int* error)
{
    const char* dir = std::getenv("TMPDIR");
    std::string base = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    do {
        fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = errno;
        return kNoHandle;
    }
#endif
    std::string pattern = base + "/kelvra-XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *error = errno;
        return kNoHandle;
    }
    ::unlink(pattern.c_str());
    return fd;
}

bool posixRewind(Handle handle, int* error)
{
    if (::lseek(static_cast<int>(handle), 0, SEEK_SET) == 0) return true;
    *error = errno;
    return false;
}

long posixRead(Handle handle, char* buffer, std::size_t size, int* error)
{
    for (;;) {
        ssize_t n = ::read(static_cast<int>(handle), buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

long posixReadStdinSome(char* buffer, std::size_t size, int* error)
{
    return posixRead(STDIN_FILENO, buffer, size, error);
}

bool posixStdinPending()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

const Ops& platformOps()
{
    static const Ops table = {posixReadAll,  posixFinalTarget,     posixCreateTemp, posixWrite,
                              posixFlush,    posixCopyPermissions, posixClose,      posixRename,
                              posixRemove,   posixReadStdin,       posixWriteStdout,
                              posixCreateScratch, posixRewind,     posixRead,
                              posixReadStdinSome, posixStdinPending};
    return table;
}

std::string errorText(int error)
{
    return std::strerror(error);
}

}  // namespace kelvra::fileio
