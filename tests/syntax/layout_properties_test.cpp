// layout_properties_test.cpp - properties of the structured layout over
// generated programs, under every combination of its settings: formatting
// twice changes nothing; the layout depends on the statements alone, never
// on the indentation the input had, nor on whether a block ends with its
// own closer or with END; a program whose blocks balance ends with none
// open, without a warning, every routine header at column 0; in one whose
// blocks do not balance, each routine is kept exactly as read or laid out
// as the format setting lays it out, and the others are not touched; and
// a file formatted a window of lines at a time, however small the windows,
// comes out as when it is one window, in either style and letter case.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/mode_options.h"
#include "format/file_formatter.h"
#include "program_gen.h"
#include "syntax/block_table.h"
#include "syntax/line_summary.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra::test {
namespace {

// Feeds generated programs through the file formatter and checks the text that comes out, so no
// expected output is stored. program() makes a source from a seed, allSettings() lists the
// layouts, and format() runs one of them over the text. The first test formats the result again
// and also formats a copy whose leading white space reindented() has scrambled; the second
// inspects the formatter's warnings, its count of open blocks and the routine headers. The block
// table and the vocabulary are loaded once and shared by all runs.
std::string readSource(const std::string& relative)
{
    std::ifstream f(std::string(KELVRA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Parsed on first use and kept until the tests end, because each settings object holds a pointer
// to it. A parse error is reported with ADD_FAILURE, since the fatal assertions cannot be used in
// a function that returns a value.
const syntax::BlockTable& bundledTable()
{
    static const syntax::BlockTable table = [] {
        syntax::BlockTable t;
        std::string error;
        if (!t.parse(readSource("data/blocks.toml"), "blocks.toml", error)) ADD_FAILURE() << error;
        return t;
    }();
    return table;
}

// lines: exactly that many; 0: whole procedures up to about 16 KB.
std::string program(std::uint64_t seed, std::uint64_t lines)
{
    static const kelvra_bench::Vocabulary vocabulary = [] {
        kelvra_bench::Vocabulary v;
        std::string error;
        if (!v.load(std::string(KELVRA_SOURCE_DIR) + "/data", &error)) ADD_FAILURE() << error;
        return v;
    }();
    kelvra_bench::GenOptions options;
    // The same seed and line count ask for the same program, so a failure can be repeated from the
    // seed in its message.
    options.lines = lines;
    options.targetBytes = 16 << 10;
    options.seed = seed;
    return kelvra_bench::generateProgramText(vocabulary, options);
}

// The layout's settings of bits, letter case kept: bit 0 flat routine
// bodies, 1 nested cases, 2 nested directives, 3 continuations indented, 4
// directives kept where they stand.
FileFormatSettings settingsOf(int bits, bool formatUnbalanced)
{
    FileFormatSettings s;
    s.options.commandCase = s.options.functionCase = s.options.variableCase = 3;
    s.options.modernComments = true;
    s.structured = true;
    s.blocks = &bundledTable();
    s.layout.routineBodiesIndented = (bits & 1) == 0;
    s.layout.caseIndent = (bits & 2) != 0 ? syntax::CaseIndent::Nested : syntax::CaseIndent::Flat;
    s.layout.directives = (bits & 16) != 0  ? syntax::Directives::Keep
                          : (bits & 4) != 0 ? syntax::Directives::Nested
                                            : syntax::Directives::Column0;
    s.layout.continuation = (bits & 8) != 0 ? syntax::Continuation::Indent : syntax::Continuation::Keep;
    s.layout.unbalanced = formatUnbalanced ? syntax::Unbalanced::Format : syntax::Unbalanced::KeepRoutine;
    return s;
}

// Every combination of the layout's settings; after the first 16,
// directives kept where they stand. The first half keeps the routines
// whose blocks do not balance as read, the second (in the same order) lays
// them out.
std::vector<FileFormatSettings> allSettings()
{
    std::vector<FileFormatSettings> out;
    for (bool formatUnbalanced : {false, true}) {
        for (int bits = 0; bits < 24; bits += bits < 16 || (bits & 4) == 0 ? 1 : 5) {
            out.push_back(settingsOf(bits, formatUnbalanced));
        }
    }
    return out;
}

// The text with other leading white space on every line whose indentation
// the layout sets: none, blanks or tabs at random. Continuation lines keep
// theirs unless they are indented from their statement.
std::string reindented(const std::string& text, bool continuationsToo, std::mt19937& rng)
{
    syntax::FileSummary summary;
    syntax::summarize(text, true, summary);
    std::string out;
    std::size_t pos = 0;
    for (const syntax::LineSummary& line : summary.lines) {
        // Copies whatever lies between the previous line's end and this line's beginning, so the
        // scrambled text keeps those bytes unchanged.
        out.append(text, pos, line.begin - pos);
        const syntax::LineKind k = line.kind;
        // Lines of other kinds are copied whole: their leading blanks may be part of the content,
        // as inside a block comment or a text block, and changing them would make another program.
        const bool set = k == syntax::LineKind::Code || k == syntax::LineKind::Comment ||
                         k == syntax::LineKind::Directive || k == syntax::LineKind::Blank ||
                         (k == syntax::LineKind::Continuation && continuationsToo);
        if (set) {
            static const char* kIndents[] = {"", " ", "\t", "      ", " \t  ", "\t\t\t"};
            out += kIndents[rng() % 6];
            out.append(text, line.indentEnd, line.end - line.indentEnd);
        } else {
            out.append(text, line.begin, line.end - line.begin);
        }
        pos = line.end;
    }
    // Bytes after the last summarized line are carried over too.
    out.append(text, pos, std::string::npos);
    return out;
}

// The lines of text, each without its LF (a CR before it stays).
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string trimmedUpper(std::string_view line)
{
    std::string out;
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r') out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return out;
}

// The text with about every other closer of a block written END, its
// indentation and line end kept.
std::string withEnds(const std::string& text, std::mt19937& rng)
{
    std::string out;
    for (const std::string& line : splitLines(text)) {
        const std::string word = trimmedUpper(line);
        const bool closer = word == "ENDIF" || word == "ENDCASE" || word == "ENDDO" || word == "NEXT";
        const bool cr = !line.empty() && line.back() == '\r';
        out += closer && rng() % 2 == 0 ? line.substr(0, line.find_first_not_of(" \t")) + (cr ? "END\r" : "END") : line;
        out += '\n';
    }
    return out;
}

// The formatter outlives the call so that a test can ask it for warnings and layout afterwards.
// The pointer given through used is valid only until the next call on the same thread, which
// replaces the formatter. Both word sets are left empty, so no listed words influence the result.
std::string format(const FileFormatSettings& settings, const std::string& in, FileFormatter** used = nullptr)
{
    static const CommandSet commands{};
    static const FunctionSet functions{};
    static thread_local std::unique_ptr<FileFormatter> formatter;
    formatter = std::make_unique<FileFormatter>(settings, commands, functions);
    std::string out;
    FileFormatFailure failure;
    EXPECT_TRUE(formatter->format(in, out, failure)) << failure.reason;
    if (used != nullptr) *used = formatter.get();
    return out;
}

// The text without its comment lines: where a comment goes depends on where
// it stood beside its neighbours as read.
std::string withoutComments(const std::string& text)
{
    syntax::FileSummary summary;
    syntax::summarize(text, true, summary);
    std::string out;
    for (const syntax::LineSummary& line : summary.lines) {
        if (line.kind == syntax::LineKind::Comment || line.kind == syntax::LineKind::InComment) continue;
        out.append(text, line.begin, line.end - line.begin);
        out += '\n';
    }
    return out;
}

bool startsRoutine(std::string_view line)
{
    while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
    std::string lower;
    // Twenty characters are enough, as the longest prefix looked for, "static procedure ", has 17.
    for (char c : line.substr(0, 20)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* word : {"procedure ", "function ", "static procedure ", "static function "}) {
        if (lower.rfind(word, 0) == 0) return true;
    }
    return false;
}

TEST(LayoutProperties, IdempotentAndIndependentOfTheInputsIndentation)
{
    std::mt19937 rng(20);
    const std::vector<FileFormatSettings> settings = allSettings();
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const std::string text = program(seed, 400);
        for (const FileFormatSettings& s : settings) {
            const std::string once = format(s, text);
            ASSERT_EQ(format(s, once), once) << "seed " << seed;
            const bool indent = s.layout.continuation == syntax::Continuation::Indent;
            const std::string re = format(s, reindented(text, indent, rng));
            // Wherever the comments stood, a second run leaves them.
            ASSERT_EQ(format(s, re), re) << "seed " << seed;
            if (s.layout.directives == syntax::Directives::Keep) continue;
            ASSERT_EQ(withoutComments(re), withoutComments(once)) << "seed " << seed;
        }
    }
}

TEST(LayoutProperties, EndClosesAsTheBlocksOwnCloser)
{
    std::mt19937 rng(27);
    const std::vector<FileFormatSettings> settings = allSettings();
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const std::string text = program(seed, 400);
        const std::string ends = withEnds(text, rng);
        ASSERT_NE(ends, text) << "seed " << seed;
        for (const FileFormatSettings& s : {settings[0], settings[6], settings[20], settings.back()}) {
            FileFormatter* f = nullptr;
            const std::vector<std::string> once = splitLines(format(s, text));
            const std::vector<std::string> got = splitLines(format(s, ends, &f));
            EXPECT_TRUE(f->warnings().empty()) << "seed " << seed << ": " << f->warnings()[0].reason;
            ASSERT_EQ(got.size(), once.size()) << "seed " << seed;
            // Line by line the same, but for the closer's word.
            for (std::size_t i = 0; i < got.size(); ++i) {
                const std::size_t at = once[i].find_first_not_of(' ');
                const std::size_t gotAt = got[i].find_first_not_of(' ');
                EXPECT_EQ(gotAt, at) << "seed " << seed << ", line " << i + 1 << ": " << got[i];
            }
        }
    }
}

// Lines taken out of whole programs leave routines whose blocks do not
// balance: each such routine comes out exactly as read, with one warning,
// or, when its blocks balance, as the format setting lays it out.
TEST(LayoutProperties, UnbalancedRoutinesAreKeptWholeAndTheOthersFormatted)
{
    std::mt19937 rng(2027);
    const std::vector<FileFormatSettings> settings = allSettings();
    std::size_t keptInAll = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        std::string text;
        for (const std::string& line : splitLines(reindented(program(seed, 0), true, rng))) {
            if (rng() % 40 != 0) text += line + '\n';
        }
        for (int bits : {0, 6, 15, 20}) {
            FileFormatter* f = nullptr;
            const std::string keptText = format(settings[static_cast<std::size_t>(bits)], text, &f);
            const std::vector<std::string> kept = splitLines(keptText);
            const std::size_t warnings = f->warnings().size();
            EXPECT_EQ(format(settings[static_cast<std::size_t>(bits)], keptText), keptText) << "seed " << seed;
            const std::vector<std::string> laid =
                splitLines(format(settings[static_cast<std::size_t>(bits) + settings.size() / 2], text));
            const std::vector<std::string> in = splitLines(text);
            ASSERT_EQ(kept.size(), in.size());
            ASSERT_EQ(laid.size(), in.size());
            // Each routine from its header up to the whole-line comments
            // before the next one, which go with that one (the blank lines
            // among them too).
            auto comment = [](const std::string& w) {
                return !w.empty() && (w[0] == '*' || w.rfind("//", 0) == 0 || w.rfind("&&", 0) == 0);
            };
            // Each routine's lines [start, end) and the comments after it,
            // [end, next): first where each routine is, then how it came out.
            struct Span {
                std::size_t start, end, next;
                bool same = true, formatted = true;
            };
            std::vector<Span> spans;
            std::size_t start = 0;
            for (std::size_t i = 1; i <= in.size(); ++i) {
                if (i < in.size() && !startsRoutine(in[i])) continue;
                std::size_t end = i;
                while (end > start + 1 && (trimmedUpper(in[end - 1]).empty() || comment(trimmedUpper(in[end - 1])))) {
                    --end;
                }
                while (end < i && !comment(trimmedUpper(in[end]))) ++end;
                Span span{start, end, i};
                for (std::size_t k = start; k < end; ++k) {
                    span.same = span.same && kept[k] == in[k];
                    span.formatted = span.formatted && kept[k] == laid[k];
                }
                EXPECT_TRUE(span.same || span.formatted) << "seed " << seed << ", lines " << start + 1 << " to " << end;
                spans.push_back(span);
                start = i;
            }
            std::size_t asRead = 0;
            for (std::size_t r = 0; r < spans.size(); ++r) {
                const Span& span = spans[r];
                // The comments after a routine kept as read stay beside it at
                // the column they had, or go with the next routine's header;
                // before a routine kept as read they go as before any line
                // kept as read (by the line before them alone: the layout
                // rows show where), their text as it was.
                const bool nextKept = r + 1 < spans.size() && spans[r + 1].same && !spans[r + 1].formatted;
                for (std::size_t k = span.end; k < span.next; ++k) {
                    const std::size_t at = in[k].find_first_not_of(" \t");
                    const std::size_t width = syntax::leadingWidth(std::string_view(in[k]).substr(0, at), 3);
                    const bool besideKept =
                        kept[k] == std::string(width, ' ') + in[k].substr(at) || kept[k] == in[k].substr(at);
                    EXPECT_TRUE(nextKept ? trimmedUpper(kept[k]) == trimmedUpper(in[k])
                                         : span.formatted ? kept[k] == laid[k] : besideKept)
                        << "seed " << seed << ", line " << k + 1 << ": " << kept[k];
                }
                asRead += span.same && !span.formatted ? 1 : 0;
            }
            // A routine whose lines are all kept gives no sign; the warnings
            // are one for each routine kept, at least those that changed.
            EXPECT_GE(warnings, asRead) << "seed " << seed;
            if (warnings == 0) {
                EXPECT_EQ(kept, laid) << "seed " << seed;
            }
            keptInAll += asRead;
        }
    }
    EXPECT_GT(keptInAll, 12u);
}

TEST(LayoutProperties, BalancedProgramsEndWithNoBlockOpenAndRoutinesAtColumn0)
{
    const std::vector<FileFormatSettings> settings = allSettings();
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        const std::string text = program(seed, 0);
        for (const FileFormatSettings& s : {settings[0], settings[15], settings.back()}) {
            FileFormatter* f = nullptr;
            const std::string out = format(s, text, &f);
            EXPECT_TRUE(f->warnings().empty()) << "seed " << seed << ": " << f->warnings()[0].reason;
            EXPECT_EQ(f->layout().openAtEnd, 0u) << "seed " << seed;
            std::size_t routines = 0;
            std::size_t pos = 0;
            while (pos < out.size()) {
                std::size_t end = out.find('\n', pos);
                if (end == std::string::npos) end = out.size();
                const std::string_view line(out.data() + pos, end - pos);
                if (startsRoutine(line)) {
                    ++routines;
                    EXPECT_TRUE(line[0] != ' ' && line[0] != '\t') << "seed " << seed << ": " << line;
                }
                pos = end + 1;
            }
            EXPECT_GT(routines, 0u);
        }
    }
}

// What one formatting gives: the bytes, or the failure, and the warnings.
std::string outcome(const FileFormatSettings& settings, const cli::WordSets& words, const std::string& in)
{
    FileFormatter formatter(settings, words.commands(), words.functions());
    std::string out;
    FileFormatFailure failure;
    std::string result = formatter.format(in, out, failure) ? out : "failed: " + failure.reason;
    for (const FileFormatWarning& w : formatter.warnings()) {
        result += "\nwarning " + std::to_string(w.line) + ": " + w.reason;
    }
    return result;
}

// Programs to cut into windows of lines. What a window's end may fall on:
// comments waiting for the code after them, a directive and its
// continuation, a statement continued, a block comment, text and foreign
// code, the markers, a define that a later line uses, the tail; a
// skip-file marker on the third line.
std::vector<std::string> windowEdgeInputs()
{
    std::vector<std::string> inputs = {
        "\xEF\xBB\xBF* banner\r\n#define Max 10\r\nFUNCTION Main( a )\r\n   * before code\r\n\r\n"
        "IF a > MAX ;\r\n   .AND. b\r\n/* block\r\n   comment */ x := 1\r\nTEXT\r\n  Dear\r\nENDTEXT\r\n"
        "// kelvra: off\r\n  ?   1\r\nIF z\r\n// kelvra: on\r\nENDIF\r\n#pragma BEGINDUMP\r\n int x;\r\n"
        "#pragma ENDDUMP\r\n#define LONG 1 ;\r\n  + 2\r\n  * before a directive\r\n#ifdef X\r\n"
        "FOR i := 1 TO Max\r\n? Len( i ), long\r\nNEXT\r\n#else\r\n? 2\r\n#endif\r\n  && last\r\n"
        "ENDIF\r\nRETURN nil\r\n\x1a  IF x\r\n",
        "? 1\n? 2\n// kelvra: skip-file\nIF a\n? 3\nENDIF\n",
        // Comments placed by the line before them and block comments
        // moved as one piece, on both sides of a window's end.
        "PROCEDURE P\nIF a\n   x := 1   // trailing\n               // under it\n      /* one\n         two */\n? 2\n"
        "ELSE\n        * deeper\nENDIF\n  /* three\n four */\nRETURN\n",
        readSource("examples/invoice.prg"),
        readSource("examples/blocks.prg"),
        // Rows of tables kept by hand, on both sides of any window's end,
        // with plain lines between them; a byte-order mark inside the file.
        "PROCEDURE T\nx:=f(1,2)\nAAdd( a, { 1,   \"one\" } )\nAAdd( a, { 22,  \"two\" } )\n"
        "AAdd(a,{333, \"three\"})\ny  :=  1\nzz :=  2\nn:=m+1\n\tq\t:= 3\nr :=\t4\nIF a\n? 1\nENDIF\nn:=m+1\n"
        "\xEF\xBB\xBF" "foo (1,2)\nRETURN\n",
    };
    for (std::uint64_t seed = 1; seed <= 4; ++seed) inputs.push_back(program(seed, 0));
    return inputs;
}

TEST(LayoutProperties, WindowByWindowAsWhole)
{
    cli::WordSets words;
    std::string path;
    std::string reason;
    ASSERT_TRUE(cli::loadWordSets(std::string(KELVRA_SOURCE_DIR) + "/data/commands.txt",
                                  std::string(KELVRA_SOURCE_DIR) + "/data/function.txt", words, path, reason))
        << path << ": " << reason;
    const std::vector<std::string> inputs = windowEdgeInputs();
    std::vector<FileFormatSettings> settings = {allSettings()[0], allSettings()[15]};
    FileFormatSettings cases = settings[0];
    cases.cases = {0, 1, 2, 0};
    settings.push_back(cases);
    cases.structured = false;
    settings.push_back(cases);
    cases.cases = {};
    settings.push_back(cases);
    FileFormatSettings ranges = settings[0];
    ranges.ranges = {{2, 7}, {30, 45}};
    settings.push_back(ranges);
    FileFormatSettings planted = settings[2];
    planted.plantDropToken = true;
    settings.push_back(planted);
    FileFormatSettings spaced = settings[0];
    spaced.spacing = {true, syntax::SpacesInside::Add};
    settings.push_back(spaced);
    spaced.spacing.inside = syntax::SpacesInside::Remove;
    spaced.cases = {0, 1, 2, 0};
    settings.push_back(spaced);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        for (FileFormatSettings s : settings) {
            const std::string whole = outcome(s, words, inputs[k]);
            s.windowBytes = 1;
            EXPECT_EQ(outcome(s, words, inputs[k]), whole) << "input " << k << ", structured " << s.structured;
            // The next window lexed and the one before checked on threads
            // of their own: the same bytes, refusals and warnings.
            s.pipelined = true;
            EXPECT_EQ(outcome(s, words, inputs[k]), whole)
                << "input " << k << ", structured " << s.structured << ", pipelined";
        }
    }
}

// The summary read a window at a time has the lines of the whole file's
// summary, each where it is and of the same kind, whatever the windows.
TEST(LayoutProperties, SummaryWindowsAsWhole)
{
    for (const std::string& text : windowEdgeInputs()) {
        syntax::FileSummary whole;
        syntax::summarize(text, true, whole);
        for (std::size_t bytes : {std::size_t{1}, std::size_t{40}, std::size_t{1} << 20}) {
            syntax::SummaryWindows windows(text, true, bytes);
            std::size_t line = 0;
            while (windows.next()) {
                const syntax::FileSummary& part = windows.summary();
                if (windows.begin() == 0) {
                    EXPECT_EQ(part.start, whole.start);
                }
                for (const syntax::LineSummary& l : part.lines) {
                    ASSERT_LT(line, whole.lines.size()) << "window bytes " << bytes;
                    const syntax::LineSummary& w = whole.lines[line++];
                    EXPECT_EQ(windows.begin() + l.begin, w.begin) << "line " << line << ", window bytes " << bytes;
                    EXPECT_EQ(windows.begin() + l.end, w.end) << "line " << line << ", window bytes " << bytes;
                    EXPECT_EQ(l.kind, w.kind) << "line " << line << ", window bytes " << bytes;
                    EXPECT_EQ(l.keep, w.keep) << "line " << line << ", window bytes " << bytes;
                }
            }
            EXPECT_EQ(line, whole.lines.size()) << "window bytes " << bytes;
        }
    }
}

}  // namespace
}  // namespace kelvra::test
