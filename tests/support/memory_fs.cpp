// memory_fs.cpp - the in-memory tree and the system calls over it.
#include "support/memory_fs.h"

#include <cerrno>
#include <cstring>

namespace kelvra::test {

namespace {

// Empty pieces are kept: "/a//b" gives "", "a", "", "b", and "" gives one empty piece. walk()
// skips them, so leading, doubled and trailing slashes need no care here.
std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> out;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        out.emplace_back(path.substr(begin, end - begin));
        if (end == path.size()) return out;
        begin = end + 1;
    }
}

}  // namespace

MemoryFs::MemoryFs(std::string_view cwd)
{
    root_.id = nextId_++;
    // Must come before cwd_ is filled: walk() starts a relative path by looking up each part of
    // cwd_ as an existing child.
    makeDirectory(cwd);
    for (std::string& part : components(cwd)) {
        if (!part.empty() && part != ".") cwd_.push_back(std::move(part));
    }
}

// The stack holds the nodes from the root down to the current one, so ".." is a pop and nodes need
// no parent pointer. Gives nullptr for a missing component when create is false, and for a path
// that goes on behind a file.
MemoryFs::Node* MemoryFs::walk(std::string_view path, bool create, bool lastIsDirectory)
{
    std::vector<Node*> stack{&root_};
    if (path.empty() || path[0] != '/') {
        for (const std::string& part : cwd_) stack.push_back(stack.back()->children[part].get());
    }
    std::vector<std::string> parts = components(path);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        Node* here = stack.back();
        // Tested before empty and "." parts are skipped, so "a.txt/" fails when a.txt is a file.
        if (!here->directory) return nullptr;
        bool last = i + 1 == parts.size();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        auto it = here->children.find(part);
        if (it == here->children.end()) {
            if (!create) return nullptr;
            auto node = std::make_unique<Node>();
            // Only a new node gets its kind here; an existing one keeps its own. With "a/" the
            // last part is the empty one, so a new "a" becomes a directory even when a file was
            // asked for.
            node->directory = !last || lastIsDirectory;
            node->id = nextId_++;
            it = here->children.emplace(part, std::move(node)).first;
        }
        stack.push_back(it->second.get());
    }
    return stack.back();
}

void MemoryFs::writeFile(std::string_view path, std::string_view bytes)
{
    Node* node = walk(path, true, false);
    if (node == nullptr || node->directory) return;
    // An existing file keeps its node and id; only its bytes change.
    node->bytes.assign(bytes);
}

void MemoryFs::makeDirectory(std::string_view path)
{
    walk(path, true, true);
}

void MemoryFs::remove(std::string_view path)
{
    std::size_t cut = path.rfind('/');
    // The slash stays with the parent: "/a" gives "/", whereas an empty parent means the current
    // directory.
    std::string_view parent = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);
    std::string name(cut == std::string_view::npos ? path : path.substr(cut + 1));
    Node* dir = walk(parent, false, true);
    // The children are owned by their node, so a directory goes with all below it.
    if (dir != nullptr && dir->directory) dir->children.erase(name);
}

const MemoryFs::Node* MemoryFs::find(std::string_view path) const
{
    // walk() is non-const because it can create; with create false it adds no node.
    return const_cast<MemoryFs*>(this)->walk(path, false, false);
}

const MemoryFs::Node* MemoryFs::file(std::string_view path) const
{
    const Node* node = find(path);
    return node != nullptr && !node->directory ? node : nullptr;
}

bool MemoryFs::list(std::string_view path, std::vector<std::string>& names) const
{
    names.clear();
    const Node* node = find(path);
    if (node == nullptr || !node->directory) return false;
    for (const auto& [name, child] : node->children) names.push_back(name);
    return true;
}

// The system calls. One table is active at a time, so its state is global.
namespace {

struct OpenFile {
    // Not owned: the node must stay in the tree while the handle is open.
    const MemoryFs::Node* node = nullptr;
    std::size_t offset = 0;
};

const MemoryFs* activeFs = nullptr;
// 0 means no limit.
std::size_t readLimit = 0;
std::vector<OpenFile> openFiles;  // a handle is an index; node nullptr marks a free one
int handlesOpen = 0;

sys::Handle memOpenRead(const char* path, int* error)
{
    const MemoryFs::Node* node = activeFs->file(path);
    if (node == nullptr) {
        *error = activeFs->find(path) != nullptr ? EISDIR : ENOENT;
        return sys::kNoHandle;
    }
    // The lowest free slot is taken, so the number of a closed handle is given out again.
    std::size_t h = 0;
    while (h < openFiles.size() && openFiles[h].node != nullptr) ++h;
    if (h == openFiles.size()) openFiles.emplace_back();
    openFiles[h] = OpenFile{node, 0};
    ++handlesOpen;
    return static_cast<sys::Handle>(h);
}

bool memCanOpenRead(const char* path)
{
    return activeFs->file(path) != nullptr;
}

// The pointer holds only until the next open, which may grow the vector.
OpenFile* openFile(sys::Handle handle)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= openFiles.size()) return nullptr;
    OpenFile& f = openFiles[static_cast<std::size_t>(handle)];
    return f.node != nullptr ? &f : nullptr;
}

long memRead(sys::Handle handle, char* buffer, std::size_t size, int* error)
{
    OpenFile* f = openFile(handle);
    if (f == nullptr) {
        *error = 9;  // a bad handle
        return -1;
    }
    // Relies on offset not passing the size, so an open file must not be rewritten shorter. With
    // 10 bytes and a limit of 4, large reads give 4, 4, 2 and then 0 for the end.
    std::size_t n = f->node->bytes.size() - f->offset;
    if (n > size) n = size;
    if (readLimit != 0 && n > readLimit) n = readLimit;
    if (n != 0) std::memcpy(buffer, f->node->bytes.data() + f->offset, n);
    f->offset += n;
    return static_cast<long>(n);
}

bool memClose(sys::Handle handle, int* error)
{
    OpenFile* f = openFile(handle);
    if (f == nullptr) {
        *error = 9;
        return false;
    }
    // Frees the slot, so a second close of the handle fails above and is not counted twice.
    f->node = nullptr;
    --handlesOpen;
    return true;
}

sys::FileId memIdentify(sys::Handle handle)
{
    OpenFile* f = openFile(handle);
    if (f == nullptr) return {};
    // The id belongs to the node, so handles opened through different spellings of a path compare
    // as the same file.
    return {1, f->node->id, true};
}

bool memListDirectory(const char* path, sys::Visitor visit, void* context)
{
    std::vector<std::string> names;
    if (!activeFs->list(path, names)) return false;
    for (const std::string& name : names) {
        // A visitor that returns true ends the listing early, which still counts as success.
        if (visit(name, context)) break;
    }
    return true;
}

}  // namespace

MemoryFsOps::MemoryFsOps(const MemoryFs& fs, const sys::Ops& base, std::size_t maxRead)
    : ops_(base)
{
    activeFs = &fs;
    readLimit = maxRead;
    openFiles.clear();
    handlesOpen = 0;
    // Calls not replaced here stay those of base. openInclude shares memOpenRead, so included
    // files come from the tree too.
    ops_.openRead = memOpenRead;
    ops_.openInclude = memOpenRead;
    ops_.canOpenRead = memCanOpenRead;
    ops_.read = memRead;
    ops_.close = memClose;
    ops_.identify = memIdentify;
    ops_.listDirectory = memListDirectory;
}

MemoryFsOps::~MemoryFsOps()
{
    // handlesOpen is left alone, so openHandles() still tells of unclosed handles afterwards; the
    // next constructor resets it.
    activeFs = nullptr;
    openFiles.clear();
}

int MemoryFsOps::openHandles()
{
    return handlesOpen;
}

}  // namespace kelvra::test
