// header_finder.cpp - looking headers up and collecting their definitions.
#include "cli/header_finder.h"

#include <set>

#include "syntax/case_policy.h"
#include "syntax/lexer.h"
#include "text/sys.h"

namespace kelvra::cli {

namespace {

// True for a leading separator and for a colon in second place, so "C:x.h" counts as absolute as
// well as "C:/x.h". candidates() tries such a name alone, without the search directories.
bool isAbsolute(std::string_view name)
{
    return !name.empty() && (sys::isSeparator(name[0]) || (name.size() > 1 && name[1] == ':'));
}

std::string withSeparator(std::string dir)
{
    // An empty directory stays empty: adding a separator would turn a relative "a.h" into "/a.h"
    // at the root.
    if (!dir.empty() && !sys::isSeparator(dir.back())) dir += '/';
    return dir;
}

// The values of the first entries of the environment named TALIM.HDR and
// TALIM_HDR, as the listing's getEnv finds them; copied, as an entry lasts
// only while it is visited.
struct PrefixEntries {
    std::string dotted;
    std::string underscored;
    bool dottedSeen = false;
    bool underscoredSeen = false;
};

// Visitor for forEachEnvironment; context is the PrefixEntries to fill. It returns true once both
// entries have been seen, when no later entry could change the result.
bool visitPrefixEntry(std::string_view entry, void* context)
{
    auto& found = *static_cast<PrefixEntries*>(context);
    constexpr std::string_view kDotted = "TALIM.HDR=";
    constexpr std::string_view kUnderscored = "TALIM_HDR=";
    // Both prefixes are 10 characters long, so this one length test serves for both, and the
    // shared first five letters turn away most other entries cheaply.
    if (entry.size() < kDotted.size() || entry.compare(0, 5, "TALIM") != 0) return false;
    if (!found.dottedSeen && entry.compare(0, kDotted.size(), kDotted) == 0) {
        // The value is copied because the entry does not outlive the visit; the flag, not the
        // string, marks it as found, so a first entry with an empty value still counts.
        found.dotted = entry.substr(kDotted.size());
        found.dottedSeen = true;
    } else if (!found.underscoredSeen && entry.compare(0, kUnderscored.size(), kUnderscored) == 0) {
        found.underscored = entry.substr(kUnderscored.size());
        found.underscoredSeen = true;
    }
    return found.dottedSeen && found.underscoredSeen;
}

// The listing's include prefix (TALIM.HDR, else TALIM_HDR) in one pass over
// the environment, of any length: the listing's 255 characters are a limit
// of its strings, and a path may be longer.
std::string headerPrefix(const sys::Ops& ops)
{
    PrefixEntries found;
    ops.forEachEnvironment(visitPrefixEntry, &found);
    // An empty dotted value counts as none: "TALIM.HDR=" beside "TALIM_HDR=inc/" gives "inc/".
    return !found.dotted.empty() ? found.dotted : found.underscored;
}

}  // namespace

// Reads and lexes one header, keeping its own names and the names it includes, without following
// them. On failure it returns null and leaves the reason in error.
std::shared_ptr<const HeaderFile> HeaderStore::read(const std::string& path, int* error)
{
    std::string bytes;
    if (!ops_.readAll(path, bytes, error)) return nullptr;
    auto header = std::make_shared<HeaderFile>();
    std::vector<syntax::Token> tokens;
    syntax::lexFile(bytes, syntax::LexOptions{modern_}, tokens);
    syntax::collectDefinitions(bytes, tokens, header->own.names, &header->includes);
    std::string target;
    fileio::FileStatus status;
    int ignored = 0;
    // Size and time are taken from the final target, the way refresh() takes them, so that the two
    // can be compared. A failure here does not lose the header just read.
    if (ops_.finalTarget(path, target, &ignored) && ops_.statusOf(target, status, &ignored)) {
        header->size = status.size;
        header->modifiedNs = status.modifiedNs;
    }
    return header;
}

// Finds or creates the slot under the lock but reads nothing, so a slow read of one header does
// not hold up jobs on others. The shared pointer keeps the slot alive even if refresh() erases it
// from the map.
std::shared_ptr<HeaderStore::Once<HeaderFile>> HeaderStore::fileSlot(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = files_[path];
    if (!slot) slot = std::make_shared<Once<HeaderFile>>();
    return slot;
}

std::shared_ptr<const HeaderFile> HeaderStore::file(const std::string& path)
{
    const std::shared_ptr<Once<HeaderFile>> slot = fileSlot(path);
    // The first job to ask does the read and others asking for the same path wait for it. A
    // failure is kept too, so a missing header is not looked for again until refresh() drops its
    // slot.
    std::call_once(slot->flag, [&] {
        int error = 0;
        slot->value = read(path, &error);
        if (slot->value != nullptr) return;
        // A name there that cannot be read keeps its reason; one not there
        // may be there in another letter case.
        fileio::FileStatus status;
        int ignored = 0;
        if (ops_.statusOf(path, status, &ignored)) {
            slot->error = error;
            return;
        }
        // The header's own directory is listed, when no job has yet, with
        // no lock held: jobs on other directories need not wait for it.
        std::size_t cut = path.size();
        while (cut > 0 && !sys::isSeparator(path[cut - 1])) --cut;
        // The separator is kept: "inc/a.h" gives "inc/", and a bare "a.h" gives an empty
        // directory.
        const std::string directory = path.substr(0, cut);
        bool listed = false;
        {
            std::lock_guard<std::mutex> lock(directoriesMutex_);
            listed = directories_.has(directory);
        }
        std::vector<std::string> names;
        const bool readable = !listed && listNames(sys::platformOps(), directory, names);
        std::string resolved;
        {
            std::lock_guard<std::mutex> lock(directoriesMutex_);
            // The listing has to be in the cache before the case-insensitive search below uses it.
            // When it was cached already, names and readable hold nothing of use and are left
            // aside.
            if (!listed) directories_.adopt(directory, std::move(names), readable);
            char buffer[4096];
            if (resolveCaseInsensitive(sys::platformOps(), directories_, path.c_str(), buffer, sizeof buffer)) {
                resolved = buffer;
            }
        }
        // No other spelling was found: value stays null and error stays 0, which tells an absent
        // header from one that could not be read.
        if (resolved.empty() || resolved == path) return;
        slot->value = read(resolved, &error);
        if (slot->value == nullptr) slot->error = error;
    });
    return slot->value;
}

int HeaderStore::error(const std::string& path)
{
    return lookup(path).error;
}

// file() returns only after the slot's call_once has finished, so value and error can then be read
// without a lock.
HeaderStore::Lookup HeaderStore::lookup(const std::string& path)
{
    const std::shared_ptr<Once<HeaderFile>> slot = fileSlot(path);
    file(path);
    return {slot->value, slot->error};
}

// Drops each slot whose file no longer matches what was read. Slot values are read here without
// call_once, so no job may be filling slots meanwhile.
bool HeaderStore::refresh()
{
    std::lock_guard<std::mutex> lock(mutex_);
    bool changed = false;
    for (auto it = files_.begin(); it != files_.end();) {
        std::string target;
        fileio::FileStatus status;
        int ignored = 0;
        const bool there = ops_.finalTarget(it->first, target, &ignored) && ops_.statusOf(target, status, &ignored);
        const std::shared_ptr<const HeaderFile>& header = it->second->value;
        // A slot without a header stays only while its path is absent; one that has appeared, or
        // was there but unreadable, is tried again.
        const bool same = header == nullptr ? !there
                                            : there && status.size == header->size &&
                                                  status.modifiedNs == header->modifiedNs;
        if (same) {
            ++it;
        } else {
            it = files_.erase(it);
            changed = true;
        }
    }
    if (changed) {
        // Any combined result may contain the changed header, and a directory may have gained or
        // lost names, so both caches go entirely. The new generation makes finders drop their own
        // copies.
        results_.clear();
        std::lock_guard<std::mutex> listings(directoriesMutex_);
        directories_ = DirectoryCache{};
        generation_.fetch_add(1, std::memory_order_release);
    }
    return changed;
}

HeaderFinder::HeaderFinder(const fileio::Ops& ops, bool modernComments)
    : store_(std::make_shared<HeaderStore>(ops, modernComments))
{
}

void HeaderFinder::setFile(std::string_view path, const std::vector<std::string>& includeDirs)
{
    directory_ = std::string(sys::directoryOf(path));
    // The list is recognised by its address and candidates() reads it later through the pointer,
    // so it must stay alive and unchanged while in use. dirsKey_ starts with a newline once set,
    // so empty means not yet built.
    if (includeDirs_ != &includeDirs || dirsKey_.empty()) {
        includeDirs_ = &includeDirs;
        prefix_ = headerPrefix(sys::platformOps());
        dirsKey_ = "\n" + prefix_;
        for (const std::string& d : includeDirs) dirsKey_ += "\n" + d;
    }
    forgetIfStale();
}

bool HeaderFinder::refresh()
{
    const bool changed = store_->refresh();
    forgetIfStale();
    return changed;
}

// Pointers handed out by closure() and definitions() are owned through closures_, so they must not
// be used past a call that clears it.
void HeaderFinder::forgetIfStale()
{
    const unsigned now = store_->generation();
    if (now == generation_) return;
    known_.clear();
    closures_.clear();
    generation_ = now;
}

const HeaderStore::Lookup& HeaderFinder::known(const std::string& path)
{
    auto found = known_.find(path);
    if (found == known_.end()) found = known_.emplace(path, store_->lookup(path)).first;
    return found->second;
}

// The order is the order of preference. For "a.h" from "src/" with the include directory "inc" and
// the prefix "lib/": "src/a.h", "inc/a.h", "lib/a.h". The prefix is joined as it stands, with no
// separator added.
std::vector<std::string> HeaderFinder::candidates(std::string_view name, const std::string& dir) const
{
    if (name.empty()) return {};
    const std::string n(name);
    if (isAbsolute(name)) return {n};
    std::vector<std::string> paths = {dir + n};
    if (includeDirs_ != nullptr) {
        for (const std::string& d : *includeDirs_) paths.push_back(withSeparator(d) + n);
    }
    if (!prefix_.empty()) paths.push_back(prefix_ + n);
    return paths;
}

std::string HeaderFinder::locate(std::string_view name, const std::string& dir)
{
    for (const std::string& c : candidates(name, dir)) {
        // A candidate that exists but cannot be read is passed over and the search goes on;
        // whyNotRead() can report its reason later.
        if (known(c).file != nullptr) return c;
    }
    return {};
}

std::string HeaderFinder::whyNotRead(std::string_view includeName)
{
    for (const std::string& c : candidates(includeName, directory_)) {
        // Absent candidates have error 0 and are skipped, so a header that is simply nowhere gives
        // an empty text.
        if (const int error = known(c).error; error != 0) return fileio::errorText(error);
    }
    return {};
}

const HeaderDefinitions* HeaderFinder::closure(const std::string& path)
{
    // The directories of the search are part of the key: another profile
    // may find other headers from the same one.
    std::string key = path + dirsKey_;
    auto kept = closures_.find(key);
    if (kept != closures_.end()) return kept->second.get();
    auto made = store_->result(key, [&]() -> std::shared_ptr<const HeaderDefinitions> {
        const std::shared_ptr<const HeaderFile> root = known(path).file;
        // The returned pointer addresses root->own but shares ownership of the whole HeaderFile,
        // so nothing is copied and the names live as long as the result.
        if (root == nullptr) return nullptr;
        // A header that includes none: its own names, as they are.
        if (root->includes.empty()) return std::shared_ptr<const HeaderDefinitions>(root, &root->own);
        auto result = std::make_shared<HeaderDefinitions>();
        // Paths are marked when queued, so headers that include each other end the walk: if a.h
        // includes b.h and b.h includes a.h, the second a.h is not queued.
        std::set<std::string> seen = {path};
        std::set<std::string> missing;
        std::vector<std::string> pending = {path};
        while (!pending.empty()) {
            const std::string at = std::move(pending.back());
            pending.pop_back();
            std::shared_ptr<const HeaderFile> header = known(at).file;
            if (header == nullptr) continue;
            result->names.attach(header->own.names);
            const std::string dir(sys::directoryOf(at));
            for (const std::string& name : header->includes) {
                // A nested include is searched from the directory of the header that names it, not
                // from that of the file being formatted.
                const std::string found = locate(name, dir);
                if (found.empty()) {
                    if (missing.insert(name).second) result->missing.push_back(name);
                } else if (seen.insert(found).second) {
                    pending.push_back(found);
                }
            }
            // Moved only after the loop above has finished with header->includes; parts keeps
            // every visited header alive with the result.
            result->parts.push_back(std::move(header));
        }
        return result;
    });
    // Taken before made is moved into the map. A null result is stored as well, so the next call
    // with this key returns at once.
    const HeaderDefinitions* result = made.get();
    closures_.emplace(std::move(key), std::move(made));
    return result;
}

const HeaderDefinitions* HeaderFinder::definitions(std::string_view includeName)
{
    const std::string path = locate(includeName, directory_);
    if (path.empty()) return nullptr;
    return closure(path);
}

}  // namespace kelvra::cli
