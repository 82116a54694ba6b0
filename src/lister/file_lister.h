// file_lister.h - listing a source file, and the files it includes,
// through a ListingWriter.
#pragma once

#include <string_view>

#include "app/lister_options.h"
#include "format/line_formatter.h"
#include "lister/listing_state.h"
#include "lister/listing_writer.h"
#include "text/line_reader.h"
#include "text/str.h"
#include "text/sys.h"

namespace kelvra {

class FileLister {
public:
    FileLister(const ListerOptions& options, ListingState& state, LineFormatter& formatter,
               ListingWriter& writer)
        : options_(options), state_(state), formatter_(formatter), writer_(writer)
    {
    }

    // Lists the file, and under /I each included file right after its
    // directive. Ends the program when a file cannot be opened (exit 1) or
    // read (exit 6), or an include would open a file already being listed.
    void list(std::string_view name);

    // The file name an "#include" line asks for, lower case, or false when
    // the formatted line is no include directive.
    static bool includeName(std::string_view formattedLine, Str& name);

private:
    void writePageHeader(std::string_view name);

    const ListerOptions& options_;
    ListingState& state_;
    LineFormatter& formatter_;
    ListingWriter& writer_;
    // The files being listed now, outermost first: an include of one of
    // them would never end.
    sys::FileId open_[kMaxOpenReaders + 1];
    int depth_ = 0;
};

// The directory prefix tried for a file that cannot be opened by its own
// name: "TALIM.HDR", or "TALIM_HDR" for shells that cannot export a dot.
Str includePrefix();

}  // namespace kelvra
