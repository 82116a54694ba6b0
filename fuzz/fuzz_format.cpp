// fuzz_format.cpp - LineFormatter::format on arbitrary lines, against the
// reference model.
//
// Input: three control bytes, a line of word-set entries, then the source
// lines, separated by LF.
//   byte 0  tab size (bits 0-3, 0 to 15); bit 4 strips comments (/S);
//           bit 5 reads modern comments (/M)
//   byte 1  case settings: command, function, variable (each 0 to 4)
//   byte 2  the indentation to start at, in tab sizes (0 to 31, kept
//           below 255 columns)
//   first line  blank-separated entries: "word" or "word,tab" for a command
//               word, "name(" for a function name
//   other lines each trimmed as the lister trims (trailing spaces, then
//               leading spaces and tabs), cut at a byte 0 and at 255 bytes;
//               the non-blank ones are formatted in order by one Indenter
//
// Checked: each formatted line, the indentation after it and the end of the
// run (run-time error 303 and its report) are exactly those of the
// reference model's formatter. And, as quick checks of their own, with
// comments not stripped: the formatted line is the line received behind
// some leading spaces, equal to it apart from ASCII letter case; those
// spaces are the indentation before the line, less or plus one tab size at
// most; an indented line holds at most 254 characters; 303 comes only for
// a line that could reach 255 characters.
//
// The reference model knows the classic comments only. Under /M the lines
// are fed as the lister feeds them (a line that begins inside a block
// comment or a text block is offered as read first) and the quick checks
// hold: such a line comes back exactly as read; every other line keeps its
// characters behind its indentation, apart from letter case.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "format/indenter.h"
#include "format/line_formatter.h"
#include "fuzz_support.h"
#include "support/reference_model.h"
#include "format/comment_scan.h"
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
    kelvra::reference::WordSets model;
};

// Fills the sets the way the loader stores its entries, the program's and
// the model's alike.
void loadWords(std::string_view text, WordSets& sets)
{
    while (!text.empty()) {
        std::size_t end = text.find(' ');
        std::string_view entry = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (entry.empty() || entry.size() > Str::kCapacity / 2) continue;
        if (entry.back() == '(' && sets.model.functions.size() < kelvra::kWordSetSize) {
            entry.remove_suffix(1);
            Str stored = kelvra::substr(kelvra::concat(kelvra::toLower(entry), "("), 1, kelvra::kEntryLength);
            sets.functions.set(static_cast<int>(sets.model.functions.size()), stored);
            sets.model.functions.emplace_back(stored.view());
        } else if (sets.model.commands.size() < kelvra::kWordSetSize) {
            std::size_t comma = entry.find(',');
            std::uint16_t tab = 0;
            if (comma != std::string_view::npos) {
                tab = static_cast<std::uint16_t>(kelvra::val(entry.substr(comma + 1)) % 5);
                entry = entry.substr(0, comma);
            }
            Str stored = kelvra::substr(kelvra::toLower(entry), 1, kelvra::kEntryLength);
            sets.commands.set(static_cast<int>(sets.model.commands.size()), stored, tab);
            sets.model.commands.push_back({std::string(stored.view()), tab});
        }
    }
}

// The quick checks of a line formatted with its comments kept: the line
// received behind some leading spaces, equal to it apart from letter case;
// those spaces the indentation before it, less or plus one tab size at most;
// an indented line of at most 254 characters.
void checkKeptCharacters(const Str& line, const Str& received, unsigned before, unsigned t)
{
    std::string_view out = line.view();
    std::size_t lead = out.find_first_not_of(' ');
    FUZZ_CHECK(lead != std::string_view::npos);
    FUZZ_CHECK(sameIgnoringCase(out.substr(lead), received.view()));
    FUZZ_CHECK(lead == before || lead == before + t || (before >= t && lead == before - t));
    FUZZ_CHECK(lead == 0 || out.size() < Str::kCapacity);
}

// Under /M: the quick checks only.
int modernRun(const kelvra::FormatOptions& options, std::uint8_t levels, std::string_view rest, const WordSets& sets)
{
    kelvra::Indenter indenter;
    auto formatter = std::make_unique<kelvra::LineFormatter>(options, sets.commands, sets.functions, indenter);
    const unsigned t = options.tabSize;
    for (unsigned level = 0; level < levels % 32u && (level + 1) * t < Str::kCapacity - 1; ++level) {
        Str dummy("x");
        indenter.setPending(kelvra::kTabIndent);
        indenter.apply(dummy, options.tabSize);
    }
    kelvra::CommentState comments;
    while (!rest.empty()) {
        std::string_view raw = nextLine(rest);
        raw = raw.substr(0, raw.find('\0'));
        raw = raw.substr(0, Str::kCapacity);
        if (comments.pending()) {
            Str asRead(raw);
            if (formatter->passesThrough(asRead, comments)) {
                FUZZ_CHECK(options.stripComments || asRead.view() == raw);
                continue;
            }
        }
        const Str received = kelvra::ltrim(kelvra::rtrim(raw));
        if (kelvra::isBlank(received)) continue;
        const unsigned before = indenter.indentation();
        Str line = received;
        try {
            formatter->format(line, comments);
        } catch (const kelvra::Failure& failure) {
            FUZZ_CHECK(failure.number == kelvra::kErrorStringTooLong);
            FUZZ_CHECK(received.size() == Str::kCapacity || received.size() + before + t >= Str::kCapacity);
            return 0;  // the program ends here
        }
        FUZZ_CHECK(indenter.pending() == kelvra::kTabNone);
        if (!options.stripComments) checkKeptCharacters(line, received, before, t);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 3) return 0;
    kelvra::FormatOptions options;
    options.stripComments = (bytes[0] & 16) != 0;
    options.modernComments = (bytes[0] & 32) != 0;
    options.tabSize = bytes[0] % 16;
    options.commandCase = bytes[1] % 5;
    options.functionCase = (bytes[1] / 5) % 5;
    options.variableCase = (bytes[1] / 25) % 5;
    kelvra::reference::Options modelOptions;
    modelOptions.stripComments = options.stripComments;
    modelOptions.tabSize = options.tabSize;
    modelOptions.commandCase = options.commandCase;
    modelOptions.functionCase = options.functionCase;
    modelOptions.variableCase = options.variableCase;

    std::string_view rest(reinterpret_cast<const char*>(bytes) + 3, size - 3);
    auto sets = std::make_unique<WordSets>();
    loadWords(nextLine(rest), *sets);

    if (options.modernComments) return modernRun(options, bytes[2], rest, *sets);
    kelvra::Indenter indenter;
    auto formatter = std::make_unique<kelvra::LineFormatter>(options, sets->commands, sets->functions, indenter);
    kelvra::reference::Formatter model(modelOptions, sets->model);
    const unsigned t = options.tabSize;
    for (unsigned level = 0; level < bytes[2] % 32u && (level + 1) * t < Str::kCapacity - 1; ++level) {
        Str dummy("x");
        indenter.setPending(kelvra::kTabIndent);
        indenter.apply(dummy, options.tabSize);
    }
    model.indentation = indenter.indentation();

    while (!rest.empty()) {
        std::string_view raw = nextLine(rest);
        raw = raw.substr(0, raw.find('\0'));
        raw = raw.substr(0, Str::kCapacity);
        const Str received = kelvra::ltrim(kelvra::rtrim(raw));
        if (kelvra::isBlank(received)) continue;

        const unsigned before = indenter.indentation();
        Str line = received;
        bool ended = false;
        std::string report;
        try {
            formatter->format(line);
        } catch (const kelvra::Failure& failure) {
            FUZZ_CHECK(failure.exitCode == kelvra::kExitRuntimeError);
            ended = true;
            report = kelvra::reference::runtimeReport(failure.number);
        }
        std::string expected;
        std::uint16_t error = kelvra::reference::guarded([&] { expected = model.format(std::string(received.view())); });
        FUZZ_CHECK(ended == (error != 0));
        if (ended) {
            FUZZ_CHECK(report == kelvra::reference::runtimeReport(error));
            FUZZ_CHECK(received.size() == Str::kCapacity || received.size() + before + t >= Str::kCapacity);
            return 0;  // the program ends here
        }
        FUZZ_CHECK(report.empty());
        if (line.view() != expected) kelvra::fuzz::showDifference(line.view(), expected);
        FUZZ_CHECK(line.view() == expected);
        FUZZ_CHECK(indenter.indentation() == model.indentation);
        FUZZ_CHECK(indenter.pending() == kelvra::kTabNone);
        if (!options.stripComments) checkKeptCharacters(line, received, before, t);
    }
    return 0;
}
