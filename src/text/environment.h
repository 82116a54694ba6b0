// environment.h - looking up a variable of the process environment.
#pragma once

#include <string_view>

#include "text/str.h"
#include "text/sys.h"

namespace kelvra {

// The value of the first environment entry named name: leading spaces of
// name skipped, name ending at a space or "=", its letters upper-cased and
// compared byte for byte with the stored entry names. Empty when there is
// no such entry. A value too long for a Str is run-time error 303.
Str getEnv(const sys::Ops& ops, std::string_view name);

}  // namespace kelvra
