// fuzz_format.cpp - LineFormatter::format on arbitrary lines and word sets,
// against the reference model.
//
// Input: three control bytes, a line of word-set entries, then the source
// lines, separated by LF.
//   byte 0  tab size (bits 0-3, 0 to 15); bit 4 strips comments (/S);
//           bit 5 reads modern comments (/M)
//   byte 1  case settings: command, function, variable (each 0 to 4)
//   byte 2  the indentation to start at, in tab sizes (0 to 31, kept
//           below 255 columns)
//   first line  blank-separated entries: "name(" is a line "name" of
//               function.txt, anything else a line of commands.txt
//               ("word" or "word,tab", the tab command as written)
//   other lines each cut at 255 bytes; one holding a byte 0 is left out,
//               as the reader never hands one out. As the lister does,
//               under /M a line is first offered as read while a block
//               comment or a text block is open, else it is trimmed
//               (trailing spaces, then leading spaces and tabs) and, when
//               not blank, formatted
//
// The two word-set files lie in an in-memory file system; the program's
// loader reads them for the program and the model's own loader for the
// model. Checked: both loaders end alike (the same exit code), and then
// each line written as read, each formatted line, the indentation after it
// and the end of the run (run-time error 303 and its report) are exactly
// the model's. With comments kept and no /M, also: the formatted line is
// the line received behind its indentation, apart from ASCII letter case.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "format/comment_scan.h"
#include "format/indenter.h"
#include "format/line_formatter.h"
#include "fuzz_support.h"
#include "support/memory_fs.h"
#include "support/reference_model.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"
#include "wordsets/word_set_loader.h"

namespace {

using kelvra::Str;

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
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

// The trims of the lister: trailing spaces, then leading spaces and tabs.
std::string trimmed(std::string_view raw)
{
    while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
    while (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t')) raw.remove_prefix(1);
    return std::string(raw);
}

// The entries as the lines of the two files, CR LF after each; a file with
// no entry holds one empty line.
void wordSetFiles(std::string_view entries, std::string& commands, std::string& functions)
{
    while (!entries.empty()) {
        std::size_t end = entries.find(' ');
        std::string_view entry = entries.substr(0, end);
        entries = end == std::string_view::npos ? std::string_view() : entries.substr(end + 1);
        if (entry.empty()) continue;
        if (entry.back() == '(') {
            functions.append(entry.substr(0, entry.size() - 1)).append("\r\n");
        } else {
            commands.append(entry).append("\r\n");
        }
    }
    if (commands.empty()) commands = "\r\n";
    if (functions.empty()) functions = "\r\n";
}

struct ProgramSets {
    kelvra::CommandSet commands;
    kelvra::FunctionSet functions;
};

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
    modelOptions.modernComments = options.modernComments;
    modelOptions.tabSize = options.tabSize;
    modelOptions.commandCase = options.commandCase;
    modelOptions.functionCase = options.functionCase;
    modelOptions.variableCase = options.variableCase;

    std::string_view rest(reinterpret_cast<const char*>(bytes) + 3, size - 3);
    std::string commandsText;
    std::string functionsText;
    wordSetFiles(nextLine(rest), commandsText, functionsText);
    kelvra::test::MemoryFs fs("/proj");
    fs.writeFile("commands.txt", commandsText);
    fs.writeFile("function.txt", functionsText);

    auto sets = std::make_unique<ProgramSets>();
    int loaded = 0;
    {
        kelvra::test::MemoryFsOps files(fs, kelvra::fuzz::quietOps(kelvra::sys::platformOps()));
        kelvra::ReaderTable readers(files.table());
        try {
            kelvra::loadCommandSet(readers, "commands.txt", sets->commands);
            kelvra::loadFunctionSet(readers, "function.txt", sets->functions);
        } catch (const kelvra::Failure& failure) {
            loaded = failure.exitCode;
        }
    }
    kelvra::reference::WordSets modelSets;
    const kelvra::reference::Outcome modelLoaded = kelvra::reference::loadWordSets(fs, "", modelSets);
    FUZZ_CHECK(loaded == modelLoaded.code);
    if (loaded != 0) return 0;

    kelvra::Indenter indenter;
    auto formatter = std::make_unique<kelvra::LineFormatter>(options, sets->commands, sets->functions, indenter);
    kelvra::reference::Formatter model(modelOptions, modelSets);
    const unsigned t = options.tabSize;
    for (unsigned level = 0; level < bytes[2] % 32u && (level + 1) * t < Str::kCapacity - 1; ++level) {
        Str dummy("x");
        indenter.setPending(kelvra::kTabIndent);
        indenter.apply(dummy, options.tabSize);
    }
    model.indentation = indenter.indentation();

    kelvra::CommentState comments;
    while (!rest.empty()) {
        std::string_view raw = nextLine(rest);
        raw = raw.substr(0, Str::kCapacity);
        if (raw.find('\0') != std::string_view::npos) continue;  // the reader never hands one out
        if (options.modernComments && comments.pending()) {
            Str asRead(raw);
            std::string modelLine(raw);
            FUZZ_CHECK(model.pending());
            const bool passed = formatter->passesThrough(asRead, comments);
            FUZZ_CHECK(passed == model.passesThrough(modelLine));
            if (passed) {
                FUZZ_CHECK(asRead.view() == modelLine);
                continue;
            }
        }
        FUZZ_CHECK(comments.pending() == model.pending());
        const std::string received = trimmed(raw);
        if (received.find_first_not_of(' ') == std::string::npos) continue;

        const unsigned before = indenter.indentation();
        Str line(received);
        bool ended = false;
        std::string report;
        try {
            if (options.modernComments) {
                formatter->format(line, comments);
            } else {
                formatter->format(line);
            }
        } catch (const kelvra::Failure& failure) {
            FUZZ_CHECK(failure.exitCode == kelvra::kExitRuntimeError);
            ended = true;
            report = kelvra::reference::runtimeReport(failure.number);
        }
        std::string expected;
        std::uint16_t error = kelvra::reference::guarded([&] { expected = model.format(received); });
        FUZZ_CHECK(ended == (error != 0));
        if (ended) {
            FUZZ_CHECK(report == kelvra::reference::runtimeReport(error));
            return 0;  // the program ends here
        }
        if (line.view() != expected) kelvra::fuzz::showDifference(line.view(), expected);
        FUZZ_CHECK(line.view() == expected);
        FUZZ_CHECK(indenter.indentation() == model.indentation);
        FUZZ_CHECK(indenter.pending() == kelvra::kTabNone);
        if (!options.stripComments && !options.modernComments) {
            std::string_view out = line.view();
            std::size_t lead = out.size() - received.size();
            FUZZ_CHECK(out.size() >= received.size() && out.substr(0, lead).find_first_not_of(' ') == std::string_view::npos);
            FUZZ_CHECK(sameIgnoringCase(out.substr(lead), received));
            FUZZ_CHECK(lead == before || lead == before + t || (before >= t && lead == before - t));
        }
    }
    return 0;
}
