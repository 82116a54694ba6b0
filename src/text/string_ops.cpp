// string_ops.cpp - the string operations, each one pass over its arguments.
#include "text/string_ops.h"

#include <cstring>

#include "text/failure.h"

namespace kelvra {

namespace {

// Searches, cuts, compares and converts text held in views, building each result locally so that
// no state passes between calls. Positions count from 1, which leaves 0 free to mean "none".
// substr and fieldAt first fold their numeric arguments to 16 bits, so a number beyond that range
// wraps instead of being refused.
constexpr std::size_t kMax = Str::kCapacity;

// The 16-bit views of an int argument.
int asSigned16(int v)
{
    // Going through the unsigned type keeps just the low 16 bits: 40000 becomes -25536, which
    // substr and fieldAt then treat as out of range.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}
unsigned asUnsigned16(int v)
{
    return static_cast<std::uint16_t>(v);
}

}  // namespace

Str substr(std::string_view s, int start, int len)
{
    int st = asSigned16(start);
    unsigned n = asUnsigned16(len);
    Str out;
    // This test must come before the subtractions below, which are unsigned and rely on 1 <= st <=
    // size.
    if (st <= 0 || static_cast<std::size_t>(st) > s.size() || n == 0) return out;
    std::size_t from = static_cast<std::size_t>(st) - 1;
    std::size_t take = s.size() - from;
    // For "abcdef", start 3 and len 2, from is 2 and take drops from 4 to 2, giving "cd". A len of
    // -1 arrives as 65535.
    if (n < take) take = n;
    out.assign(s.substr(from, take));
    return out;
}

int at(std::string_view needle, std::string_view hay)
{
    if (needle.empty()) return 0;
    std::size_t p = hay.find(needle);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int rat(std::string_view needle, std::string_view hay)
{
    if (needle.empty() || needle.size() > hay.size()) return 0;
    // The condition tests p before lowering it, so the body sees the last possible start first and
    // 0 last. With 5 characters and a needle of 2, it tries 3, 2, 1, 0.
    for (std::size_t p = hay.size() - needle.size() + 1; p-- > 0;) {
        if (hay[p] == needle[0] && std::memcmp(hay.data() + p, needle.data(), needle.size()) == 0) {
            return static_cast<int>(p) + 1;
        }
    }
    return 0;
}

int fieldCount(std::string_view s, std::string_view delims)
{
    if (delims.empty()) return 0;
    int k = 0;
    for (char c : s) k += (c == delims[0]);
    return k > 0 ? k + 1 : 0;
}

Str fieldAt(std::string_view s, std::string_view delims, int n)
{
    Str out;
    int wanted = asSigned16(n);
    if (delims.empty() || wanted <= 0) return out;
    char d = delims[0];
    // Keeps in step with fieldCount, which is 0 here: without a delimiter even field 1 is empty,
    // not the whole text.
    if (s.find(d) == std::string_view::npos) return out;
    std::size_t begin = 0;
    for (int field = 1;; ++field) {
        std::size_t end = s.find(d, begin);
        if (end == std::string_view::npos) end = s.size();
        if (field == wanted) {
            out.assign(s.substr(begin, end - begin));
            return out;
        }
        // A found delimiter lies below size, so end == size means the last field has been passed.
        // In "a," begin reaches 2, the size, and field 2 is still found, empty.
        if (end == s.size()) return out;
        begin = end + 1;
    }
}

Str allTrim(std::string_view s)
{
    return Str(trimmed(s));
}

bool isBlank(std::string_view s)
{
    for (char c : s) {
        if (c != ' ') return false;
    }
    return true;
}

Str toUpper(std::string_view s)
{
    Str out(s);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = upperChar(out[i]);
    return out;
}

Str toLower(std::string_view s)
{
    Str out(s);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = lowerChar(out[i]);
    return out;
}

std::int32_t val(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    unsigned base = 10;
    // The prefix comes before the sign: "0x-1f" gives -31, while "-0x1f" stops at the x and gives
    // 0. A lone leading 0 is skipped without choosing octal, so "012" is 12.
    if (i < s.size() && s[i] == '0') {
        ++i;
        if (i < s.size() && s[i] == 'x') {
            ++i;
            base = 16;
        }
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    bool anyDigit = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            break;
        }
        // Unsigned arithmetic makes overflow wrap: "4294967295" ends as -1.
        value = value * base + digit;
        anyDigit = true;
    }
    if (!anyDigit) return 0;
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

Str str(std::int32_t n)
{
    char digits[12];
    int len = 0;
    // Negating as unsigned also covers -2147483648, whose magnitude does not fit a signed 32-bit
    // value.
    std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    // Runs at least once so that 0 yields "0"; the digits come out lowest first and are pushed in
    // reverse.
    do {
        digits[len++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    Str out;
    if (n < 0) out.push('-');
    while (len > 0) out.push(digits[--len]);
    return out;
}

Str chr(int code)
{
    Str out;
    char c = static_cast<char>(static_cast<unsigned char>(code & 0xFF));
    if (c != '\0') out.push(c);
    return out;
}

Str concat(std::string_view a, std::string_view b)
{
    if (a.size() + b.size() >= kMax) raiseRuntimeError(kErrorStringTooLong, cause::kTextTooLong);
    Str out(a);
    out.append(b);
    return out;
}

bool sameText(std::string_view a, std::string_view b)
{
    // Makes the comparison one-sided: a of spaces does not equal an empty b, but an empty a equals
    // a b of spaces.
    if (b.empty()) return a.empty();
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (n != 0 && std::memcmp(a.data(), b.data(), n) != 0) return false;
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    return isBlank(rest);
}

}  // namespace kelvra
