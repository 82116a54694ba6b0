// classic_writer.cpp - the classic listing through the console.
#include "lister/classic_writer.h"

#include "text/console.h"
#include "text/str.h"

namespace kelvra {

namespace {

constexpr std::string_view kFormFeedLine = "\f";

}  // namespace

void ClassicWriter::fileStart(std::string_view, int)
{
}

void ClassicWriter::pageHeader(std::string_view header)
{
    printLine(kFormFeedLine);
    printLine(header);
}

void ClassicWriter::line(std::string_view numberPrefix, std::string_view text)
{
    if (numberPrefix.empty()) {
        printLine(text);
        return;
    }
    // The lister has checked that prefix and text fit one string.
    Str numbered(numberPrefix);
    numbered.append(text);
    printLine(numbered);
}

void ClassicWriter::fileEnd(std::string_view, int, bool numbering)
{
    if (numbering) printLine(kFormFeedLine);
}

}  // namespace kelvra
