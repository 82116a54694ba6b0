// fuzz_support.cpp - the shared helpers of the fuzz targets.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace kelvra::fuzz {

namespace {

// Reports the whole size as written, so a caller that compares the result with what it passed sees
// neither an error nor a short write.
long dropWriteOut(const char*, std::size_t size, int*)
{
    return static_cast<long>(size);
}

void dropWriteError(const char*, std::size_t) {}

}  // namespace

namespace {

std::string escaped(std::string_view text)
{
    std::string out;
    // The unsigned type matters for bytes from 128 up: 0xE9 prints as \xe9, while a negative char
    // would widen to ffffffe9 and be cut off by the buffer.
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
    // With a difference at byte 200 the excerpt starts at 120. Since i never passes the end of
    // either text, substr cannot throw, even when one text is a prefix of the other.
    std::size_t from = i > 80 ? i - 80 : 0;
    std::fprintf(stderr, "difference at byte %zu\n program:   %s\n reference: %s\n", i,
                 escaped(got.substr(from, 400)).c_str(), escaped(expected.substr(from, 400)).c_str());
}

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

// The parts are views into data, whose bytes must outlive them. "a\n~~~\nb" gives "a", "b" and two
// empty parts.
std::vector<std::string_view> sections(std::string_view data)
{
    constexpr std::string_view kMarker = "\n~~~\n";
    std::vector<std::string_view> out;
    while (out.size() < 3) {
        std::size_t p = data.find(kMarker);
        if (p == std::string_view::npos) break;
        out.push_back(data.substr(0, p));
        data.remove_prefix(p + kMarker.size());
    }
    out.push_back(data);
    out.resize(4);
    return out;
}

}  // namespace kelvra::fuzz
