// path_resolver.cpp - component-by-component case-insensitive lookup.
#include "text/path_resolver.h"

#include <cstring>
#include <string_view>

#include "text/string_ops.h"
#include "text/sys.h"

namespace kelvra {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerChar(a[i]) != lowerChar(b[i])) return false;
    }
    return true;
}

// Looks for one component among the entries of a directory.
struct ComponentSearch {
    std::string_view wanted;
    char best[256];
    bool found = false;
    bool exact = false;
};

bool visitEntry(std::string_view name, void* context)
{
    auto& search = *static_cast<ComponentSearch*>(context);
    if (!equalIgnoringCase(name, search.wanted)) return false;
    if (name == search.wanted) {
        search.exact = true;
        return true;
    }
    if (!search.found || name < std::string_view(search.best, name.size())) {
        std::memcpy(search.best, name.data(), name.size());
        search.found = true;
    }
    return false;
}

}  // namespace

bool resolveCaseInsensitive(const sys::Ops& ops, const char* path, char* out, std::size_t outSize)
{
    std::size_t length = std::strlen(path);
    if (length + 1 > outSize) return false;
    std::memcpy(out, path, length + 1);
    std::size_t begin = 0;
    while (begin < length) {
        std::size_t end = begin;
        while (end < length && !sys::isSeparator(out[end])) ++end;
        std::string_view component(out + begin, end - begin);
        if (!component.empty() && component != "." && component != "..") {
            // The directory is everything before this component.
            char directory[256];
            std::memcpy(directory, out, begin);
            directory[begin] = '\0';
            ComponentSearch search;
            search.wanted = component;
            if (!ops.listDirectory(directory, visitEntry, &search)) return false;
            if (!search.exact) {
                if (!search.found) return false;
                std::memcpy(out + begin, search.best, component.size());
            }
        }
        begin = end + 1;
    }
    return true;
}

}  // namespace kelvra
