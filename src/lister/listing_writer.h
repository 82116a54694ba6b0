// listing_writer.h - where the lister's output goes.
//
// The lister reports what it lists as events: a file starts, a page
// header, a listed line, a file ends. A writer turns them into bytes: the
// classic listing (ClassicWriter), an HTML page (HtmlWriter), or nothing
// at all but counts.
#pragma once

#include <string_view>

namespace kelvra {

class ListingWriter {
public:
    virtual ~ListingWriter() = default;
    virtual void fileStart(std::string_view name, int depth) = 0; // main file depth 0, includes 1, 2, ...
    virtual void pageHeader(std::string_view header) = 0;         // under /P: the form feed line, then "name Page n"
    virtual void line(std::string_view numberPrefix, std::string_view text) = 0; // prefix "12: " under /P, else ""
    virtual void fileEnd(std::string_view name, int depth, bool numbering) = 0;  // under /P the closing form feed line
};

}  // namespace kelvra
