// directory_list_posix.cpp - a directory's entries on POSIX systems: on
// Linux the kernel's own listing call into one buffer, elsewhere readdir;
// a path's kind by stat or lstat.
#include "cli/directory_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace kelvra::cli {

namespace {

EntryKind kindOfMode(mode_t mode)
{
    if (S_ISLNK(mode)) return EntryKind::Link;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    if (S_ISREG(mode)) return EntryKind::File;
    return EntryKind::Other;
}

// The type the listing gave, else the entry's own status (not following
// a link); an entry whose status cannot be had is of no use to the walk.
EntryKind kindOf(int directoryFd, const char* name, unsigned char type)
{
    switch (type) {
    case DT_DIR: return EntryKind::Directory;
    case DT_REG: return EntryKind::File;
    case DT_LNK: return EntryKind::Link;
    case DT_UNKNOWN: {
        struct stat st {};
        if (::fstatat(directoryFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
        return kindOfMode(st.st_mode);
    }
    default: return EntryKind::Other;
    }
}

bool isDots(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

void add(int directoryFd, const char* name, unsigned char type, std::vector<DirectoryEntry>& entries)
{
    if (isDots(name)) return;
    entries.push_back({name, kindOf(directoryFd, name, type)});
}

}  // namespace

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries, std::string& error)
{
    entries.clear();
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
#if defined(__linux__)
    // Records of the kernel's listing, read as bytes: the buffer need not
    // be aligned for them.
    alignas(8) char buffer[32768];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ok = false;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            unsigned short length = 0;
            std::memcpy(&length, buffer + at + offsetof(struct dirent64, d_reclen), sizeof length);
            const auto type = static_cast<unsigned char>(buffer[at + offsetof(struct dirent64, d_type)]);
            add(fd, buffer + at + offsetof(struct dirent64, d_name), type, entries);
            if (length == 0) break;
            at += length;
        }
    }
    ::close(fd);
    return ok;
#else
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const struct dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                error = std::strerror(errno);
                ok = false;
            }
            break;
        }
        add(::dirfd(dir), entry->d_name, entry->d_type, entries);
    }
    ::closedir(dir);
    return ok;
#endif
}

PathKind kindOfPath(const std::string& path, bool followLinks)
{
    struct stat st {};
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Unknown;
    }
    if (S_ISLNK(st.st_mode)) return PathKind::Link;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    if (S_ISREG(st.st_mode)) return PathKind::File;
    return PathKind::Other;
}

}  // namespace kelvra::cli
