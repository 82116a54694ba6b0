// file_io.cpp - reading and replacing a file, in their steps, over the
// platform's table; the registry of temporary files in flight.
#include "cli/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kelvra::fileio {

namespace inflight {

namespace {

// A slot is free, being filled or emptied by its owner, holding a name in
// flight, or taken by the signal handler (which then owns it to the end).
enum : int { kFree = 0, kBusy = 1, kHeld = 2, kTaken = 3 };

// One slot for each job a run may have, and a few more.
constexpr int kSlots = 1040;
constexpr std::size_t kNameSize = 4096;

struct Slot {
    std::atomic<int> state{kFree};
    // The name's hash: a slot is compared with a name only when it matches,
    // so no thread reads a name another may be writing.
    std::atomic<std::uint64_t> hash{0};
    char name[kNameSize];
};

std::uint64_t hashOf(const char* name)
{
    std::uint64_t h = 14695981039346656037ull;
    for (; *name != '\0'; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 1099511628211ull;
    return h;
}

// The program's one registry: the signal handler can reach nothing else.
Slot slots[kSlots];

}  // namespace

int add(const char* name)
{
    std::size_t n = std::strlen(name);
    if (n >= kNameSize) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire)) {
            std::memcpy(slots[i].name, name, n + 1);
            slots[i].hash.store(hashOf(name), std::memory_order_relaxed);
            slots[i].state.store(kHeld, std::memory_order_release);
            return i;
        }
    }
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
        slot.hash.store(0, std::memory_order_relaxed);
        slot.state.store(kFree, std::memory_order_release);
        return;
    }
}

void removeAll(void (*unlinkName)(const char* name))
{
    for (Slot& slot : slots) {
        int expected = kHeld;
        if (slot.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) unlinkName(slot.name);
    }
}

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");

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

bool readSource(const Ops& ops, const std::string& path, Source& source, std::string& bytes,
                std::string& reason)
{
    source.path = path;
    int error = 0;
    if (!ops.finalTarget(path, source.target, &error)) return failed(reason, "cannot follow the link", error);
    source.handle = ops.openSource(source.target, &error);
    if (source.handle == kNoHandle) {
        // A link where the chain of links just ended: swapped in meanwhile.
        if (error == ELOOP) {
            reason = kChanged;
        } else if (error == EFBIG) {
            reason = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, the limit for one file; left unchanged";
        } else {
            reason = errorText(error);
        }
        return false;
    }
    if (!ops.status(source.handle, source.status, &error)) return failed(reason, "cannot read its status", error);
    bytes.clear();
    bytes.reserve(static_cast<std::size_t>(source.status.size));
    char chunk[65536];
    for (;;) {
        long n = ops.read(source.handle, chunk, sizeof chunk, &error);
        if (n < 0) {
            reason = errorText(error);
            return false;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        // No more than its size said: a file that grows, or never ends, is
        // not read on.
        if (static_cast<std::int64_t>(bytes.size()) > source.status.size) break;
    }
    if (static_cast<std::int64_t>(bytes.size()) != source.status.size) {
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

}  // namespace kelvra::fileio
