// listing_state.h - the page and line counters of the run, shared by the
// main file and every included file and never reset.
#pragma once

#include <cstdint>

namespace kelvra {

struct ListingState {
    std::uint16_t linesOnPage = 0;  // wraps
    std::int32_t lineNumber = 0;    // the last line read, of all files
    std::uint16_t pageNumber = 0;   // the last page header written; wraps
};

}  // namespace kelvra
