// Properties over many generated lines and programs: the formatter never
// loses, adds or moves a character, and listing a listing reproduces it.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "format/formatter_fixture.h"
#include "support/fake_sys.h"
#include "support/sandbox.h"
#include "text/failure.h"
#include "support/string_oracles.h"
#include "text/string_ops.h"

namespace kelvra::test {
namespace {

std::string lowered(std::string_view s)
{
    return std::string(toLower(s).view());
}

// Lines as the lister hands them over: trimmed, not blank, made of the
// characters that steer the formatter.
std::string randomLine(std::mt19937& rng)
{
    static const std::vector<std::string> pieces = {
        "if", "IF", "Len(", "trim(", "Str(", "(", ")", "'", "\"", "&&", "*", " ", " ", " ",
        "_", "[", "x", "Name", "cName", "a", "B", "=", "+", "\t", "prototype", "say", "1"};
    std::string line;
    std::size_t n = 1 + rng() % 24;
    for (std::size_t i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
    return std::string(ltrim(rtrim(line.substr(0, 200))).view());
}

TEST(FormatterProperty, NeverLosesAddsOrMovesACharacter)
{
    std::mt19937 rng(20261222);
    for (std::uint16_t setting = 0; setting <= 4; ++setting) {
        std::unique_ptr<Formatter> f;
        for (int i = 0; i < 20000; ++i) {
            // Every "if" indents the lines after it; start afresh before
            // the indentation could make a line too long.
            if (!f || f->indenter.indentation() > 45) {
                f = std::make_unique<Formatter>(Formatter::ScanSets{});
                f->options.commandCase = setting;
                f->options.functionCase = static_cast<std::uint16_t>((setting + 1) % 5);
                f->options.variableCase = static_cast<std::uint16_t>((setting + 2) % 5);
            }
            std::string line = randomLine(rng);
            if (isBlank(line)) continue;
            std::string result = f->format(line);
            ASSERT_GE(result.size(), line.size()) << line;
            std::size_t indent = result.size() - line.size();
            ASSERT_EQ(result.substr(0, indent), std::string(indent, ' ')) << line;
            ASSERT_EQ(lowered(result.substr(indent)), lowered(line)) << line;
        }
    }
}

// Lines as read, before trimming, with the markers of the /M comments and
// text blocks among the pieces.
std::string randomModernLine(std::mt19937& rng)
{
    static const std::vector<std::string> pieces = {
        "if", "IF", "Len(", "Str(", "(", ")", "'", "\"", "&&", "*", " ", " ", " ", "x", "Name", "=",
        "\t", "prototype", "say", "/", "//", "/*", "*/", "/* c */", "http://", "text", "TEXT to", "endtext"};
    std::string line(rng() % 3, rng() % 2 ? ' ' : '\t');
    std::size_t n = 1 + rng() % 16;
    for (std::size_t i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
    return line.substr(0, 200);
}

// With /M, as the lister runs it: a line that begins inside a block comment
// or a text block comes back exactly as read; every other line is the line
// received behind its indentation, apart from letter case.
TEST(FormatterProperty, ModernCommentsNeverLoseAddOrMoveACharacter)
{
    std::mt19937 rng(20270104);
    CapturedOutput out;
    int asRead = 0;
    int formatted = 0;
    for (std::uint16_t setting = 0; setting <= 4; ++setting) {
        std::unique_ptr<Formatter> f;
        CommentState state;
        for (int i = 0; i < 20000; ++i) {
            if (!f || f->indenter.indentation() > 45) {
                f = std::make_unique<Formatter>(Formatter::ScanSets{});
                f->options.modernComments = true;
                f->options.commandCase = setting;
                f->options.functionCase = static_cast<std::uint16_t>((setting + 1) % 5);
                f->options.variableCase = static_cast<std::uint16_t>((setting + 2) % 5);
                state = CommentState{};
            }
            const std::string raw = randomModernLine(rng);
            Str line(raw);
            if (state.pending() && f->formatter.passesThrough(line, state)) {
                ASSERT_EQ(line.view(), raw);
                ++asRead;
                continue;
            }
            const std::string received(ltrim(rtrim(raw)).view());
            if (isBlank(received)) continue;
            line = Str(received);
            f->formatter.format(line, state);
            std::string result(line.view());
            ASSERT_GE(result.size(), received.size()) << received;
            std::size_t indent = result.size() - received.size();
            ASSERT_EQ(result.substr(0, indent), std::string(indent, ' ')) << received;
            ASSERT_EQ(lowered(result.substr(indent)), lowered(received)) << received;
            ASSERT_EQ(f->indenter.pending(), kTabNone) << received;
            ++formatted;
        }
    }
    EXPECT_EQ(out.text(), "");
    EXPECT_GT(asRead, 5000);  // the markers open blocks often enough to test both kinds
    EXPECT_GT(formatted, 20000);
}

// A line without "/" is formatted under /M exactly as without it.
TEST(FormatterProperty, ModernCommentsLeaveOtherLinesAlone)
{
    std::mt19937 rng(31);
    for (bool strip : {false, true}) {
        std::unique_ptr<Formatter> classic;
        std::unique_ptr<Formatter> modern;
        CommentState state;
        for (int i = 0; i < 20000; ++i) {
            if (!classic || classic->indenter.indentation() > 45) {
                classic = std::make_unique<Formatter>(Formatter::ScanSets{});
                modern = std::make_unique<Formatter>(Formatter::ScanSets{});
                for (Formatter* f : {classic.get(), modern.get()}) {
                    f->options.stripComments = strip;
                    f->options.commandCase = static_cast<std::uint16_t>(i % 5);
                    f->options.variableCase = static_cast<std::uint16_t>((i + 3) % 5);
                }
                modern->options.modernComments = true;
            }
            std::string line = randomLine(rng);
            if (isBlank(line)) continue;
            Str a(line);
            Str b(line);
            classic->formatter.format(a);
            modern->formatter.format(b, state);
            ASSERT_EQ(b.view(), a.view()) << line;
            ASSERT_FALSE(state.pending()) << line;
        }
    }
}

// What a word does is worked out once and kept: a formatter that has seen
// many words formats every line exactly as a fresh one does.
TEST(FormatterProperty, KeptWordPlansChangeNothing)
{
    std::mt19937 rng(99);
    Formatter warm(Formatter::ScanSets{});
    warm.options.commandCase = 0;
    warm.options.functionCase = 1;
    warm.options.variableCase = 2;
    warm.options.tabSize = 0;  // the pending tab commands are compared, not the columns
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string line = randomLine(rng);
        if (isBlank(line)) continue;
        auto cold = std::make_unique<Formatter>(Formatter::ScanSets{});
        cold->options = warm.options;
        Str a(line);
        Str b(line);
        warm.formatter.cutProtectedPieces(a, warm.pieces);
        cold->formatter.cutProtectedPieces(b, cold->pieces);
        warm.formatter.scanWords(a);
        cold->formatter.scanWords(b);
        ASSERT_EQ(a.view(), b.view()) << line;
        ASSERT_EQ(warm.indenter.pending(), cold->indenter.pending()) << line;
        warm.indenter.setPending(kTabNone);
        ++compared;
    }
    EXPECT_GT(compared, 2500);
}

// Programs whose words never hold one another's text: a conversion then
// reaches no other word (see ConversionReachingAnEarlierWord below).
std::string randomProgram(std::mt19937& rng)
{
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    auto casing = [&](std::string w) {
        switch (rng() % 3) {
        case 0: return std::string(toUpper(w).view());
        case 1: return w;
        default: return std::string(toLower(w).view());
        }
    };
    const std::vector<std::string> vars = {"cName", "nTotal", "dDate", "lOk", "aList", "xVal"};
    const std::vector<std::string> funcs = {"Len(", "Trim(", "Str("};
    const std::vector<std::string> openers = {"if", "while", "for"};
    const std::vector<std::string> closers = {"endif", "enddo", "next"};
    std::string program;
    int depth = 0;
    int lines = 10 + static_cast<int>(rng() % 60);
    for (int i = 0; i < lines; ++i) {
        std::string indent(rng() % 4, rng() % 2 ? ' ' : '\t');
        std::string line;
        switch (rng() % 10) {
        case 0:
            line = "";
            break;
        case 1:
            line = "* " + casing("Note about ") + pick(vars);
            break;
        case 2:
            if (depth < 6) {
                line = casing(pick(openers)) + " " + casing(pick(vars)) + " > 1";
                ++depth;
                break;
            }
            [[fallthrough]];
        case 3:
            if (depth > 0) {
                line = casing(pick(closers));
                --depth;
                break;
            }
            [[fallthrough]];
        default: {
            line = casing(pick(vars)) + " := " + casing(pick(funcs)) + casing(pick(vars)) + ") + " +
                   casing(pick(vars));
            if (rng() % 3 == 0) line += " + 'It''s " + pick(vars) + "'";
            if (rng() % 3 == 0) line += " + \"Say " + pick(vars) + "\"";
            if (rng() % 4 == 0) line += " * 2";
            if (rng() % 3 == 0) line += "  && " + casing("Comment with IF and ") + pick(vars);
            if (rng() % 5 == 0) line += "\t";
        }
        }
        program += indent + line + "\r\n";
    }
    // A last empty line would be lost: see LastEmptyLine below.
    return program + "x := 1\r\n";
}

TEST(FormatterProperty, ListingAListingReproducesIt)
{
    Sandbox box;
    box.writeCommands(crlfFile({"if,1", "endif,2", "while,1", "enddo,2", "for,1", "next,2"}));
    box.writeFunctions(crlfFile({"len", "trim", "str"}));
    std::mt19937 rng(7);
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"/c0", "/f1", "/v2", "/t4"}, {"/c1", "/f0", "/v0"}, {"/c3", "/f3", "/v1", "/t0"}};
    for (int program = 0; program < 25; ++program) {
        box.write("p.prg", randomProgram(rng));
        for (const auto& options : optionSets) {
            std::vector<std::string> args = {"p.prg"};
            args.insert(args.end(), options.begin(), options.end());
            RunResult first = box.run(args);
            ASSERT_EQ(first.exitCode, 0);
            box.write("again.prg", first.out);
            args[0] = "again.prg";
            RunResult second = box.run(args);
            ASSERT_EQ(second.exitCode, 0);
            // The first listing begins with CR LF, which reads back as one empty line.
            ASSERT_EQ(visible(second.out), visible("\r\n" + first.out)) << "program " << program;
        }
    }
}

// Where the rules make a second listing differ: a conversion rewrites every
// occurrence of its text in the line, also inside a word scanned earlier,
// and that word is not scanned again. The second run scans it in its new form.
TEST(FormatterProperty, ConversionReachingAnEarlierWord)
{
    Sandbox box;
    box.writeCommands(crlfFile({"if"}));
    box.writeFunctions(crlfFile({"len"}));
    box.write("p.prg", crlfFile({"ifx if"}));
    RunResult first = box.run({"p.prg", "/c0"});
    EXPECT_EQ(first.out, listing({"IFx IF"}));
    box.write("again.prg", first.out);
    RunResult second = box.run({"again.prg", "/c0"});
    EXPECT_EQ(second.out, listing({"", "ifx IF"}));
}

// The other difference: a listing whose last line is empty ends with the
// CR LF of that line, and a file that ends with a line end has no empty
// line after it, so the second listing loses the empty last line.
TEST(FormatterProperty, LastEmptyLine)
{
    Sandbox box;
    box.writeCommands(crlfFile({"if"}));
    box.writeFunctions(crlfFile({"len"}));
    box.write("p.prg", crlfFile({"a", ""}));
    RunResult first = box.run({"p.prg"});
    EXPECT_EQ(first.out, listing({"a", ""}));
    box.write("again.prg", first.out);
    RunResult second = box.run({"again.prg"});
    EXPECT_EQ(second.out, listing({"", "a"}));
}

}  // namespace
}  // namespace kelvra::test
