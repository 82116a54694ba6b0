// path_resolver.cpp - component-by-component case-insensitive lookup over
// directory listings kept for the run.
#include "text/path_resolver.h"

#include <algorithm>
#include <cstring>

#include "text/string_ops.h"

namespace kelvra {

namespace {

// The order of a and b lower-cased, byte by byte as unsigned values.
int compareLetters(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes from 128 up sort after ASCII, the order std::string's own
        // comparison gives.
        const auto x = static_cast<unsigned char>(lowerChar(a[i]));
        const auto y = static_cast<unsigned char>(lowerChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With equal letters throughout, the shorter text comes first: "ab" against "ABC" gives -1. So
    // 0 also means equal lengths.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool collectEntry(std::string_view name, void* context)
{
    // The name is copied, and false keeps the enumeration going to the last entry.
    static_cast<std::vector<std::string>*>(context)->emplace_back(name);
    return false;
}

}  // namespace

const std::string* DirectoryCache::match(const sys::Ops& ops, const std::string& directory,
                                         std::string_view name)
{
    auto found = listings_.find(directory);
    if (found == listings_.end()) {
        std::vector<std::string> names;
        const bool readable = listNames(ops, directory, names);
        adopt(directory, std::move(names), readable);
        // Looked up again because the earlier iterator is still end(). An unreadable directory
        // gets a listing too, so it is not tried again.
        found = listings_.find(directory);
    }
    const Listing& listing = found->second;
    if (!listing.readable) return nullptr;
    const std::vector<std::string>& names = listing.names;
    auto exact = std::lower_bound(names.begin(), names.end(), name,
                                  [](const std::string& entry, std::string_view n) { return std::string_view(entry) < n; });
    // The pointer stays good while the cache lives: map elements do not move on a rehash, and a
    // listing is not changed once filled.
    if (exact != names.end() && *exact == name) return &*exact;
    // The first of the names with the same letters is the least in byte order.
    auto least = std::lower_bound(listing.byLetters.begin(), listing.byLetters.end(), name,
                                  [&](std::uint32_t i, std::string_view n) { return compareLetters(names[i], n) < 0; });
    // The search stops at the first name not below the wanted one, which may be a different name,
    // hence the second comparison. With DEFS.HDR and Defs.hdr listed, "defs.hdr" gives DEFS.HDR.
    if (least != listing.byLetters.end() && compareLetters(names[*least], name) == 0) return &names[*least];
    return nullptr;
}

void DirectoryCache::adopt(const std::string& directory, std::vector<std::string> names, bool readable)
{
    auto [it, added] = listings_.try_emplace(directory);
    if (!added) return;
    Listing& listing = it->second;
    listing.readable = readable;
    listing.names = std::move(names);
    std::vector<std::string>& sorted = listing.names;
    // Must come before byLetters is filled, since that holds indexes into the sorted names.
    std::sort(sorted.begin(), sorted.end());
    listing.byLetters.resize(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) listing.byLetters[i] = static_cast<std::uint32_t>(i);
    std::sort(listing.byLetters.begin(), listing.byLetters.end(), [&](std::uint32_t x, std::uint32_t y) {
        const int order = compareLetters(sorted[x], sorted[y]);
        // For names that differ only in case, the lower index is the lower in byte order.
        return order != 0 ? order < 0 : x < y;
    });
}

// The names of directory as listDirectory gives them, and whether it could be read.
bool listNames(const sys::Ops& ops, const std::string& directory, std::vector<std::string>& names)
{
    return ops.listDirectory(directory.c_str(), collectEntry, &names);
}

bool resolveCaseInsensitive(const sys::Ops& ops, DirectoryCache& cache, const char* path, char* out,
                            std::size_t outSize)
{
    std::size_t length = std::strlen(path);
    // The terminating zero needs room too: a path of 5 bytes takes an outSize of at least 6.
    if (length + 1 > outSize) return false;
    std::memcpy(out, path, length + 1);
    std::size_t begin = 0;
    while (begin < length) {
        std::size_t end = begin;
        while (end < length && !sys::isSeparator(out[end])) ++end;
        std::string_view component(out + begin, end - begin);
        // Empty components come from a leading or doubled separator. For "/inc//Defs.HDR" the
        // lookups are "inc" in "/" and "Defs.HDR" in "/inc//".
        if (!component.empty() && component != "." && component != "..") {
            // The directory is everything before this component.
            const std::string* found = cache.match(ops, std::string(out, begin), component);
            // By now out may hold a partly corrected path.
            if (found == nullptr) return false;
            // Overwriting in place fits because a match has the component's length. Later
            // components are then looked up under the directory's real spelling.
            std::memcpy(out + begin, found->data(), component.size());
        }
        begin = end + 1;
    }
    return true;
}

}  // namespace kelvra
