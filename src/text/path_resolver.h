// path_resolver.h - finding a file whose name differs only in letter case.
//
// Source programs were written for a system whose file names ignore letter
// case, and include names are lower-cased before they are opened, so on a
// case-sensitive file system "#include Defs.HDR" must still find DEFS.HDR.
#pragma once

#include <cstddef>

#include "text/sys.h"

namespace kelvra {

// Matches each component of path against the entries of its directory,
// ASCII letter case ignored: an entry of exactly that spelling first,
// otherwise the first match in byte order. Writes the path found (of the
// same length) into out; false when some component matches nothing.
bool resolveCaseInsensitive(const sys::Ops& ops, const char* path, char* out, std::size_t outSize);

}  // namespace kelvra
