// fuzz_support.h - what the fuzz targets share: a failed check that stops
// the run (so libFuzzer saves the input), and output kept in memory
// instead of reaching the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/output.h"
#include "text/sys.h"

namespace kelvra::fuzz {

[[noreturn]] void checkFailed(const char* condition, const char* file, int line);

// Writes both texts to standard error, control bytes escaped, from a little
// before their first difference; for the report of a failed comparison.
void showDifference(std::string_view got, std::string_view expected);

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::kelvra::fuzz::checkFailed(#condition, __FILE__, __LINE__))

// Collects what a run writes.
class MemorySink final : public OutputSink {
public:
    long write(const char* data, std::size_t size, int*) override
    {
        text.append(data, size);
        return static_cast<long>(size);
    }
    std::string text;
};

// base with standard output and standard error dropped.
sys::Ops quietOps(const sys::Ops& base);

// The parts of an input that several files share, split at each
// "\n~~~\n": always four (the missing ones empty, the last one the rest).
std::vector<std::string_view> sections(std::string_view data);

}  // namespace kelvra::fuzz
