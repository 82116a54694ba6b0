// sys.cpp - the active system-call table and its test override.
#include "text/sys.h"

namespace kelvra::sys {

namespace {
const Ops* active = nullptr;
}

const Ops& ops()
{
    return active != nullptr ? *active : platformOps();
}

ScopedOps::ScopedOps(const Ops& replacement) : previous_(active)
{
    active = &replacement;
}

ScopedOps::~ScopedOps()
{
    active = previous_;
}

}  // namespace kelvra::sys
