// path_resolver.h - finding a file whose name differs only in letter case.
//
// Source programs were written for a system whose file names ignore letter
// case, and include names are lower-cased before they are opened, so on a
// case-sensitive file system "#include Defs.HDR" must still find DEFS.HDR.
// A program may include hundreds of files from one large directory, so
// each directory is listed once per run and its names kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/sys.h"

namespace kelvra {

class DirectoryCache {
public:
    // The entry of directory ("" is the current one) that matches name apart
    // from ASCII letter case: an entry of exactly that spelling first,
    // otherwise the first match in byte order. nullptr when none matches or
    // the directory cannot be read.
    const std::string* match(const sys::Ops& ops, const std::string& directory, std::string_view name);
    // Keeps names (all of directory's entries, as listDirectory gave them,
    // and whether it could be read) as that directory's listing, unless it
    // has one: a caller may list a directory where no lock is held.
    void adopt(const std::string& directory, std::vector<std::string> names, bool readable);
    bool has(const std::string& directory) const { return listings_.count(directory) != 0; }

private:
    // A directory's names in two orders, looked up by halving: a few
    // blocks of memory for a directory however many names it holds.
    struct Listing {
        bool readable = false;
        std::vector<std::string> names;        // in byte order
        std::vector<std::uint32_t> byLetters;  // places in names, by the lower-cased name, then byte order
    };
    std::unordered_map<std::string, Listing> listings_;
};

// The names of directory ("" is the current one) into names, in the
// system's order; false when it cannot be read.
bool listNames(const sys::Ops& ops, const std::string& directory, std::vector<std::string>& names);

// Matches each component of path against the entries of its directory, as
// DirectoryCache::match does. Writes the path found (of the same length)
// into out; false when some component matches nothing.
bool resolveCaseInsensitive(const sys::Ops& ops, DirectoryCache& cache, const char* path, char* out,
                            std::size_t outSize);

}  // namespace kelvra
