// path_resolver.cpp - component-by-component case-insensitive lookup over
// directory listings kept for the run.
#include "text/path_resolver.h"

#include <cstring>

#include "text/string_ops.h"

namespace kelvra {

namespace {

std::string folded(std::string_view name)
{
    std::string out(name);
    for (char& c : out) c = lowerChar(c);
    return out;
}

struct Collect {
    std::unordered_map<std::string, std::string>* least;
    std::unordered_map<std::string, bool>* entries;
};

bool collectEntry(std::string_view name, void* context)
{
    auto& collect = *static_cast<Collect*>(context);
    (*collect.entries)[std::string(name)] = true;
    auto [it, added] = collect.least->try_emplace(folded(name), name);
    // Keeping the smaller spelling makes the result independent of the listing order: of
    // "Defs.hdr" and "DEFS.HDR", the second stays, as "E" sorts before "e".
    if (!added && name < std::string_view(it->second)) it->second = std::string(name);
    return false;
}

}  // namespace

const std::string* DirectoryCache::match(const sys::Ops& ops, const std::string& directory,
                                         std::string_view name)
{
    // Only the first request for a directory lists it. A failed listing is kept as well, so it is
    // not tried again, and files created later in the run are not seen.
    auto [it, added] = listings_.try_emplace(directory);
    Listing& listing = it->second;
    if (added) {
        Collect collect{&listing.least, &listing.entries};
        listing.readable = ops.listDirectory(directory.c_str(), collectEntry, &collect);
    }
    if (!listing.readable) return nullptr;
    auto exact = listing.entries.find(std::string(name));
    // The pointer leads into the cache's own maps, whose elements stay in place when more
    // directories are added.
    if (exact != listing.entries.end()) return &exact->first;
    auto least = listing.least.find(folded(name));
    return least == listing.least.end() ? nullptr : &least->second;
}

bool resolveCaseInsensitive(const sys::Ops& ops, DirectoryCache& cache, const char* path, char* out,
                            std::size_t outSize)
{
    std::size_t length = std::strlen(path);
    if (length + 1 > outSize) return false;
    std::memcpy(out, path, length + 1);
    std::size_t begin = 0;
    while (begin < length) {
        std::size_t end = begin;
        while (end < length && !sys::isSeparator(out[end])) ++end;
        std::string_view component(out + begin, end - begin);
        // Empty components, from a leading or doubled separator, and the dot names stay as
        // written.
        if (!component.empty() && component != "." && component != "..") {
            // The directory is everything before this component.
            const std::string* found = cache.match(ops, std::string(out, begin), component);
            if (found == nullptr) return false;
            // Matching names differ only byte for byte in case, so the lengths agree and out can
            // be overwritten in place. Later components are then looked up under the corrected
            // spelling: for "inc/defs.hdr" with a directory INC, the second lookup lists "INC/".
            std::memcpy(out + begin, found->data(), component.size());
        }
        begin = end + 1;
    }
    return true;
}

}  // namespace kelvra
