// path_resolver.h - finding a file whose name differs only in letter case.
//
// Source programs were written for a system whose file names ignore letter
// case, and include names are lower-cased before they are opened, so on a
// case-sensitive file system "#include Defs.HDR" must still find DEFS.HDR.
// A program may include hundreds of files from one large directory, so
// each directory is listed once per run and its names kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/sys.h"

namespace kelvra {

class DirectoryCache {
public:
    // The entry of directory ("" is the current one) that matches name apart
    // from ASCII letter case: an entry of exactly that spelling first,
    // otherwise the first match in byte order. nullptr when none matches or
    // the directory cannot be read.
    const std::string* match(const sys::Ops& ops, const std::string& directory, std::string_view name);

private:
    struct Listing {
        bool readable = false;
        // Lower-cased name -> the least entry in byte order with that form;
        // an entry is exact when it equals name itself.
        std::unordered_map<std::string, std::string> least;
        std::unordered_map<std::string, bool> entries;
    };
    std::unordered_map<std::string, Listing> listings_;
};

// Matches each component of path against the entries of its directory, as
// DirectoryCache::match does. Writes the path found (of the same length)
// into out; false when some component matches nothing.
bool resolveCaseInsensitive(const sys::Ops& ops, DirectoryCache& cache, const char* path, char* out,
                            std::size_t outSize);

}  // namespace kelvra
