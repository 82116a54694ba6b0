// file_io.cpp - reading and replacing a file, in their steps, over the
// platform's table; the registry of temporary files in flight.
#include "cli/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "text/sys.h"

namespace kelvra::fileio {

namespace inflight {

namespace {

// A slot is free, being filled or emptied by its owner, holding a name in
// flight, or taken by the signal handler (which then owns it to the end).
enum : int { kFree = 0, kBusy = 1, kHeld = 2, kTaken = 3 };

// One slot for each job a run may have, and a few more. A slot holds only
// a pointer to its name, which add copies to the heap: the table is small,
// all zero, and no page of it is touched before the first name comes, so a
// run that writes no file pays nothing for it.
constexpr int kSlots = 1040;

struct Slot {
    std::atomic<int> state;
    // The name's hash: a slot is compared with a name only when it matches,
    // so no thread reads a name another may be writing.
    std::atomic<std::uint64_t> hash;
    char* name;
};

std::uint64_t hashOf(const char* name)
{
    std::uint64_t h = 14695981039346656037ull;
    for (; *name != '\0'; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 1099511628211ull;
    return h;
}

// The program's one registry: the signal handler can reach nothing else.
// Zero-initialized, so it needs no code at start-up.
constinit Slot slots[kSlots] = {};

}  // namespace

int add(const char* name)
{
    std::size_t n = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy == nullptr) return -1;
    std::memcpy(copy, name, n + 1);
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
            slots[i].name = copy;
            slots[i].hash.store(hashOf(name), std::memory_order_relaxed);
            slots[i].state.store(kHeld, std::memory_order_release);
            return i;
        }
    }
    std::free(copy);
    return -1;
}

void drop(const char* name)
{
    const std::uint64_t hash = hashOf(name);
    for (Slot& slot : slots) {
        if (slot.hash.load(std::memory_order_relaxed) != hash) continue;
        int expected = kHeld;
        if (!slot.state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) continue;
        if (std::strcmp(slot.name, name) != 0) {
            slot.state.store(kHeld, std::memory_order_release);
            continue;
        }
        char* copy = slot.name;
        slot.name = nullptr;
        slot.hash.store(0, std::memory_order_relaxed);
        slot.state.store(kFree, std::memory_order_release);
        std::free(copy);
        return;
    }
}

void removeAll(void (*unlinkName)(const char* name))
{
    // A taken slot's name is never freed: the program is ending.
    for (Slot& slot : slots) {
        int expected = kHeld;
        if (slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) unlinkName(slot.name);
    }
}

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the signal handler needs lock-free hashes");

}  // namespace inflight

namespace {

bool failed(std::string& reason, const std::string& text, int error)
{
    reason = text + ": " + errorText(error);
    return false;
}

// Whether the name still holds the file as it was read.
bool unchanged(const FileStatus& now, const FileStatus& then)
{
    return now.regular && now.device == then.device && now.inode == then.inode && now.size == then.size &&
           now.modifiedNs == then.modifiedNs;
}

constexpr const char* kChanged = "changed during the run; the file is left as it is";

// Writes bytes to a new file and gives it the source's owner, group,
// permission bits and extended attributes (the owner first: a change of
// owner clears the set-user-ID bits), then puts it on the disk. The step
// that failed, to be followed by the file's name; null when none did.
const char* fillNewFile(const Ops& ops, const Source& source, Handle h, std::string_view bytes,
                        std::string& attribute, int* error)
{
    if (!ops.write(h, bytes.data(), bytes.size(), error)) return "cannot write";
    if (!ops.copyOwner(source.status, h, error)) return "cannot give the file's owner and group to";
    if (!ops.copyPermissions(source.status, h, error)) return "cannot set the permissions of";
    if (!ops.copyAttributes(source.handle, h, &attribute, error)) {
        attribute = "cannot copy the extended attribute " + attribute + " to";
        return attribute.c_str();
    }
    if (!ops.flush(h, error)) return "cannot flush";
    return nullptr;
}

}  // namespace

namespace {

// Opens name and reads its status; false with the error when it cannot be
// opened or what it is cannot be read.
bool openWithStatus(const Ops& ops, const std::string& name, Source& source, int* error)
{
    source.handle = ops.openSource(name, error);
    if (source.handle == kNoHandle) return false;
    if (ops.status(source.handle, source.status, error)) return true;
    closeSource(ops, source);
    return false;
}

// The reason for a file that cannot be opened as a regular file.
std::string openFailure(int error)
{
    // A link where the chain of links just ended: swapped in meanwhile.
    if (error == ELOOP) return kChanged;
    if (error == EFBIG) {
        return "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, the limit for one file; left unchanged";
    }
    return errorText(error);
}

}  // namespace

bool readSource(const Ops& ops, const std::string& path, Source& source, std::string& bytes,
                std::string& reason)
{
    source.path = path;
    source.target = path;
    int error = 0;
    // The name itself first: most names are no link, and then the open and
    // the status are all the calls it takes. A link (refused by the open,
    // or opened as itself) is followed to its end and that file opened.
    bool opened = openWithStatus(ops, path, source, &error);
    if (!opened || !source.status.regular) {
        const bool maybeLink = opened || error == ELOOP;
        closeSource(ops, source);
        if (!maybeLink) {
            reason = openFailure(error);
            return false;
        }
        if (!ops.finalTarget(path, source.target, &error)) return failed(reason, "cannot follow the link", error);
        if (!openWithStatus(ops, source.target, source, &error)) {
            reason = openFailure(error);
            return false;
        }
    }
    const FileStatus& st = source.status;
    if (!st.regular) {
        reason = errorText(st.directory ? EISDIR : sys::kNotRegularFile);
        return false;
    }
    if (static_cast<std::uint64_t>(st.size) > kMaxFileBytes) {
        reason = openFailure(EFBIG);
        return false;
    }
    if (st.size == 0 && sys::isEndlessFile(source.handle)) {
        reason = errorText(sys::kEndlessFile);
        return false;
    }
    // One read for the whole file: a read that returns less than it was
    // asked for has met the end, and one byte more than the size tells a
    // file that grew.
    const auto size = static_cast<std::size_t>(st.size);
    bytes.resize(size + 1);
    std::size_t got = 0;
    for (;;) {
        const std::size_t wanted = bytes.size() - got;
        long n = ops.read(source.handle, bytes.data() + got, wanted, &error);
        if (n < 0) {
            bytes.clear();
            reason = errorText(error);
            return false;
        }
        got += static_cast<std::size_t>(n);
        if (n == 0 || got > size) break;
        if (got == size && static_cast<std::size_t>(n) < wanted) break;  // a short read at the size: the end
    }
    bytes.resize(got);
    if (got != size) {
        reason = kChanged;
        return false;
    }
    return true;
}

void closeSource(const Ops& ops, Source& source)
{
    int ignored = 0;
    if (source.handle != kNoHandle) ops.close(source.handle, &ignored);  // only read: nothing to lose
    source.handle = kNoHandle;
}

bool writeBackup(const Ops& ops, const Source& source, const std::string& backupPath, std::string_view bytes,
                 std::string& reason)
{
    int error = 0;
    Handle h = ops.createNew(backupPath, &error);
    if (h == kNoHandle) {
        FileStatus there;
        int ignored = 0;
        if (ops.statusOf(backupPath, there, &ignored)) {
            reason = backupPath + " already exists; it is not overwritten";
            return false;
        }
        return failed(reason, "cannot create " + backupPath, error);
    }
    std::string attribute;
    const char* step = fillNewFile(ops, source, h, bytes, attribute, &error);
    int closeError = 0;
    if (!ops.close(h, &closeError) && step == nullptr) {
        step = "cannot close";
        error = closeError;
    }
    if (step != nullptr) {
        ops.remove(backupPath);
        return failed(reason, step + (" " + backupPath), error);
    }
    ops.forget(backupPath);
    return true;
}

bool mayReplace(const Ops& ops, const Source& source, std::string& reason)
{
    // A file its owner made read-only is not replaced behind their back: the
    // mode says so, whoever runs the program (root passes every access test).
    if ((source.status.mode & 0200) == 0) {
        reason = "the file is read-only; it is left as it is";
        return false;
    }
    int error = 0;
    if (!ops.mayWrite(source.target, &error)) return failed(reason, "the file cannot be written", error);
    return true;
}

bool replaceSource(const Ops& ops, Source& source, std::string_view bytes, std::string& reason,
                   std::string& note)
{
    const std::string& target = source.target;
    if (!mayReplace(ops, source, reason)) return false;
    int error = 0;
    std::string temp;
    Handle h = ops.createTemp(target, temp, &error);
    if (h == kNoHandle) return failed(reason, "cannot create a temporary file beside it", error);
    std::string attribute;
    const char* step = fillNewFile(ops, source, h, bytes, attribute, &error);
    int closeError = 0;
    bool closed = ops.close(h, &closeError);
    if (step == nullptr && !closed) {
        step = "cannot close";
        error = closeError;
    }
    // What was read is checked by its name from here on; Windows renames
    // nothing over a file still open.
    closeSource(ops, source);
    if (step == nullptr) {
        ops.testStop();
        FileStatus now;
        int ignored = 0;
        if (!ops.statusOf(target, now, &ignored) || !unchanged(now, source.status)) {
            ops.remove(temp);
            reason = kChanged;
            return false;
        }
        if (!ops.rename(temp, target, &error)) step = "cannot rename";
    }
    if (step != nullptr) {
        ops.remove(temp);
        return failed(reason, step + std::string(" the temporary file"), error);
    }
    ops.forget(temp);
    if (source.status.links > 1) {
        note = "the file had " + std::to_string(source.status.links) +
               " names (hard links); only this one holds the new text, the others keep the old";
    }
    return true;
}

std::string besideName(std::string_view path, std::string_view suffix, std::size_t limit)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t end = path.size();
    const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() : 1;
    if (end - start > room) {
        end = start + room;
        while (end > start + 1 && (static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) --end;
    }
    std::string name(path.substr(0, end));
    name += suffix;
    return name;
}

}  // namespace kelvra::fileio
