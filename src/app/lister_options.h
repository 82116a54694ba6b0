// lister_options.h - the settings of one run, filled once from the options.
#pragma once

#include <cstdint>

namespace kelvra {

struct ListerOptions {
    bool stripComments = false;     // /S
    bool modernComments = false;    // /M: "//" and "/* */" comments, text blocks
    bool listIncludes = false;      // /I
    bool numbering = false;         // /P: page headers and line numbers
    std::uint16_t pageLength = 66;  // /Px
    std::uint16_t tabSize = 3;      // /Tx
    std::uint16_t commandCase = 2;  // /Cx, a CaseSetting
    std::uint16_t functionCase = 2; // /Fx
    std::uint16_t variableCase = 2; // /Vx
};

}  // namespace kelvra
