// file_io_posix.cpp - the format mode's file calls on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cli/file_io.h"
#include "text/sys.h"

namespace kelvra::fileio {

namespace {

// One read of up to size bytes; 0 at the end, -1 with *error set.
long readSome(int fd, char* buffer, std::size_t size, int* error)
{
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A regular file waits only when it is one of the system's that
            // never ends (a log of the kernel's): refused.
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                *error = sys::kEndlessFile;
                return -1;
            }
            // A descriptor opened (or handed over) non-blocking: wait as a
            // blocking read would, without changing its flags.
            struct pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

// Reads to the end, but never more than kMaxFileBytes, whatever the size
// the file gave (a file of the system's may say 0 and have no end). With
// shortReadEnds (a regular file), a read that gives less than it was asked
// for has met the end.
bool readFd(int fd, std::string& out, int* error, bool shortReadEnds = false)
{
    out.clear();
    char chunk[65536];
    for (;;) {
        const long n = readSome(fd, chunk, sizeof chunk, error);
        if (n < 0) return false;
        if (n == 0) return true;
        // What was read is kept: a filter gives it back.
        out.append(chunk, static_cast<std::size_t>(n));
        if (out.size() > kMaxFileBytes) {
            *error = EFBIG;
            return false;
        }
        if (shortReadEnds && static_cast<std::size_t>(n) < sizeof chunk) return true;
    }
}

// Opens without blocking on a FIFO or waking a device, and refuses what is
// not a regular file or is a file of the kernel's. The descriptor stays
// non-blocking, which a regular file ignores; one that would wait all the
// same (a log of the kernel's) is refused at its first read. *size is the
// size the file gave.
int openRegular(const std::string& path, int flags, int* error, std::size_t* size)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat st {};
    int e = 0;
    if (::fstat(fd, &st) != 0) {
        e = errno;
    } else if (!S_ISREG(st.st_mode)) {
        e = S_ISDIR(st.st_mode) ? EISDIR : sys::kNotRegularFile;
    } else if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        e = EFBIG;
    } else if (st.st_size == 0 && sys::isEndlessFile(fd)) {
        e = sys::kEndlessFile;
    }
    if (e != 0) {
        ::close(fd);
        *error = e;
        return -1;
    }
    *size = static_cast<std::size_t>(st.st_size);
    return fd;
}

bool posixReadAll(const std::string& path, std::string& out, int* error)
{
    std::size_t size = 0;
    int fd = openRegular(path, 0, error, &size);
    if (fd < 0) return false;
    out.reserve(size);
    bool ok = readFd(fd, out, error, true);
    ::close(fd);
    return ok;
}

// The text of the link at path, however long.
bool readLink(const std::string& path, std::string& out, int* error)
{
    // readlink cuts a long text off without an error and adds no final 0. Only a result shorter
    // than the buffer is surely whole: a link of 256 bytes fills the first buffer, so it is read
    // again with 512.
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            out.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool posixFinalTarget(const std::string& path, std::string& target, int* error)
{
    // Link by link, each relative one taken from the directory of the name
    // that held it: no whole path is ever made, so none can be too long.
    target = path;
    // The bound of 40 links ends a cycle, such as a to b to a, with ELOOP.
    for (int step = 0; step < 40; ++step) {
        struct stat st {};
        // A name that cannot be looked up ends the chain as well and counts as success, so a
        // target that does not exist yet is returned as it stands.
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string link;
        if (!readLink(target, link, error)) return false;
        if (!link.empty() && link[0] == '/') {
            target = link;
        } else {
            // The directory part keeps its slash: for d/a holding ../x, slash is 1, the part kept
            // is d/ and the target becomes d/../x. Any .. is left for the system to resolve. A
            // name without a slash is replaced by the link's text alone.
            std::size_t slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
    *error = ELOOP;
    return false;
}

// Only the open: readSource refuses what its status shows is no regular
// file, and the descriptor stays non-blocking, which changes nothing for a
// regular file (posixRead waits should a read ever say it would block).
Handle posixOpenSource(const std::string& path, int* error)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    *error = errno;
    return kNoHandle;
}

void fill(const struct stat& st, FileStatus& out)
{
    out.regular = S_ISREG(st.st_mode);
    out.directory = S_ISDIR(st.st_mode);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.size = static_cast<std::int64_t>(st.st_size);
#if defined(__APPLE__)
    const struct timespec& t = st.st_mtimespec;
#else
    const struct timespec& t = st.st_mtim;
#endif
    out.modifiedNs = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    out.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    out.owner = static_cast<std::uint32_t>(st.st_uid);
    out.group = static_cast<std::uint32_t>(st.st_gid);
    out.links = static_cast<std::uint64_t>(st.st_nlink);
}

bool posixStatus(Handle handle, FileStatus& out, int* error)
{
    struct stat st {};
    if (::fstat(static_cast<int>(handle), &st) != 0) {
        *error = errno;
        return false;
    }
    fill(st, out);
    return true;
}

bool posixStatusOf(const std::string& path, FileStatus& out, int* error)
{
    struct stat st {};
    // With lstat, a link put in the file's place shows up as itself, not regular and with an inode
    // of its own, instead of passing for the file it leads to.
    if (::lstat(path.c_str(), &st) != 0) {
        *error = errno;
        return false;
    }
    fill(st, out);
    return true;
}

bool posixMayWrite(const std::string& path, int* error)
{
    // AT_EACCESS asks for the effective user and group, the ones an open would be judged by; plain
    // access would use the real ones.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
    *error = errno;
    return false;
}

// Six letters for a temporary name, from a generator of the thread's own.
void randomSuffix(char* out)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::uint64_t state = 0;
    // 0 means not yet seeded. The seed's lowest bit is forced to 1 because the shifts below would
    // turn 0 into 0 forever; from any other value they never reach 0.
    if (state == 0) {
        state = std::random_device{}() | (static_cast<std::uint64_t>(std::random_device{}()) << 32) | 1u;
    }
    for (int i = 0; i < 6; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // sizeof counts the final 0 of the string, so 1 is taken off to leave the 62 letters and
        // digits.
        out[i] = letters[state % (sizeof letters - 1)];
    }
}

// A name too long for its directory is cut to the longest it allows, once.
Handle posixCreateTemp(const std::string& path, std::string& tempPath, int* error)
{
    constexpr std::string_view suffix = ".kelvra-XXXXXX";
    std::string name = besideName(path, suffix, std::numeric_limits<std::size_t>::max());
    bool cut = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        randomSuffix(name.data() + name.size() - 6);
        // In flight before it exists, so no signal finds it unlisted.
        if (inflight::add(name.c_str()) < 0) {
            *error = EMFILE;  // every slot of the registry is in use
            return kNoHandle;
        }
        int fd;
        do {
            fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            tempPath = name;
            return fd;
        }
        *error = errno;
        inflight::drop(name.c_str());
        if (*error == ENAMETOOLONG && !cut) {
            cut = true;
            const std::size_t slash = path.rfind('/');
            const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            const long most = ::pathconf(directory.c_str(), _PC_NAME_MAX);
            if (most > 0) {
                std::string shorter = besideName(path, suffix, static_cast<std::size_t>(most));
                if (shorter.size() < name.size()) {
                    name = std::move(shorter);
                    continue;
                }
            }
        }
        if (*error != EEXIST) return kNoHandle;
    }
    return kNoHandle;
}

Handle posixCreateNew(const std::string& path, int* error)
{
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return kNoHandle;
    }
    // Listed only once it is surely this run's own file.
    inflight::add(path.c_str());
    return fd;
}

bool posixWrite(Handle handle, const char* data, std::size_t size, int* error)
{
    // write may take less than it was given: if 4 of 10 bytes go out, the next call starts at the
    // fifth with 6 left. A size of 0 succeeds without any call.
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

bool posixCopyOwner(const FileStatus& from, Handle handle, int* error)
{
    struct stat st {};
    if (::fstat(static_cast<int>(handle), &st) != 0) {
        *error = errno;
        return false;
    }
    // Asks for a change only where the ids differ. A change of owner can clear the set-ID bits, so
    // the permission bits have to be copied after this step.
    if (st.st_uid == from.owner && st.st_gid == from.group) return true;
    if (::fchown(static_cast<int>(handle), from.owner, from.group) == 0) return true;
    *error = errno;
    return false;
}

bool posixCopyPermissions(const FileStatus& from, Handle handle, int* error)
{
    // fchmod sets the bits exactly, while the mode given to open is narrowed by the umask.
    if (::fchmod(static_cast<int>(handle), from.mode & 07777) == 0) return true;
    *error = errno;
    return false;
}

#if defined(__linux__)
// The names of a file's extended attributes, each ended by a 0.
bool attributeNames(int fd, std::vector<char>& names, int* error)
{
    for (;;) {
        // The first call asks for the size, the second fetches the list. If the list grew in
        // between, the second fails with ERANGE and both are made again.
        ssize_t n = ::flistxattr(fd, nullptr, 0);
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            // A size of 0 would make the second call another question for the size, so an empty
            // list skips it.
            n = n == 0 ? 0 : ::flistxattr(fd, names.data(), names.size());
            if (n >= 0) {
                names.resize(static_cast<std::size_t>(n));
                return true;
            }
        }
        // A file system without extended attributes counts as a file that has none.
        if (errno == ENOTSUP) {
            names.clear();
            return true;
        }
        if (errno != ERANGE) {
            *error = errno;
            return false;
        }
    }
}

// The value of one attribute into value; its size, or -1 with errno set.
ssize_t readAttribute(int fd, const char* name, std::vector<char>& value)
{
    // Asks for the size and then reads, as for the names, but gives up with ERANGE after four
    // rounds. Callers must go by the returned size: value may be longer if the attribute shrank,
    // and is left untouched when the attribute is empty.
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size <= 0) return size;
        value.resize(static_cast<std::size_t>(size));
        size = ::fgetxattr(fd, name, value.data(), value.size());
        if (size >= 0 || errno != ERANGE) return size;  // ERANGE: it grew meanwhile
    }
    errno = ERANGE;
    return -1;
}
#endif

bool posixCopyAttributes(Handle from, Handle to, std::string* name, int* error)
{
#if defined(__linux__)
    const int src = static_cast<int>(from);
    const int dst = static_cast<int>(to);
    std::vector<char> names;
    std::vector<char> value;
    // What the new file got from its directory (a default access list) goes
    // first, where the system lets it: it is to hold the original's
    // attributes, no others.
    if (attributeNames(dst, names, error)) {
        for (const char* n = names.data(); n < names.data() + names.size(); n += std::strlen(n) + 1) {
            (void)::fremovexattr(dst, n);
        }
    }
    // Failing to list the new file's own attributes was let pass, but without the original's list
    // nothing can be copied, so this failure ends the copy.
    if (!attributeNames(src, names, error)) return false;
    // The names lie end to end, so each step skips one name and its 0: from user.a the next starts
    // 7 bytes on.
    for (const char* n = names.data(); n < names.data() + names.size(); n += std::strlen(n) + 1) {
        ssize_t size = readAttribute(src, n, value);
        if (size < 0 && errno == ENODATA) continue;  // gone since it was listed
        // Flags of 0 create the attribute or replace it, so one that could not be removed above is
        // overwritten here.
        if (size < 0 || ::fsetxattr(dst, n, value.data(), static_cast<std::size_t>(size), 0) != 0) {
            *name = n;
            *error = errno;
            return false;
        }
    }
#else
    // Extended attributes have other calls elsewhere; none are copied.
    (void)from;
    (void)to;
    (void)name;
    (void)error;
#endif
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
    // Dropped only after the unlink: a signal in between merely tries to unlink a missing name,
    // while the other order could leave the file behind.
    inflight::drop(path.c_str());
}

void posixForget(const std::string& path)
{
    // Without this a later signal would remove a file that is meant to stay, such as one made by
    // posixCreateNew.
    inflight::drop(path.c_str());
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
        // O_TMPFILE takes the directory, not a file name, and the file never gets a name that
        // would have to be cleaned up.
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
    // mkstemp writes the name it chose into pattern, which the unlink then uses. The open
    // descriptor keeps the file usable after its name is gone.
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
    return readSome(static_cast<int>(handle), buffer, size, error);
}

void posixTestStop()
{
    // The environment is looked at once, on the first call, and the answer is kept for the rest of
    // the run.
    static const bool enabled = [] {
        const char* v = std::getenv("KELVRA_TEST_STOP_BEFORE_REPLACE");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    // SIGSTOP cannot be caught or ignored; the process goes on from here when it gets SIGCONT.
    if (enabled) ::raise(SIGSTOP);
}

void unlinkName(const char* name)
{
    ::unlink(name);
}

// Runs in signal context, so it may use only calls allowed there: unlink, sigaction and raise are,
// and removeAll takes no lock and allocates nothing.
extern "C" void onEndingSignal(int signal)
{
    inflight::removeAll(unlinkName);
    // The default action is put back before the signal is raised again; otherwise the raise would
    // only lead to this handler once more. Ending by the signal lets the parent see the true
    // cause.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);  // delivered once the handler returns: the program ends by it
}

long posixReadStdinSome(char* buffer, std::size_t size, int* error)
{
    return posixRead(STDIN_FILENO, buffer, size, error);
}

bool posixStdinPending(int waitMs)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, waitMs);
    } while (n < 0 && errno == EINTR);
    // poll also returns above 0 for a hang-up or an error alone, so POLLIN is checked too. A
    // timeout gives 0, hence false.
    return n > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

void removeTempFilesOnSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) {
        struct sigaction old {};
        // The first call only reads the present action. A program started under nohup, for
        // instance, has SIGHUP ignored and keeps it so.
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = onEndingSignal;
        sigemptyset(&act.sa_mask);
        // All four are held back while the handler runs, so a second signal cannot break into the
        // removal.
        for (int other : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) sigaddset(&act.sa_mask, other);
        ::sigaction(signal, &act, nullptr);
    }
}

const Ops& platformOps()
{
    // The entries are matched to the fields of Ops by position alone, so the order must be that of
    // the struct. Neighbours such as remove and forget have the same type, and swapping them would
    // still compile.
    static const Ops table = {posixReadAll,     posixFinalTarget,     posixOpenSource,     posixStatus,
                              posixStatusOf,    posixMayWrite,        posixCreateTemp,     posixCreateNew,
                              posixWrite,       posixFlush,           posixCopyOwner,      posixCopyPermissions,
                              posixCopyAttributes, posixClose,        posixRename,         posixRemove,
                              posixForget,      posixReadStdin,       posixWriteStdout,    posixCreateScratch,
                              posixRewind,      posixRead,            posixTestStop,       posixReadStdinSome,
                              posixStdinPending};
    return table;
}

std::string errorText(int error)
{
    if (error == sys::kNotRegularFile || error == sys::kEndlessFile) return sys::errorText(error);
    return std::strerror(error);
}

}  // namespace kelvra::fileio
