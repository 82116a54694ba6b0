// code_page.h - the bytes of a listing as UTF-8 text.
//
// TALIM sources are byte text: bytes 1 to 127 are ASCII, and bytes 128 to
// 255 mean what the code page of the machine that wrote them says (the DOS
// code page 437 for most old programs). A CodePage holds, for each of those
// bytes, its character written as UTF-8, built once from the system's own
// converter (iconv on POSIX, MultiByteToWideChar on Windows), or, for the
// default code page 437, from the program's own copy of it. A byte the
// code page does not define stands for U+FFFD, so no byte is ever dropped.
// The code page "utf-8" has no table: its sequences are validated as they
// come, and each byte of an invalid one is U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvra {

class CodePage {
public:
    // Builds the table of the named code page ("cp437", "latin1", "utf-8",
    // any name the system's converter knows). False for an unknown name.
    bool load(std::string_view name);

    [[nodiscard]] bool isUtf8() const { return utf8_; }
    // The UTF-8 of byte b (128 to 255) read in a single-byte code page.
    [[nodiscard]] std::string_view utf8Of(unsigned char b) const
    {
        return {bytes_[b - 128], length_[b - 128]};
    }

private:
    char bytes_[128][4] = {};
    std::uint8_t length_[128] = {};
    bool utf8_ = false;
};

// The UTF-8 bytes of a code point (at most 4); the count written.
std::size_t encodeUtf8(char32_t codePoint, char* out);

// The length of the valid UTF-8 sequence at the start of text (2 to 4), or
// 0 when text does not start with one. The first byte is 128 or more.
std::size_t validUtf8Length(std::string_view text);

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Whether a text handed over in pieces is valid UTF-8, a sequence may be
// cut between two pieces. ASCII alone is valid, and tells no byte of 128 or
// more.
class Utf8Check {
public:
    // The next piece; false once the text is known not to be UTF-8.
    bool add(std::string_view piece);
    // Valid to the end (no sequence left open).
    [[nodiscard]] bool valid() const { return valid_ && pending_ == 0; }
    [[nodiscard]] bool sawHighByte() const { return sawHigh_; }

private:
    char pendingBytes_[4] = {};
    std::size_t pending_ = 0;  // bytes of a sequence the last piece cut
    bool valid_ = true;
    bool sawHigh_ = false;
};

namespace sys {

// The system's converter: fills table[i] with the code point of byte 128 + i
// in the named code page, kReplacementCharacter where the byte means no
// character. False when the system knows no such code page.
bool codePageTable(std::string_view name, char32_t (&table)[128]);

}  // namespace sys

}  // namespace kelvra
