// header_finder.h - the headers a program includes, found and read for the
// case policy: the names their preprocessor lines define.
//
// A header is looked for beside the file that includes it, then in each of
// the include directories in order, then under the prefix the TALIM.HDR
// (or TALIM_HDR) variable gives, as the listing does; an absolute name only
// as it is. Where no file has the name as written, one whose name differs
// only in letter case is taken, as programs were written for systems that
// ignore it. The headers a header includes are looked for beside it first.
//
// What a header and all it includes define does not depend on where the
// search came from nor on what was asked before: it is every header
// reachable from it, each once, whatever loops their guards close. A store
// of the headers read, and of these results, is shared by all the jobs of a
// run: each header file is read once a run, by the first job that needs it
// while the others wait for it, and its names are looked up where they are,
// never copied for a job or a file. Each job's finder keeps what it has had
// from the store, so a job asks the store (and takes its lock) once for each
// path and result, not once for each file that includes it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/file_io.h"
#include "format/file_formatter.h"
#include "text/path_resolver.h"

namespace kelvra::cli {

// One header file as read: what its own lines define, the names it
// includes, and its size and time for telling that it changed.
struct HeaderFile {
    HeaderDefinitions own;  // its own names; missing stays empty
    std::vector<std::string> includes;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
};

// The headers read, for all the jobs of a run at once.
class HeaderStore {
public:
    HeaderStore(const fileio::Ops& ops, bool modernComments) : ops_(ops), modern_(modernComments) {}

    // The header at path (or at the name differing only in letter case),
    // read once; null when there is none that can be read.
    std::shared_ptr<const HeaderFile> file(const std::string& path);
    // Why the file at path could not be read, when it is there: the
    // system's error number, or 0.
    int error(const std::string& path);
    // The header at path and, when there is none, the error as error() gives it.
    struct Lookup {
        std::shared_ptr<const HeaderFile> file;
        int error = 0;
    };
    Lookup lookup(const std::string& path);
    // The result kept under key, made by make the first time.
    template <typename Make>
    std::shared_ptr<const HeaderDefinitions> result(const std::string& key, Make make);
    // Forgets the headers whose size or modification time changed on disk,
    // and everything found from them (for a server that outlives edits);
    // true when one did.
    bool refresh();
    // Counts the refreshes that forgot something: what a finder keeps from
    // an older count is stale.
    unsigned generation() const { return generation_.load(std::memory_order_acquire); }

private:
    // A value made once: the first to ask makes it, the others wait.
    template <typename T>
    struct Once {
        std::once_flag flag;
        std::shared_ptr<const T> value;
        int error = 0;
    };
    std::shared_ptr<const HeaderFile> read(const std::string& path, int* error);
    std::shared_ptr<Once<HeaderFile>> fileSlot(const std::string& path);

    const fileio::Ops& ops_;
    bool modern_;
    std::mutex mutex_;  // files_ and results_, held only to find a slot
    std::map<std::string, std::shared_ptr<Once<HeaderFile>>> files_;
    std::map<std::string, std::shared_ptr<Once<HeaderDefinitions>>> results_;
    // The directories listed for names in another letter case, under a lock
    // of their own; a job reads a new listing before it takes it.
    std::mutex directoriesMutex_;
    DirectoryCache directories_;
    std::atomic<unsigned> generation_{0};
};

template <typename Make>
std::shared_ptr<const HeaderDefinitions> HeaderStore::result(const std::string& key, Make make)
{
    std::shared_ptr<Once<HeaderDefinitions>> slot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& s = results_[key];
        if (!s) s = std::make_shared<Once<HeaderDefinitions>>();
        slot = s;
    }
    std::call_once(slot->flag, [&] { slot->value = make(); });
    return slot->value;
}

// The finder of one job, file after file, over a shared store.
class HeaderFinder final : public HeaderSource {
public:
    // With a store of its own.
    HeaderFinder(const fileio::Ops& ops, bool modernComments);
    explicit HeaderFinder(std::shared_ptr<HeaderStore> store) : store_(std::move(store)) {}

    // The file whose includes come next, and the directories after its own.
    void setFile(std::string_view path, const std::vector<std::string>& includeDirs);
    const HeaderDefinitions* definitions(std::string_view includeName) override;
    // For a header of the current file not found: why a file of that name
    // could not be read (the system's reason), or empty when none is there.
    std::string whyNotRead(std::string_view includeName);
    // See HeaderStore::refresh.
    bool refresh();

private:
    // What the store gave for path, asked once.
    const HeaderStore::Lookup& known(const std::string& path);
    void forgetIfStale();
    // The path of the header found for name from the directory dir (ending
    // in a separator or empty); empty when none is found.
    std::string locate(std::string_view name, const std::string& dir);
    // The paths locate tries, in order.
    std::vector<std::string> candidates(std::string_view name, const std::string& dir) const;
    // What the header at path and all it includes define, kept in closures_.
    const HeaderDefinitions* closure(const std::string& path);

    std::shared_ptr<HeaderStore> store_;
    std::string directory_;
    const std::vector<std::string>* includeDirs_ = nullptr;
    std::string prefix_;  // TALIM.HDR
    std::string dirsKey_;  // the directories and prefix, for the store's keys
    // What this finder had from the store, of the store's generation seen;
    // what definitions() gives out lives here.
    std::unordered_map<std::string, HeaderStore::Lookup> known_;
    std::unordered_map<std::string, std::shared_ptr<const HeaderDefinitions>> closures_;
    unsigned generation_ = 0;
};

}  // namespace kelvra::cli
