// string_ops.h - the string operations every other component builds on.
//
// The listing depends on their exact edge behaviour: what a search for an
// empty needle gives, how a split treats a string without its delimiter,
// where a replacement scan goes on, how a number is read from text. So each
// operation does exactly what its comment says and nothing more.
//
// Positions are 1-based and 0 means "not found". Numeric arguments are
// signed 16-bit values; where one is "taken unsigned", a negative value
// counts as 65536 plus the value. Arguments are views, results are Str
// values; nothing allocates. concat raises run-time error 303 rather than
// produce 255 or more characters.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/failure.h"
#include "text/str.h"

namespace kelvra {

// Characters from start on, at most len of them; empty for a start outside
// 1..size or a len of 0 (len taken unsigned, so a negative len means "to the end").
Str substr(std::string_view s, int start, int len);

// Position of the first / last occurrence of needle in hay; 0 when absent or
// when needle is empty. Occurrences may overlap.
int at(std::string_view needle, std::string_view hay);
int rat(std::string_view needle, std::string_view hay);

// Number of delimiter characters plus one, or 0 when there is none. The
// delimiter is the first character of delims; an empty delims gives 0.
int fieldCount(std::string_view s, std::string_view delims);
// Field n (from 1) of s cut at every delimiter; empty when the delimiter
// does not occur at all, and for n outside 1..fieldCount.
Str fieldAt(std::string_view s, std::string_view delims, int n);

// Spaces at both ends.
Str allTrim(std::string_view s);
// Empty or spaces only. A tab is not a space.
bool isBlank(std::string_view s);

Str toUpper(std::string_view s);
Str toLower(std::string_view s);

// Number at the start of s: leading spaces, an optional "0" or "0x" prefix,
// an optional sign, digits; wraps modulo 2^32; 0 when there are no digits.
std::int32_t val(std::string_view s);
// Decimal text of n, "-" for negative values.
Str str(std::int32_t n);
// The character code modulo 256; empty for 0.
Str chr(int code);
// a followed by b; run-time error 303 when that reaches 255 characters.
Str concat(std::string_view a, std::string_view b);
// Equal apart from trailing spaces, letter case significant; an empty b
// equals only an empty a.
bool sameText(std::string_view a, std::string_view b);

// ASCII letter case of one byte.
constexpr char upperChar(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char lowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// rtrim as a view: s without its trailing spaces.
constexpr std::string_view trimmedRight(std::string_view s)
{
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// allTrim as a view, for texts that need not fit a Str.
constexpr std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return trimmedRight(s);
}

}  // namespace kelvra
