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

namespace {

std::string escaped(std::string_view text)
{
    std::string out;
    for (unsigned char c : text) {
        char buffer[8];
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 32 || c >= 127) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void showDifference(std::string_view got, std::string_view expected)
{
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
    std::size_t from = i > 80 ? i - 80 : 0;
    std::fprintf(stderr, "difference at byte %zu\n program:   %s\n reference: %s\n", i,
                 escaped(got.substr(from, 400)).c_str(), escaped(expected.substr(from, 400)).c_str());
}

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
