// fuzz_support.h - what the fuzz targets share: a failed check that stops
// the run (so libFuzzer saves the input), and standard output and standard
// error kept in memory instead of reaching the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/sys.h"

namespace kelvra::fuzz {

[[noreturn]] void checkFailed(const char* condition, const char* file, int line);

// Writes both texts to standard error, control bytes escaped, from a little
// before their first difference; for the report of a failed comparison.
void showDifference(std::string_view got, std::string_view expected);

#define FUZZ_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::kelvra::fuzz::checkFailed(#condition, __FILE__, __LINE__))

// Replaces writeOut and writeError for its lifetime, starting from `base`.
// With keep set, what the program writes is collected in text(); otherwise
// it is dropped. The console is reset on both ends.
class QuietConsole {
public:
    explicit QuietConsole(const sys::Ops& base, bool keep = false);
    ~QuietConsole();
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

    // The table with the output replaced, for building on it.
    [[nodiscard]] const sys::Ops& table() const { return ops_; }
    // What reached standard output, after writing out the console's buffer.
    std::string_view text();

private:
    sys::Ops ops_;
    sys::ScopedOps scope_;
};

}  // namespace kelvra::fuzz
