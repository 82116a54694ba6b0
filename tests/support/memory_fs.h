// memory_fs.h - a small file system held in memory, for runs that must not
// touch the host's disk.
//
// Paths are read the POSIX way: "/" separates components, an absolute path
// starts at the root, a relative one at the current directory, "." stays,
// ".." goes up (not above the root), and every component but the last must
// be a directory. Names are case-sensitive, as on the disks the program
// meets most. MemoryFs is plain data with plain lookups, so the reference
// model can read it directly; MemoryFsOps routes the program's system-call
// table to it, which confines every file access of the program, absolute
// names included, to this tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/sys.h"

namespace kelvra::test {

class MemoryFs {
public:
    struct Node {
        bool directory = true;
        std::uint64_t id = 0;  // unique per node, like an inode number
        std::string bytes;
        std::map<std::string, std::unique_ptr<Node>> children;
    };

    // cwd is an absolute path ("/proj"); it is made as a directory.
    explicit MemoryFs(std::string_view cwd = "/proj");

    // Adds or replaces a file (directories on the way are made). A relative
    // path starts at the current directory.
    void writeFile(std::string_view path, std::string_view bytes);
    void makeDirectory(std::string_view path);
    void remove(std::string_view path);

    // The node a path names, or nullptr.
    [[nodiscard]] const Node* find(std::string_view path) const;
    // The file a path names (not a directory), or nullptr.
    [[nodiscard]] const Node* file(std::string_view path) const;
    // The names in the directory a path names ("" is the current one), in
    // byte order; false when the path names no directory.
    bool list(std::string_view path, std::vector<std::string>& names) const;

private:
    Node* walk(std::string_view path, bool create, bool lastIsDirectory);

    Node root_;
    std::vector<std::string> cwd_;
    std::uint64_t nextId_ = 1;
};

// A system-call table, on top of `base`, whose openRead, canOpenRead, read,
// close, identify and listDirectory go to a MemoryFs for the lifetime of
// this object; hand table() to the run. Counts the handles open now. With
// maxRead set, each read hands out at most that many bytes. One at a time.
class MemoryFsOps {
public:
    MemoryFsOps(const MemoryFs& fs, const sys::Ops& base, std::size_t maxRead = 0);
    ~MemoryFsOps();
    MemoryFsOps(const MemoryFsOps&) = delete;
    MemoryFsOps& operator=(const MemoryFsOps&) = delete;

    [[nodiscard]] const sys::Ops& table() const { return ops_; }
    [[nodiscard]] static int openHandles();

private:
    sys::Ops ops_;
};

}  // namespace kelvra::test
