// byte_scan.h - finding the first of a few bytes in a run, eight at a time.
//
// The inner loops of the reader and the formatter look for a handful of
// bytes (line ends, quotes, comment markers) in text that mostly holds
// none of them. Testing a 64-bit word for the bytes at once keeps those
// loops short on every processor; the byte-wise test finishes the word
// that holds a match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelvra {

namespace detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Non-zero when some byte of word equals value.
inline std::uint64_t holdsByte(std::uint64_t word, unsigned char value)
{
    std::uint64_t x = word ^ (kOnes * value);
    return (x - kOnes) & ~x & kHighs;
}

}  // namespace detail

// The length of the run at p, at most n bytes, that holds none of a, b, c, d.
inline std::size_t runWithout(const char* p, std::size_t n, unsigned char a, unsigned char b,
                              unsigned char c, unsigned char d)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if ((detail::holdsByte(word, a) | detail::holdsByte(word, b) | detail::holdsByte(word, c) |
             detail::holdsByte(word, d)) != 0) {
            break;
        }
    }
    for (; i < n; ++i) {
        auto x = static_cast<unsigned char>(p[i]);
        if (x == a || x == b || x == c || x == d) return i;
    }
    return n;
}

// The length of the run at p, at most n bytes, without the byte a.
inline std::size_t runWithout(const char* p, std::size_t n, unsigned char a)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (detail::holdsByte(word, a) != 0) break;
    }
    while (i < n && static_cast<unsigned char>(p[i]) != a) ++i;
    return i;
}

// The 32-bit FNV-1a hash of text: the word index and the word cache both
// spread words by it. A loop that reads a word byte by byte anyway can
// hash it on the way: hashStep from kHashSeed over its bytes gives
// hashBytes.
inline constexpr std::uint32_t kHashSeed = 2166136261u;

constexpr std::uint32_t hashStep(std::uint32_t h, char c)
{
    return (h ^ static_cast<unsigned char>(c)) * 16777619u;
}

constexpr std::uint32_t hashBytes(std::string_view text)
{
    std::uint32_t h = kHashSeed;
    for (char c : text) h = hashStep(h, c);
    return h;
}

// Whether the n bytes at a and b are equal; for the short texts of words.
inline bool sameBytes(const char* a, const char* b, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace kelvra
