// code_page.cpp - the UTF-8 table of a code page, and UTF-8 itself.
#include "text/code_page.h"

#include <cstdint>
#include <cstring>

namespace kelvra {

namespace {

// Whether name, in any letter case, is one of the names (of at most 8 letters).
bool isNamed(std::string_view name, std::string_view first, std::string_view second)
{
    char low[8];
    if (name.size() > sizeof low) return false;
    std::size_t n = 0;
    for (char c : name) {
        low[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view s(low, n);
    return s == first || s == second;
}

// The DOS code page 437, the default of the HTML page, as the systems'
// converters give it: kept here, so the default needs no converter loaded.
constexpr char32_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

}  // namespace

std::size_t encodeUtf8(char32_t cp, char* out)
{
    // Surrogates and values past U+10FFFF have no UTF-8 form, so they are written as U+FFFD, which
    // takes three bytes.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

std::size_t validUtf8Length(std::string_view text)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Read before any size test, so text must not be empty.
    unsigned char b = at(0);
    std::size_t need;
    unsigned char low = 0x80;   // the range of the second byte
    unsigned char high = 0xBF;
    // C0 and C1 are left out: they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        if (b == 0xE0) low = 0xA0;       // no overlong forms
        if (b == 0xED) high = 0x9F;      // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        // A second byte below 0x90 would encode a value under U+10000, which belongs in three
        // bytes.
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;      // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < need) return 0;
    if (at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < need; ++i) {
        if (!isContinuation(at(i))) return 0;
    }
    return need;
}

namespace {

// The length of the sequence that starts with b, from its first byte; 0
// for a byte that starts none.
std::size_t sequenceLength(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

}  // namespace

bool Utf8Check::add(std::string_view piece)
{
    if (!valid_) return false;
    std::size_t i = 0;
    if (pending_ != 0) {
        // The sequence the last piece cut, completed from this one.
        const std::size_t need = sequenceLength(static_cast<unsigned char>(pendingBytes_[0]));
        while (pending_ < need && i < piece.size()) pendingBytes_[pending_++] = piece[i++];
        // A piece may be too short to finish the sequence; the bytes gathered so far wait for a
        // later call.
        if (pending_ < need) return true;
        valid_ = validUtf8Length(std::string_view(pendingBytes_, pending_)) == need;
        pending_ = 0;
        if (!valid_) return false;
    }
    const char* p = piece.data();
    const std::size_t n = piece.size();
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // ASCII bytes have the top bit clear, so one mask tests all eight whatever the byte
            // order.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(p[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        sawHigh_ = true;
        const std::size_t need = sequenceLength(b);
        if (need == 0) return valid_ = false;
        // With E2 82 at the end of a piece, need is 3 and 2 bytes are left: both are kept, and
        // valid() stays false until the third arrives and passes.
        if (n - i < need) {
            // Cut: checked whole when the next piece completes it.
            std::memcpy(pendingBytes_, p + i, n - i);
            pending_ = n - i;
            return true;
        }
        const std::size_t len = validUtf8Length(std::string_view(p + i, n - i));
        if (len == 0) return valid_ = false;
        i += len;
    }
    return true;
}

bool CodePage::load(std::string_view name)
{
    utf8_ = isNamed(name, "utf-8", "utf8");
    char32_t table[128];
    if (utf8_) {
        for (char32_t& c : table) c = kReplacementCharacter;
    } else if (isNamed(name, "cp437", "ibm437")) {
        std::memcpy(table, kCodePage437, sizeof table);
    } else if (!sys::codePageTable(name, table)) {
        return false;
    }
    for (int i = 0; i < 128; ++i) {
        length_[i] = static_cast<std::uint8_t>(encodeUtf8(table[i], bytes_[i]));
    }
    return true;
}

}  // namespace kelvra
