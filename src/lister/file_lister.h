// file_lister.h - listing a source file, and the files it includes.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/line_formatter.h"
#include "lister/listing_writer.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/str.h"
#include "text/sys.h"

namespace kelvra {

// The settings of one listing, filled once from the options.
struct ListerOptions : FormatOptions {
    bool listIncludes = false;      // /I
    bool numbering = false;         // /P: page headers and line numbers
    std::uint16_t pageLength = 66;  // /Px
};

// The page and line counters of the run, shared by the main file and every
// included file and never reset.
struct ListingState {
    std::uint16_t linesOnPage = 0;  // wraps
    std::int32_t lineNumber = 0;    // the last line read, of all files
    std::uint16_t pageNumber = 0;   // the last page header written; wraps
};

// Lines laid out by a whole-file reading (the structured layout of the new
// modes) in place of the line formatter's: the line of the file, formatted,
// or false to let the line formatter do it. inComment tells a line inside a
// block comment or a verbatim region, where no include is looked for.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual bool formattedLine(std::string_view file, long lineInFile, Str& line, bool& inComment) = 0;
};

class FileLister {
public:
    FileLister(ReaderTable& readers, const ListerOptions& options, ListingState& state,
               LineFormatter& formatter, ListingWriter& writer)
        : readers_(readers), options_(options), state_(state), formatter_(formatter), writer_(writer)
    {
    }

    // Lists the file, and under /I each included file right after its
    // directive. Raises exit code 1 when a file cannot be opened or an
    // include would open a file already being listed, 6 when one cannot be
    // read.
    void list(std::string_view name);

    // Warnings go here (none without).
    void setWarnings(WarningSink* warnings) { warnings_ = warnings; }
    // Formatted lines come from here first (none without).
    void setLineSource(LineSource* source) { source_ = source; }
    // A file that is this one is never read: standard output is written to
    // it, and listing it would grow it for ever.
    void setOutputFile(sys::FileId output) { output_ = output; }

    // The file name an "#include" line asks for, lower case, or false when
    // the formatted line is no include directive. Under /M an unquoted name
    // also ends at a "//" or "/*" comment.
    static bool includeName(std::string_view formattedLine, Str& name, bool modernComments = false);

private:
    // Opens the file by its name or under the prefix, and makes sure it is
    // not one of the files being listed.
    void openSource(LineReader& reader, const Str& name);
    void writePageHeader(std::string_view name);
    // Lists the lines of an open file.
    void listLines(LineReader& reader, const Str& name, long& lineInFile);
    // Writes a formatted line, with its number under /P and, on the first
    // line of a file that begins with one, the byte-order mark.
    void writeLine(const Str& line, bool byteOrderMark);

    ReaderTable& readers_;
    const ListerOptions& options_;
    ListingState& state_;
    LineFormatter& formatter_;
    ListingWriter& writer_;
    // The files being listed now, outermost first: an include of one of
    // them would never end.
    sys::FileId open_[kMaxOpenReaders + 1];
    int depth_ = 0;
    WarningSink* warnings_ = nullptr;
    LineSource* source_ = nullptr;
    sys::FileId output_;
};

// The directory prefix tried for a file that cannot be opened by its own
// name: "TALIM.HDR", or "TALIM_HDR" for shells that cannot export a dot.
Str includePrefix(const sys::Ops& ops);

// The rule for a source name: the name as given, else includePrefix() and
// the name. Opening raises run-time error 303 when the joined name would
// reach 255 characters; the probe, which must not end a run, answers false.
bool openSourceFile(ReaderTable& readers, LineReader& reader, std::string_view name, bool include = false);
bool canOpenSourceFile(ReaderTable& readers, std::string_view name);

}  // namespace kelvra
