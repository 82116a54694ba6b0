// fuzz_format.cpp - LineFormatter::format on arbitrary lines.
//
// Input: three control bytes, a line of word-set entries, then the source
// lines, separated by LF.
//   byte 0  tab size (0 to 15); bit 4 turns on /M
//   byte 1  case settings: command, function, variable (each 0 to 4)
//   byte 2  the indentation to start at, in tab sizes (0 to 31, kept
//           below 255 columns)
//   first line  blank-separated entries: "word" or "word,tab" for a command
//               word, "name(" for a function name
//   other lines each trimmed as the lister trims (trailing spaces, then
//               leading spaces and tabs), cut at a byte 0 and at 255 bytes;
//               the non-blank ones are formatted in order by one Indenter
//
// Under /M the lines go through as the lister hands them over: a line read
// inside a block comment or a text block must come back exactly as read,
// and every other line is checked like any line.
//
// Checked, with comments not stripped: the formatted line is the line
// received behind some leading spaces, equal to it apart from ASCII letter
// case; those spaces are the indentation before the line, less or plus one
// tab size at most; an indented line holds at most 254 characters. The only
// end allowed is run-time error 303, and only for a line that could reach
// 255 characters with its indentation, or one of 255 characters. And the
// formatter's word cache changes nothing: each of the first eight lines
// also goes through a fresh formatter (with an empty cache and its own
// Indenter kept in step), which must give the same line, indentation and
// end. (A fresh formatter costs a few hundred kilobytes of clearing, so the
// later lines are only checked against the invariant.)
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "format/indenter.h"
#include "format/line_formatter.h"
#include "fuzz_support.h"
#include "support/string_oracles.h"
#include "text/failure.h"
#include "text/string_ops.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace {

using kelvra::Str;

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (kelvra::lowerChar(a[i]) != kelvra::lowerChar(b[i])) return false;
    }
    return true;
}

std::string_view nextLine(std::string_view& rest)
{
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

struct WordSets {
    kelvra::CommandSet commands;
    kelvra::FunctionSet functions;
};

// Fills the sets the way the loader stores its entries.
void loadWords(std::string_view text, WordSets& sets)
{
    int commandCount = 0;
    int functionCount = 0;
    while (!text.empty()) {
        std::size_t end = text.find(' ');
        std::string_view entry = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (entry.empty() || entry.size() > Str::kCapacity / 2) continue;
        if (entry.back() == '(' && functionCount < kelvra::kWordSetSize) {
            entry.remove_suffix(1);
            sets.functions.set(functionCount++,
                               kelvra::substr(kelvra::concat(kelvra::toLower(entry), "("), 1,
                                              kelvra::kEntryLength));
        } else if (commandCount < kelvra::kWordSetSize) {
            std::size_t comma = entry.find(',');
            std::uint16_t tab = 0;
            if (comma != std::string_view::npos) {
                tab = static_cast<std::uint16_t>(kelvra::val(entry.substr(comma + 1)) % 5);
                entry = entry.substr(0, comma);
            }
            sets.commands.set(commandCount++, kelvra::substr(kelvra::toLower(entry), 1, kelvra::kEntryLength),
                              tab);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 3) return 0;
    kelvra::FormatOptions options;
    options.stripComments = false;
    options.tabSize = bytes[0] % 16;
    options.modernComments = (bytes[0] & 16) != 0;
    options.commandCase = bytes[1] % 5;
    options.functionCase = (bytes[1] / 5) % 5;
    options.variableCase = (bytes[1] / 25) % 5;

    std::string_view rest(reinterpret_cast<const char*>(bytes) + 3, size - 3);
    auto sets = std::make_unique<WordSets>();
    loadWords(nextLine(rest), *sets);

    kelvra::Indenter indenter;
    kelvra::Indenter coldIndenter;
    auto formatter = std::make_unique<kelvra::LineFormatter>(options, sets->commands, sets->functions, indenter);
    auto cold = std::make_unique<std::optional<kelvra::LineFormatter>>();
    const unsigned t = options.tabSize;
    for (unsigned level = 0; level < bytes[2] % 32u && (level + 1) * t < Str::kCapacity - 1; ++level) {
        Str dummy("x");
        Str coldDummy("x");
        indenter.setPending(kelvra::kTabIndent);
        indenter.apply(dummy, options.tabSize);
        coldIndenter.setPending(kelvra::kTabIndent);
        coldIndenter.apply(coldDummy, options.tabSize);
    }

    kelvra::CommentState comments;
    kelvra::CommentState coldComments;
    for (int lineIndex = 0; !rest.empty(); ++lineIndex) {
        std::string_view raw = nextLine(rest);
        raw = raw.substr(0, raw.find('\0'));
        raw = raw.substr(0, Str::kCapacity);
        const bool compare = lineIndex < 8;
        if (options.modernComments && comments.pending()) {
            Str asRead(raw);
            if (formatter->passesThrough(asRead, comments)) {
                FUZZ_CHECK(asRead.view() == raw);
                continue;
            }
        }
        const Str received = kelvra::ltrim(kelvra::rtrim(raw));
        if (kelvra::isBlank(received)) continue;

        const unsigned before = indenter.indentation();
        Str line = received;
        Str coldLine = received;
        bool coldEnded = false;
        if (compare) {
            cold->emplace(options, sets->commands, sets->functions, coldIndenter);
            try {
                coldComments = comments;
                (*cold)->format(coldLine, coldComments);
            } catch (const kelvra::Failure&) {
                coldEnded = true;
            }
        }
        try {
            formatter->format(line, comments);
        } catch (const kelvra::Failure& failure) {
            FUZZ_CHECK(coldEnded || !compare);
            FUZZ_CHECK(failure.exitCode == kelvra::kExitRuntimeError);
            FUZZ_CHECK(failure.number == kelvra::kErrorStringTooLong);
            FUZZ_CHECK(received.size() == Str::kCapacity || received.size() + before + t >= Str::kCapacity);
            return 0;  // the program ends here
        }
        if (compare) {
            FUZZ_CHECK(!coldEnded);
            FUZZ_CHECK(line.view() == coldLine.view());
            FUZZ_CHECK(indenter.indentation() == coldIndenter.indentation());
            FUZZ_CHECK(coldComments.inBlock == comments.inBlock && coldComments.inText == comments.inText);
        }
        FUZZ_CHECK(indenter.pending() == kelvra::kTabNone);

        std::string_view out = line.view();
        std::size_t lead = out.find_first_not_of(' ');
        FUZZ_CHECK(lead != std::string_view::npos);
        FUZZ_CHECK(sameIgnoringCase(out.substr(lead), received.view()));
        FUZZ_CHECK(lead == before || lead == before + t || (before >= t && lead == before - t));
        FUZZ_CHECK(lead == 0 || out.size() < Str::kCapacity);
    }
    return 0;
}
