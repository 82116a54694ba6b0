// listing_writer.h - where the lister's output goes, as events.
//
// The lister decides what the listing holds: which lines, their numbers,
// the page headers, where each file starts and ends. A writer decides how
// that looks. ClassicWriter turns the events into the classic bytes (CR LF
// before each line, form feeds as lines of their own); other writers render
// the same events in their own form.
#pragma once

#include <string_view>

#include "text/output.h"

namespace kelvra {

class ListingWriter {
public:
    virtual ~ListingWriter() = default;
    // A file starts being listed: the main file at depth 0, includes deeper.
    virtual void fileStart(std::string_view name, int depth) = 0;
    // Under numbering: the form feed line, then the header "name Page n".
    virtual void pageHeader(std::string_view header) = 0;
    // One listed line: numberPrefix is "12: " under numbering, else empty.
    virtual void line(std::string_view numberPrefix, std::string_view text) = 0;
    // A file is done; under numbering its closing form feed line follows.
    virtual void fileEnd(std::string_view name, int depth, bool numbering) = 0;
};

class ClassicWriter final : public ListingWriter {
public:
    explicit ClassicWriter(Output& out) : out_(out) {}

    void fileStart(std::string_view, int) override {}
    void pageHeader(std::string_view header) override
    {
        out_.printLine(kFormFeedLine);
        out_.printLine(header);
    }
    void line(std::string_view numberPrefix, std::string_view text) override
    {
        if (numberPrefix.empty()) {
            out_.printLine(text);
        } else {
            out_.printLine(numberPrefix, text);
        }
    }
    void fileEnd(std::string_view, int, bool numbering) override
    {
        if (numbering) out_.printLine(kFormFeedLine);
    }

private:
    static constexpr std::string_view kFormFeedLine = "\f";
    Output& out_;
};

// The same listing to two writers, first to first.
class BothWriters final : public ListingWriter {
public:
    BothWriters(ListingWriter& first, ListingWriter& second) : first_(first), second_(second) {}

    void fileStart(std::string_view name, int depth) override
    {
        first_.fileStart(name, depth);
        second_.fileStart(name, depth);
    }
    void pageHeader(std::string_view header) override
    {
        first_.pageHeader(header);
        second_.pageHeader(header);
    }
    void line(std::string_view numberPrefix, std::string_view text) override
    {
        first_.line(numberPrefix, text);
        second_.line(numberPrefix, text);
    }
    void fileEnd(std::string_view name, int depth, bool numbering) override
    {
        first_.fileEnd(name, depth, numbering);
        second_.fileEnd(name, depth, numbering);
    }

private:
    ListingWriter& first_;
    ListingWriter& second_;
};

}  // namespace kelvra
