// html_writer.h - the listing as one self-contained HTML page.
//
// The page is made in one pass over the listing, which goes to two writers
// at once. The OutlineWriter writes nothing and only counts: the files
// listed, with their line counts, and the widest line. The HtmlWriter
// streams the body of the page. The head, which opens with the list of
// files and sizes the print type by the widest line, can only be written
// once the listing is done, so the front end has the body written to a
// scratch file and copies it out after the head.
//
// The text of the page is exactly the listing's text: every listed line,
// header line and form-feed line is the text of one line of a <pre>, in
// order, with bytes 128 to 255 read in the code page and then HTML-escaped
// as the characters they became (a code page may give "<" for a byte). Each
// file's lines are read in the code page its CodePageChooser gives, when
// one is set, else in the writer's. Around
// the text the writer marks command words, function names, strings,
// comments, numbers and "#include" lines, found again on the listed line
// with the word sets and the rules the formatter protects strings and
// comments by; under the modern comment rules "//" and "/* */" comments
// and the lines inside block comments and text blocks are comments too,
// read with the lister's own scanner and a state for each open file. A
// page header starts a new <pre class="page">, which the
// print stylesheet puts on a new sheet; an included file is a <details>
// section, open, named after the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format/comment_scan.h"
#include "lister/listing_writer.h"
#include "text/code_page.h"
#include "text/line_reader.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

// One file of the listing, however often it is listed.
struct OutlineFile {
    std::string name;
    int depth = 0;          // of its first listing
    int section = 0;        // the section of its first listing (the main file is 0)
    std::int64_t lines = 0; // lines of its first listing
    int listings = 0;       // how often it is listed
    std::string codePage;   // the name of the code page its bytes were read in
};

struct HtmlOutline {
    std::vector<OutlineFile> files;  // in the order they are first listed
    std::size_t widest = 0;          // columns of the widest line, number included
};

class OutlineWriter final : public ListingWriter {
public:
    explicit OutlineWriter(HtmlOutline& outline) : outline_(outline) {}

    void fileStart(std::string_view name, int depth) override;
    void pageHeader(std::string_view header) override;
    void line(std::string_view numberPrefix, std::string_view text) override;
    void fileEnd(std::string_view name, int depth, bool numbering) override;

private:
    void measure(std::size_t prefix, std::string_view text);

    HtmlOutline& outline_;
    std::unordered_map<std::string, std::size_t> known_;
    std::size_t open_[kMaxOpenReaders + 1] = {};      // the file entry of each open level
    std::int64_t counted_[kMaxOpenReaders + 1] = {};  // its lines so far
    int sections_ = 0;
    int depth_ = 0;  // the file whose lines come now
};

// The code page of each file listed, chosen when the file starts.
class CodePageChooser {
public:
    virtual ~CodePageChooser() = default;
    virtual const CodePage& forFile(std::string_view name) = 0;
};

// The bytes 128 to 255 of a single-byte code page as the page holds them:
// each one's character, escaped as that character is wherever it comes
// from ("&lt;", "&#10;"), or its UTF-8.
struct HtmlHighBytes {
    const CodePage* page = nullptr;
    char text[128][8] = {};
    std::uint8_t length[128] = {};
};

struct HtmlSettings {
    std::string_view title;
    std::uint16_t pageLength = 0;  // 0 without pages
    bool listIncludes = false;     // include lines link to their sections
    bool modernComments = false;   // "//" and "/* */" comments, text blocks
};

// Tab stops of the page, as wide as the browser's default.
inline constexpr int kHtmlTabSize = 8;

class HtmlWriter final : public ListingWriter {
public:
    HtmlWriter(Output& out, const HtmlSettings& settings, const CodePage& codePage,
               const CommandSet& commands, const FunctionSet& functions)
        : out_(out), settings_(settings), codePage_(&codePage), commands_(commands), functions_(functions)
    {
        pages_[0] = &codePage;
        useCodePage(codePage);
    }

    // Where the code page of each file comes from; none: the writer's own.
    void setChooser(CodePageChooser* chooser) { chooser_ = chooser; }

    // The page up to the listing: the head, the stylesheet, the title and
    // the list of files; handed to the output at once. A writer is used for
    // the head or for the body, not both.
    void head(const HtmlOutline& outline);
    void fileStart(std::string_view name, int depth) override;
    void pageHeader(std::string_view header) override;
    void line(std::string_view numberPrefix, std::string_view text) override;
    void fileEnd(std::string_view name, int depth, bool numbering) override;
    // Closes the body and the page and hands what is still buffered to the
    // output.
    void end();

private:
    void put(std::string_view text);
    void putNumber(std::int64_t n);
    // Listing text, escaped, bytes 128 to 255 in the code page.
    void putText(std::string_view text);
    // Command-line text (the title): UTF-8, escaped.
    void putUtf8(std::string_view text);
    // Bytes 128 to 255 are read in this code page from now on.
    void useCodePage(const CodePage& page);
    void putStyle(const HtmlOutline& outline);
    void putFileList(const HtmlOutline& outline);
    // "Code page: NAME", or each code page with the files read in it.
    void putCodePages(const HtmlOutline& outline);
    // The escaped text at out; returns the end. out has room for 6 bytes
    // a byte.
    char* escapeInto(char* out, std::string_view text) const;
    // The same from p, a byte that needs more than a copy, to end.
    char* escapeFrom(char* out, const char* p, const char* end) const;
    // A listed line, classed and escaped, at out; returns the end. out has
    // room for 31 bytes a byte.
    // marks, when given, holds the classes of the strings and comments
    // from the first non-blank byte on, found already; asRead tells a line
    // that the lister wrote as read, inside a block comment.
    char* highlightInto(char* out, std::string_view text, const std::uint8_t* marks = nullptr,
                        bool asRead = false) const;
    // Under the modern comment rules: the line by the state of its file,
    // which it moves on as the lister's reading does.
    char* highlightModern(char* out, std::string_view text);
    static void markStringsAndComment(std::string_view text, std::size_t f, std::uint8_t* cls);
    void openPre(bool page);
    void closePre();
    void flush();

    Output& out_;
    const HtmlSettings& settings_;
    const CodePage* codePage_;           // of the file whose lines come now
    const HtmlHighBytes* high_ = nullptr;  // its bytes 128 to 255
    std::vector<std::unique_ptr<HtmlHighBytes>> highTables_;  // one for each code page used
    const CodePage* pages_[kMaxOpenReaders + 1] = {};  // of each open file
    CodePageChooser* chooser_ = nullptr;
    const CommandSet& commands_;
    const FunctionSet& functions_;
    int sections_ = 0;   // sections started, the main file's included
    int depth_ = 0;      // the file whose lines come now
    CommentState comments_[kMaxOpenReaders + 1];  // of each open file, under the modern rules
    bool preOpen_ = false;
    std::size_t used_ = 0;
    static constexpr std::size_t kBufferSize = 1 << 16;
    char buffer_[kBufferSize];
};

}  // namespace kelvra
