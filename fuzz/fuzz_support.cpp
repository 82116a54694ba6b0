// fuzz_support.cpp - the shared helpers of the fuzz targets.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "text/console.h"

namespace kelvra::fuzz {

namespace {

std::string collected;
bool keeping = false;

long memoryWriteOut(const char* data, std::size_t size, int*)
{
    if (keeping) collected.append(data, size);
    return static_cast<long>(size);
}

void dropWriteError(const char*, std::size_t) {}

sys::Ops withQuietOutput(const sys::Ops& base)
{
    sys::Ops ops = base;
    ops.writeOut = memoryWriteOut;
    ops.writeError = dropWriteError;
    return ops;
}

}  // namespace

void checkFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

QuietConsole::QuietConsole(const sys::Ops& base, bool keep)
    : ops_(withQuietOutput(base)), scope_(ops_)
{
    collected.clear();
    keeping = keep;
    resetConsole();
}

QuietConsole::~QuietConsole()
{
    resetConsole();
    collected.clear();
    keeping = false;
}

std::string_view QuietConsole::text()
{
    flushOutput();
    return collected;
}

}  // namespace kelvra::fuzz
