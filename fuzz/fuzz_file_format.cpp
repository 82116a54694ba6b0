// fuzz_file_format.cpp - FileFormatter::format on arbitrary files, against
// the reference model.
//
// Input: two control bytes, then the file's bytes.
//   byte 0  tab size (bits 0-2, 0 to 7)
//   byte 1  unused
//
// The line rules are the classic style's with the letter case kept and the
// modern comment rules, the format mode's own: the model's case rules are
// the listing's, not the case policy's (which fuzz_safety and the case
// policy's table check), and under the classic comment rules the format
// mode still keeps text blocks as read, which the listing does not.
//
// Checked: the program formats the file exactly when the model does, to
// exactly the model's bytes (every line end, the Ctrl-Z tail, the lines
// kept as read), and fails on the same line; a failure leaves the output
// empty and gives a reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "format/file_formatter.h"
#include "fuzz_support.h"
#include "support/reference_model.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace {

using kelvra::CommandSet;
using kelvra::FileFormatFailure;
using kelvra::FileFormatSettings;
using kelvra::FileFormatter;
using kelvra::FunctionSet;

// One vocabulary with every tab command, for the program and, as plain
// entries, for the model.
struct Sets {
    CommandSet commands;
    FunctionSet functions;
    kelvra::reference::WordSets model;
    Sets()
    {
        model.commands = {{"if", 1}, {"else", 3}, {"endif", 2}, {"say", 0}, {"case", 4}, {"text", 0}};
        model.functions = {"len(", "trim("};
        for (std::size_t i = 0; i < model.commands.size(); ++i) {
            commands.set(static_cast<int>(i), model.commands[i].word, model.commands[i].tab);
        }
        for (std::size_t i = 0; i < model.functions.size(); ++i) functions.set(static_cast<int>(i), model.functions[i]);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Sets sets;
    if (size < 2) return 0;
    FileFormatSettings settings;
    settings.options.tabSize = static_cast<std::uint16_t>(data[0] & 7);
    settings.options.modernComments = true;
    settings.options.commandCase = 3;
    settings.options.functionCase = 3;
    settings.options.variableCase = 3;
    settings.cases = {3, 3, 3, 3};
    static std::unique_ptr<FileFormatter> formatter;  // large: made once per settings
    static std::uint16_t made = 0xffff;
    std::uint16_t key = static_cast<std::uint16_t>(data[0] & 7);
    if (made != key) {
        formatter = std::make_unique<FileFormatter>(settings, sets.commands, sets.functions);
        made = key;
    }
    std::string_view in(reinterpret_cast<const char*>(data) + 2, size - 2);
    // Block comments and text blocks: the model follows the listing's /M
    // rules, the format mode its lexer, which knows more forms of TEXT (TEXT
    // TO, TEXT INTO) and reads a "*" at any statement's start (after a ";"
    // or a block comment) as a comment that opens no block. The case
    // policy's table, the layout's table and fuzz_safety check such files.
    for (std::size_t i = 0; i + 1 < in.size(); ++i) {
        if (in[i] == '/' && in[i + 1] == '*') return 0;
        if (i + 4 <= in.size() && (in[i] | 0x20) == 't' && (in[i + 1] | 0x20) == 'e' && (in[i + 2] | 0x20) == 'x' &&
            (in[i + 3] | 0x20) == 't') {
            return 0;
        }
    }
    std::string out;
    FileFormatFailure failure;
    const bool ok = formatter->format(in, out, failure);

    kelvra::reference::Options options;
    options.tabSize = settings.options.tabSize;
    options.modernComments = settings.options.modernComments;
    options.commandCase = settings.options.commandCase;
    options.functionCase = settings.options.functionCase;
    options.variableCase = settings.options.variableCase;
    kelvra::reference::Formatter lines(options, sets.model);
    const kelvra::reference::FileResult expected = kelvra::reference::formatFile(in, lines);
    FUZZ_CHECK(ok == expected.ok);
    if (!ok) {
        FUZZ_CHECK(out.empty() && !failure.reason.empty());
        FUZZ_CHECK(failure.line == expected.failedLine);
        return 0;
    }
    if (out != expected.out) kelvra::fuzz::showDifference(out, expected.out);
    FUZZ_CHECK(out == expected.out);
    return 0;
}
