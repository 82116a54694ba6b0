// string_oracles.h - string operations that only the tests use.
//
// The program's fast paths do these things in place (the case
// replacement, the trims of the lister); these plain forms are what they
// must agree with, so the tests keep them as oracles. Same conventions as
// text/string_ops.h: 1-based positions, 16-bit arguments, run-time error
// 303 for a result that would not fit a Str.
#pragma once

#include <string_view>

#include "text/string_ops.h"

namespace kelvra {

// Position of the n-th occurrence, overlapping ones counted; 0 when n < 1.
int atNth(std::string_view needle, std::string_view hay, int n);
// Replaces count characters (taken unsigned) at start (0 acts as 1) by insert.
Str stuff(std::string_view s, int start, int count, std::string_view insert);
// Replaces occurrences of search by repl, beginning with occurrence number
// first (0 acts as 1), at most maxCount times (both taken unsigned).
// Replaced text is not searched again.
Str strtran(std::string_view s, std::string_view search, std::string_view repl, int first,
            int maxCount);
// n spaces (n taken unsigned).
Str spaces(int n);
// Leading spaces and tabs / trailing spaces removed.
Str ltrim(std::string_view s);
Str rtrim(std::string_view s);

}  // namespace kelvra
