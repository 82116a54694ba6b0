// string_oracles.cpp - the plain forms, each one pass over its arguments.
#include "support/string_oracles.h"

#include <cstdint>
#include <cstring>

namespace kelvra {

namespace {

// Plain versions of position, replacement, trimming and padding, written for clarity so that
// faster code can be checked against them. Arguments are first cut to 16 bits, signed or unsigned
// as each operation needs, then the result is built from left to right in a Str. appendChecked
// guards that growth and raises the run-time error when the text no longer fits.
constexpr std::size_t kMax = Str::kCapacity;

// Keeps the low 16 bits and reads them as signed: 65537 becomes 1 and 40000 becomes -25536.
int asSigned16(int v)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
unsigned asUnsigned16(int v)
{
    return static_cast<std::uint16_t>(v);
}

// Appends to a result that must not outgrow a Str.
void appendChecked(Str& out, std::string_view text)
{
    if (!out.append(text)) raiseRuntimeError(kErrorStringTooLong, cause::kTextTooLong);
}

// pos must not exceed hay.size(), or the unsigned subtraction wraps. Comparing lengths first keeps
// memcmp inside hay.
bool startsAt(std::string_view hay, std::size_t pos, std::string_view needle)
{
    return hay.size() - pos >= needle.size() &&
           std::memcmp(hay.data() + pos, needle.data(), needle.size()) == 0;
}

}  // namespace

int atNth(std::string_view needle, std::string_view hay, int n)
{
    int wanted = asSigned16(n);
    if (needle.empty() || wanted <= 0) return 0;
    std::size_t from = 0;
    for (;;) {
        std::size_t p = hay.find(needle, from);
        if (p == std::string_view::npos) return 0;
        if (--wanted == 0) return static_cast<int>(p) + 1;
        // Moving on by one character, not by the needle's length, is what counts overlaps: "aa" in
        // "aaaa" is found at 1, 2 and 3.
        from = p + 1;
    }
}

Str stuff(std::string_view s, int start, int count, std::string_view insert)
{
    int st = asSigned16(start);
    std::size_t keep = st <= 1 ? 0 : static_cast<std::size_t>(st) - 1;
    // A count of -1 becomes 65535, which removes everything after the kept part.
    std::size_t skip = asUnsigned16(count);
    Str out;
    // With start beyond the end there is nothing to remove and insert goes last; substr would
    // throw for such a position.
    if (s.size() < keep) {
        appendChecked(out, s);
        appendChecked(out, insert);
        return out;
    }
    appendChecked(out, s.substr(0, keep));
    appendChecked(out, insert);
    if (s.size() - keep <= skip) return out;
    appendChecked(out, s.substr(keep + skip));
    return out;
}

Str strtran(std::string_view s, std::string_view search, std::string_view repl, int first,
            int maxCount)
{
    Str out;
    if (search.empty()) {
        out.assign(s);
        return out;
    }
    unsigned from = asUnsigned16(first);
    unsigned most = asUnsigned16(maxCount);
    unsigned found = 0;
    unsigned replaced = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // An occurrence before number first is counted but passed by one character, so overlaps
        // count there. "aaaa" with "aa" to "b" gives "bb" from first 1, but "aba" from first 2.
        // Once most is reached, the rest is copied.
        if (replaced < most && startsAt(s, i, search)) {
            ++found;
            if (found >= from) {
                appendChecked(out, repl);
                ++replaced;
                i += search.size();
                continue;
            }
        }
        appendChecked(out, s.substr(i, 1));
        ++i;
    }
    return out;
}

Str ltrim(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
    return Str(s.substr(b));
}

Str rtrim(std::string_view s)
{
    return Str(trimmedRight(s));
}

Str spaces(int n)
{
    unsigned count = asUnsigned16(n);
    // Tested before the memset, which writes straight into the buffer and checks nothing; -1
    // arrives here as 65535 and raises the error.
    if (count > kMax) raiseRuntimeError(kErrorStringTooLong, cause::kTextTooLong);
    Str out;
    std::memset(out.data(), ' ', count);
    out.resize(count);
    return out;
}

}  // namespace kelvra
