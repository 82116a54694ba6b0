// fuzz_file_format.cpp - FileFormatter::format on arbitrary files.
//
// Input: two control bytes, then the file's bytes.
//   byte 0  tab size (bits 0-2, 0 to 7); bit 3 the modern comment rules
//   byte 1  case settings: command, function, variable (each 0 to 3)
//
// Checked when the file could be formatted: the output has the input's
// lines, each with its own line end, and its Ctrl-Z tail; each line equals
// its original without the leading and trailing blanks and tabs, apart
// from ASCII letter case (a line over 255 bytes, or a blank one kept to
// hold its line end apart, is the original itself); and formatting the
// output again gives it back unchanged apart from letter case (see below).
// A failure leaves the output empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/file_formatter.h"
#include "support/file_lines.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace {

using kelvra::CommandSet;
using kelvra::FileFormatFailure;
using kelvra::FileFormatSettings;
using kelvra::FileFormatter;
using kelvra::FunctionSet;

struct Sets {
    CommandSet commands;
    FunctionSet functions;
    Sets()
    {
        commands.set(0, "if", kelvra::kTabIndent);
        commands.set(1, "else", kelvra::kTabOutdentIndent);
        commands.set(2, "endif", kelvra::kTabOutdent);
        commands.set(3, "say", kelvra::kTabNone);
        commands.set(4, "case", kelvra::kTabExtra);
        functions.set(0, "len(");
        functions.set(1, "trim(");
    }
};

void check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Sets sets;
    if (size < 2) return 0;
    FileFormatSettings settings;
    settings.options.tabSize = static_cast<std::uint16_t>(data[0] & 7);
    settings.options.modernComments = (data[0] & 8) != 0;
    settings.options.commandCase = static_cast<std::uint16_t>(data[1] & 3);
    settings.options.functionCase = static_cast<std::uint16_t>((data[1] >> 2) & 3);
    settings.options.variableCase = static_cast<std::uint16_t>((data[1] >> 4) & 3);
    settings.cases = {settings.options.commandCase, settings.options.functionCase, settings.options.variableCase, 3};
    static std::unique_ptr<FileFormatter> formatter;  // large: made once per settings
    static std::uint16_t made = 0xffff;
    std::uint16_t key = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    if (made != key) {
        formatter = std::make_unique<FileFormatter>(settings, sets.commands, sets.functions);
        made = key;
    }
    std::string_view in(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string out;
    FileFormatFailure failure;
    if (!formatter->format(in, out, failure)) {
        check(out.empty() && failure.line > 0 && !failure.reason.empty());
        return 0;
    }
    std::string tailIn;
    std::string tailOut;
    auto a = kelvra::test::splitFileLines(in, tailIn);
    auto b = kelvra::test::splitFileLines(out, tailOut);
    check(a.size() == b.size());
    check(tailIn == tailOut);
    for (std::size_t i = 0; i < a.size(); ++i) {
        check(a[i].end == b[i].end);
        check(kelvra::test::lineCore(a[i].text) == kelvra::test::lineCore(b[i].text));
        if (a[i].text.size() > 255) check(a[i].text == b[i].text);
    }
    std::string again;
    check(formatter->format(out, again, failure));
    // The same bytes, indentation included, apart from letter case: the
    // listing's case rules replace a word also inside others, so a line
    // that holds one word in two classes can change case once more.
    check(again.size() == out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        char x = again[i];
        char y = out[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        check(x == y);
    }
    return 0;
}
