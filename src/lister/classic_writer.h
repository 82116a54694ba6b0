// classic_writer.h - the listing as the classic bytes: CR LF before each
// line, the form feed line before each page header and at the end of each
// file under /P.
#pragma once

#include "lister/listing_writer.h"

namespace kelvra {

class ClassicWriter final : public ListingWriter {
public:
    void fileStart(std::string_view name, int depth) override;
    void pageHeader(std::string_view header) override;
    void line(std::string_view numberPrefix, std::string_view text) override;
    void fileEnd(std::string_view name, int depth, bool numbering) override;
};

}  // namespace kelvra
