// fuzz_safety.cpp - formatting random programs with random settings: the
// safety check must never find that formatting changed the program.
//
// Input: three control bytes, then the program.
//   byte 0  tab size (bits 0-2); bit 3 the modern comment rules; bit 4 the
//           program as raw bytes (else each byte picks a piece of TALIM
//           below, so most inputs are programs of the language); bit 5 the
//           structured layout, bit 6 with its nested cases and directives,
//           bit 7 with flat routine bodies, continuations indented and
//           routines whose blocks do not balance laid out (else kept);
//           bits 6 and 7 together keep the directives where they stand
//   byte 1  case settings: command, function, variable, directive (2 bits
//           each, 0 upper, 1 capitalize, 2 lower, 3 keep)
//   byte 2  what the file starts with: bits 0-1 nothing, a byte-order mark,
//           a form feed, or both; bit 2 a form feed before every line
//           after the first too (white space to the lexer, which must read
//           what follows them as it reads a line's start: a misreading
//           there would be the same in the result, and only the safety
//           check's own reading of kept lines can see it); bit 3 pieces
//           with form feeds too
// Under the structured layout each program is formatted a second time with
// the blanks inside lines normalized, spaces inside brackets added, removed
// or kept by the input's length.
// A file the formatter cannot lay out (a line that would reach 255
// characters, or holds a byte 0 in the classic style) may fail; any other
// failure is a finding. Formatted in windows of one statement each, the
// file comes out the same, or fails the same way.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "format/file_formatter.h"
#include "fuzz_support.h"
#include "syntax/block_table.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace {

using kelvra::FileFormatFailure;
using kelvra::FileFormatSettings;
using kelvra::FileFormatter;

struct Sets {
    kelvra::CommandSet commands;
    kelvra::FunctionSet functions;
    Sets()
    {
        const char* words[] = {"if", "else", "endif", "say", "case", "use", "alias", "set", "to", "on",
                               "index", "local", "do", "while", "enddo", "text", "endtext", "return", "get",
                               "function", "procedure", "note", "#include", "#define", "for", "next", "with"};
        const std::uint16_t tabs[] = {kelvra::kTabIndent, kelvra::kTabOutdentIndent, kelvra::kTabOutdent,
                                      kelvra::kTabNone, kelvra::kTabExtra};
        int n = 0;
        for (const char* w : words) {
            commands.set(n, w, tabs[n % 5]);
            ++n;
        }
        functions.set(0, "len(");
        functions.set(1, "trim(");
        functions.set(2, "if(");
    }
};

const char* const kPieces[] = {
    " ", "  ", "\t", "\n", "\r\n", "\r", ";", " ; ", "IF ", "if ", "ELSE", "EndIf", "x", "Name", "K_ESC",
    "buff_size", ":=", " := ", "=", "==", "(", ")", "[", "]", "{", "}", ",", ".", "+", "-", "*", "/", "->",
    ":", "::", "&", "&&", "//", "/*", "*/", "\"", "'", "\"str\"", "'s'", "[br]", "e\"a\\\"b\"", "1", "1.5",
    ".T.", ".and.", "&cVar", "&cVar.sfx", "&( x )", "#define ", "#Define K_ESC 27", "#command ", "#xtranslate ",
    "=>", "<x>", "#include \"h.ch\"", "#pragma BEGINDUMP", "#pragma ENDDUMP", "#pragma __text|f(%s)",
    "#pragma __endtext", "TEXT", "text into v", "ENDTEXT", "NOTE ", "* ", "use ", "Alias ", "set filter to ",
    "INDEX ON ", " TO ", "get ", "Len(", "trim (", "local ", "Function ", "create class ", "VAR ", "Method ",
    "Do While ", "enddo", "Return", "?", "@ 1, 2 say ", "\x1a", "\xe9", "_x_", "Use_r", "x1", "KbdShifts",
    "DO CASE", "CASE ", "OTHERWISE", "ENDCASE", "FOR ", "NEXT", "endclass", "EXPORTED:", "#ifdef X", "#else",
    "#endif", "// kelvra: off", "// kelvra: on", "\xef\xbb\xbf", "END", "++", "--", "!", "IF( a, b, c )",
    "ACCESS ", " CLASS ", "Sum", "count", "Return ",
    // With byte 2's bit 3 these too.
    "\f", "\n\f", "\n\f#define Max 1", "\n\fTEXT\n  a\nENDTEXT",
    "\n  \f#pragma BEGINDUMP\n  x\\\n y\n#pragma ENDDUMP", "#ifdef DEBUG",
};
constexpr std::size_t kFormFeedPieces = 6;

// The blocks of the structured layout, as the bundled table has them.
const kelvra::syntax::BlockTable& blocks()
{
    static const kelvra::syntax::BlockTable table = [] {
        kelvra::syntax::BlockTable t;
        std::string error;
        const bool ok = t.parse(R"(close-any = ["END"]
[[block]]
kind = "routine"
open = ["FUNCTION", "PROCEDURE", "METHOD", "ACCESS", "ASSIGN", "STATIC FUNCTION", "STATIC PROCEDURE",
        "INIT PROCEDURE"]
[[block]]
kind = "class"
open = ["CLASS", "CREATE CLASS"]
close = ["ENDCLASS", "END CLASS"]
members = ["VAR", "DATA", "METHOD", "ACCESS", "ASSIGN", "EXPORTED:"]
[[block]]
open = ["IF"]
middle = ["ELSEIF", "ELSE"]
close = ["ENDIF"]
[[block]]
kind = "case"
open = ["DO CASE"]
middle = ["CASE", "OTHERWISE"]
close = ["ENDCASE", "END CASE"]
[[block]]
open = ["FOR", "FOR EACH"]
close = ["NEXT", "ENDFOR"]
[[block]]
open = ["DO WHILE", "WHILE"]
close = ["ENDDO", "ENDWHILE"]
)",
                                "blocks.toml", error);
        FUZZ_CHECK(ok);
        return t;
    }();
    return table;
}

// The program formatted: the safety check refuses nothing, and formatted
// once more the result stays as it is.
void check(FileFormatter& formatter, const FileFormatSettings& settings, const std::string& program)
{
    std::string out;
    FileFormatFailure failure;
    const bool formatted = formatter.format(program, out, failure);
    // Window by window, in windows of one statement, it comes out the same;
    // but a routine whose blocks do not balance is kept as read only in the
    // window that ends it (the part in an earlier window is laid out), so
    // a file that has one, warned of, is not compared.
    const bool keepsRoutines = settings.structured &&
                               settings.layout.unbalanced == kelvra::syntax::Unbalanced::KeepRoutine &&
                               !formatter.warnings().empty();
    if (!keepsRoutines) {
        FileFormatSettings small = settings;
        small.windowBytes = 1;
        static const Sets sets;
        FileFormatter windowed(small, sets.commands, sets.functions);
        std::string pieces;
        FileFormatFailure failed;
        FUZZ_CHECK(windowed.format(program, pieces, failed) == formatted);
        if (pieces != out) kelvra::fuzz::showDifference(pieces, out);
        FUZZ_CHECK(pieces == out && failed.reason == failure.reason);
        FUZZ_CHECK(windowed.warnings().size() == formatter.warnings().size());
    }
    if (!formatted) {
        if (failure.changesProgram) {
            kelvra::fuzz::showDifference(program, failure.reason);
        }
        FUZZ_CHECK(!failure.changesProgram);
        FUZZ_CHECK(out.empty());
        return;
    }
    std::string again;
    FUZZ_CHECK(formatter.format(out, again, failure));
    if (again != out) kelvra::fuzz::showDifference(again, out);
    FUZZ_CHECK(again == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Sets sets;
    if (size < 3) return 0;
    FileFormatSettings settings;
    settings.options.tabSize = static_cast<std::uint16_t>(data[0] & 7);
    settings.options.modernComments = (data[0] & 8) != 0;
    settings.cases = {static_cast<std::uint16_t>(data[1] & 3), static_cast<std::uint16_t>((data[1] >> 2) & 3),
                      static_cast<std::uint16_t>((data[1] >> 4) & 3), static_cast<std::uint16_t>((data[1] >> 6) & 3)};
    settings.structured = (data[0] & 32) != 0;
    settings.blocks = &blocks();
    if ((data[0] & 64) != 0) {
        settings.layout.caseIndent = kelvra::syntax::CaseIndent::Nested;
        settings.layout.directives = kelvra::syntax::Directives::Nested;
    }
    if ((data[0] & 128) != 0) {
        settings.layout.routineBodiesIndented = false;
        settings.layout.continuation = kelvra::syntax::Continuation::Indent;
        settings.layout.unbalanced = kelvra::syntax::Unbalanced::Format;
    }
    if ((data[0] & 192) == 192) settings.layout.directives = kelvra::syntax::Directives::Keep;
    settings.layout.tabSize = settings.options.tabSize;
    std::string program;
    static constexpr const char* kStarts[] = {"", "\xef\xbb\xbf", "\f", "\xef\xbb\xbf\f"};
    program += kStarts[data[2] & 3];
    if ((data[0] & 16) != 0) {
        program.append(reinterpret_cast<const char*>(data) + 3, size - 3);
    } else {
        const std::size_t pieces = std::size(kPieces) - ((data[2] & 8) != 0 ? 0 : kFormFeedPieces);
        for (std::size_t i = 3; i < size; ++i) program += kPieces[data[i] % pieces];
    }
    if ((data[2] & 4) != 0) {
        // A form feed after each LF (a CR LF stays one line end).
        for (std::size_t i = 0; i < program.size(); ++i) {
            if (program[i] == '\n') program.insert(++i, 1, '\f');
        }
    }
    const int key = (data[0] & ~16) << 8 | data[1];
    static std::unique_ptr<FileFormatter> formatter;
    static int made = -1;
    if (made != key) {
        formatter = std::make_unique<FileFormatter>(settings, sets.commands, sets.functions);
        made = key;
    }
    check(*formatter, settings, program);
    if (settings.structured) {
        settings.spacing.normalize = true;
        settings.spacing.inside = static_cast<kelvra::syntax::SpacesInside>((size - 1) % 3);
        static std::unique_ptr<FileFormatter> spacing;
        static int spacingMade = -1;
        const int spacingKey = key << 2 | static_cast<int>((size - 1) % 3);
        if (spacingMade != spacingKey) {
            spacing = std::make_unique<FileFormatter>(settings, sets.commands, sets.functions);
            spacingMade = spacingKey;
        }
        check(*spacing, settings, program);
    }
    return 0;
}
