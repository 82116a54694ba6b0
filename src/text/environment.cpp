// environment.cpp - getEnv over the entries in their stored order.
#include "text/environment.h"

#include <string>

#include "text/failure.h"
#include "text/string_ops.h"
#include "text/sys.h"

namespace kelvra {

namespace {

struct Lookup {
    Str key;  // upper-case name followed by "="
    Str value;
    bool found = false;
};

bool visitEntry(std::string_view entry, void* context)
{
    auto& lookup = *static_cast<Lookup*>(context);
    // The key ends in "=", so a search for PATH compares "PATH=" and passes over an entry such as
    // "PATHEXT=.COM".
    if (entry.substr(0, lookup.key.size()) != lookup.key.view()) return false;
    std::string_view value = entry.substr(lookup.key.size());
    // Checked before the copy, because assign would silently cut a longer value at 255 bytes.
    if (value.size() > Str::kCapacity) {
        std::string why = "the value of ";
        why.append(lookup.key.view().substr(0, lookup.key.size() - 1));
        why += " holds more than 255 characters";
        raiseRuntimeError(kErrorStringTooLong, why);
    }
    lookup.value.assign(value);
    lookup.found = true;
    return true;
}

}  // namespace

Str getEnv(const sys::Ops& ops, std::string_view name)
{
    std::size_t b = 0;
    while (b < name.size() && name[b] == ' ') ++b;
    std::size_t e = b;
    while (e < name.size() && name[e] != ' ' && name[e] != '=') ++e;
    Lookup lookup;
    // A name that is empty, all spaces or begins with "=" gives an empty value without a search.
    if (e == b) return lookup.value;
    lookup.key = toUpper(name.substr(b, e - b));
    // A key already 255 bytes long has no room for "=", so the result is empty here too.
    if (!lookup.key.push('=')) return lookup.value;
    ops.forEachEnvironment(visitEntry, &lookup);
    return lookup.value;
}

}  // namespace kelvra
