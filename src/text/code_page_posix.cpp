// code_page_posix.cpp - the code-page table from iconv.
//
// Each byte from 128 to 255 is converted alone, from the code page to
// UTF-32 in little-endian order; a byte iconv refuses, or one that starts a
// sequence of a multi-byte code page, stands for U+FFFD.
#include <iconv.h>

#include <cstring>
#include <string>

#include "text/code_page.h"

namespace kelvra::sys {

bool codePageTable(std::string_view name, char32_t (&table)[128])
{
    const std::string from(name);
    iconv_t cd = iconv_open("UTF-32LE", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    for (int i = 0; i < 128; ++i) {
        char in[1] = {static_cast<char>(128 + i)};
        unsigned char out[8];
        char* inPtr = in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        table[i] = kReplacementCharacter;
        if (r != static_cast<std::size_t>(-1) && inLeft == 0 && sizeof out - outLeft == 4) {
            table[i] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                             static_cast<std::uint32_t>(out[3]) << 24);
        }
    }
    return iconv_close(cd) == 0;
}

}  // namespace kelvra::sys
