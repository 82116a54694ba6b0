// fuzz_support.cpp - the shared helpers of the fuzz targets.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace kelvra::fuzz {

namespace {

long dropWriteOut(const char*, std::size_t size, int*)
{
    return static_cast<long>(size);
}

void dropWriteError(const char*, std::size_t) {}

}  // namespace

void checkFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

sys::Ops quietOps(const sys::Ops& base)
{
    sys::Ops ops = base;
    ops.writeOut = dropWriteOut;
    ops.writeError = dropWriteError;
    return ops;
}

}  // namespace kelvra::fuzz
