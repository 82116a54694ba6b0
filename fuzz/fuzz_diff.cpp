// fuzz_diff.cpp - the diff written as it is made, on arbitrary pairs of
// texts, against dtl's diff of the whole texts.
//
// Input: the old text, a byte 0, the new text (no byte 0: the new text is
// the old one with its letters' case swapped on every other line).
// Checked: every piece handed over ends with a line end; the diff less its
// hunk headers is dtl's (dtl numbers the hunks of a third pass wrongly);
// applied as its headers say it gives the new text; nothing when the texts
// are equal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/unified_diff.h"
#include "fuzz_support.h"
#include "support/whole_diff.h"

namespace {

class Pieces : public kelvra::cli::DiffSink {
public:
    void write(std::string_view text) override
    {
        FUZZ_CHECK(!text.empty() && text.back() == '\n');
        all.append(text);
    }
    std::string all;
};

std::string everyOtherLineSwapped(std::string_view text)
{
    std::string out(text);
    bool swap = false;
    for (char& c : out) {
        if (swap && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (swap && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\n') swap = !swap;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    const std::string before(input.substr(0, zero));
    const std::string after =
        zero == std::string_view::npos ? everyOtherLineSwapped(before) : std::string(input.substr(zero + 1));
    Pieces sink;
    kelvra::cli::writeUnifiedDiff("f.prg", before, after, sink);
    if (before == after) {
        FUZZ_CHECK(sink.all.empty());
        return 0;
    }
    const std::string reference = kelvra::test::wholeDiff("f.prg", before, after);
    if (kelvra::test::withoutHunkHeaders(sink.all) != kelvra::test::withoutHunkHeaders(reference)) {
        kelvra::fuzz::showDifference(sink.all, reference);
        FUZZ_CHECK(!"the diff's hunks are dtl's");
    }
    std::string error;
    const std::string applied = kelvra::test::applyStrictly(before, sink.all, error);
    if (!error.empty() || applied != after) {
        kelvra::fuzz::showDifference(applied, after);
        FUZZ_CHECK(!"the diff applies as numbered");
    }
    return 0;
}
