// Properties over many generated lines and programs: the formatter and the
// whole program give exactly the bytes of the reference model, the
// formatter never loses, adds or moves a character, and listing a listing
// reproduces it.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "format/formatter_fixture.h"
#include "support/fake_sys.h"
#include "support/memory_fs.h"
#include "support/reference_model.h"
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

// The word sets of the model comparisons: every tab command, a word that
// is also a letter of other words, and a 14-letter word.
const std::vector<std::pair<const char*, std::uint16_t>> kModelCommands = {
    {"if", 1}, {"else", 3}, {"endif", 2}, {"do", 1}, {"enddo", 2}, {"case", 3}, {"say", 0},
    {"x", 4}, {"function", 1}, {"returnvaluesxy", 0}};
const std::vector<const char*> kModelFunctions = {"len", "trim", "str", "a"};

reference::WordSets modelSets()
{
    reference::WordSets sets;
    for (const auto& [word, tab] : kModelCommands) sets.commands.push_back({word, tab});
    for (const char* name : kModelFunctions) sets.functions.push_back(std::string(name) + "(");
    return sets;
}

// Lines made of the characters that steer the formatter, some of them long.
std::string randomModelLine(std::mt19937& rng)
{
    static const std::vector<std::string> pieces = {
        "if", "IF", "Else", "endif", "do", "x", "X", "Len(", "trim(", "Str(", "A(", "(", ")", "'", "\"",
        "&&", "*", " ", " ", " ", "  ", "_", "[", "Name", "cName", "a", "B", "=", "+", "\t", "prototype",
        "say", "1", "function", "ReturnValuesXY", std::string(40, 'q'), std::string(90, 'Z')};
    std::string line;
    std::size_t n = 1 + rng() % 30;
    for (std::size_t i = 0; i < n; ++i) line += pieces[rng() % pieces.size()];
    return std::string(ltrim(rtrim(line.substr(0, 255))).view());
}

// Every option, the indentation carried from line to line, and the ends
// with run-time error 303: the formatter gives the model's bytes exactly.
TEST(FormatterProperty, MatchesTheReferenceModel)
{
    std::mt19937 rng(4242);
    const reference::WordSets sets = modelSets();
    int lines = 0;
    int errors = 0;
    for (int run = 0; run < 400; ++run) {
        auto program = std::make_unique<Formatter>(std::initializer_list<std::pair<const char*, std::uint16_t>>{},
                                                   std::initializer_list<const char*>{});
        for (std::size_t i = 0; i < kModelCommands.size(); ++i) {
            program->commands.set(static_cast<int>(i), kModelCommands[i].first, kModelCommands[i].second);
        }
        for (std::size_t i = 0; i < kModelFunctions.size(); ++i) {
            program->functions.set(static_cast<int>(i), std::string(kModelFunctions[i]) + "(");
        }
        ListerOptions& o = program->options;
        o.stripComments = rng() % 2 == 0;
        o.tabSize = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() % 12 : 3);
        o.commandCase = static_cast<std::uint16_t>(rng() % 5);
        o.functionCase = static_cast<std::uint16_t>(rng() % 5);
        o.variableCase = static_cast<std::uint16_t>(rng() % 5);
        reference::Options mo;
        mo.stripComments = o.stripComments;
        mo.tabSize = o.tabSize;
        mo.commandCase = o.commandCase;
        mo.functionCase = o.functionCase;
        mo.variableCase = o.variableCase;
        reference::Formatter model(mo, sets);
        for (int i = 0; i < 60; ++i) {
            std::string line = randomModelLine(rng);
            if (isBlank(line)) continue;
            ++lines;
            std::string got;
            bool ended = false;
            std::string report;
            try {
                got = program->format(line);
            } catch (const Failure& e) {
                EXPECT_EQ(e.exitCode, kExitRuntimeError);
                ended = true;
                report = reference::runtimeReport(e.number);
            }
            std::string expected;
            std::uint16_t error = reference::guarded([&] { expected = model.format(line); });
            ASSERT_EQ(ended, error != 0) << line;
            if (ended) {
                ASSERT_EQ(report, reference::runtimeReport(error)) << line;
                ++errors;
                break;  // the program would end here
            }
            ASSERT_EQ(visible(got), visible(expected)) << "line: " << line;
            ASSERT_EQ(program->indenter.indentation(), model.indentation) << line;
        }
    }
    EXPECT_GT(lines, 15000);
    EXPECT_GT(errors, 10);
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

// Files of programs with every kind of line end, long lines, byte 0,
// Ctrl-Z, block commands, comments, quotes and include directives.
std::string randomSource(std::mt19937& rng, int lines)
{
    static const std::vector<std::string> texts = {
        "if nX > 1", "ELSE", "endif", "do while .t.", "enddo", "do case", "case x = 1", "x",
        "Say Len(cName) + Trim(cCity)", "nX = A(1) * 2  && note", "* a comment", "&& another",
        "cX = 'It''s' + \"Two\" && don't", "function Calc prototype", "#include inc.hdr",
        "#INCLUDE Sub/Two.HDR", "#include <inc.hdr> && quoted", "#include missing.hdr", "#include p.prg",
        "\t  x_y[i] = my_var", "", "   ", std::string(200, 'w') + " x", std::string(260, 'v'),
        std::string("a\0b c", 5), "tail\x1a ignored", "Return Str(nX)", "ReturnValuesXY x",
        "x \tDO y", "AbcDefGhijklmn(x) + abcdefghijklmno(y)", "#include two.hdr", "X := 1 // IF y",
        "If a /* Do */ B", "/* Do", "  endif */ Do x", "*/", "TEXT", "  If  ", "EndText", "#include inc.hdr /* x",
        "'a//b' + Len(x) // c"};
    static const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\r\n\n"};
    std::string out;
    for (int i = 0; i < lines; ++i) {
        const std::string& text = texts[rng() % texts.size()];
        if (text.find('\x1a') != std::string::npos && rng() % 4 != 0) continue;
        out += text + ends[rng() % ends.size()];
    }
    return out;
}

// The whole program, run as a user runs it, against the model on the same
// files: start-up, word sets, options, pages, includes and every error.
TEST(ListerProperty, MatchesTheReferenceModel)
{
    std::mt19937 rng(31337);
    const std::vector<std::string> optionPool = {"/s", "/i", "/i", "/p", "/p5", "/p12", "/t0", "/t4", "/t9", "/c0",
                                                 "/c1", "/f0", "/f1", "/v0", "/v1", "/v3", "/x", "/p1", "/p-1",
                                                 "/t05", "/c9", "/P60", "/strip", "/s/i", "/m", "/m",
                                                 "/M/s"};
    const std::vector<std::string> names = {"p.prg", "p.prg", "P.PRG", "p.prg/s", "./p.prg", "sub/two.hdr",
                                            "nosuch.prg", "sub/help.prg"};
    const std::string commands = crlfFile({"if,1", "else,3", "endif,2", "do,1", "enddo,2", "case,3", "x,4",
                                           "function,1", "say", "return", "returnvaluesxy more,1", "\tdo,2"});
    const std::string functions = crlfFile({"len", "trim", "str", "a", "abcdefghijklmn", "abcdefghijklmno"});
    int compared = 0;
    for (int program = 0; program < 60; ++program) {
        Sandbox box;
        test::MemoryFs fs("/proj");
        auto put = [&](const std::string& name, const std::string& bytes) {
            box.write(name, bytes);
            fs.writeFile(name, bytes);
        };
        box.writeCommands(program % 20 == 7 ? crlfFile({"if,5"}) : commands);
        fs.writeFile("/bin/commands.txt", program % 20 == 7 ? crlfFile({"if,5"}) : commands);
        box.writeFunctions(functions);
        fs.writeFile("/bin/function.txt", functions);
        put("p.prg", randomSource(rng, 5 + static_cast<int>(rng() % 40)));
        put("inc.hdr", randomSource(rng, 1 + static_cast<int>(rng() % 8)));
        put("sub/TWO.hdr", randomSource(rng, 1 + static_cast<int>(rng() % 8)));
        if (program % 10 == 3) put("p.prg", "");
        for (int variant = 0; variant < 4; ++variant) {
            std::vector<std::string> args = {variant == 0 ? "p.prg" : names[rng() % names.size()]};
            for (int k = static_cast<int>(rng() % 5); k > 0; --k) args.push_back(optionPool[rng() % optionPool.size()]);
            std::vector<std::string> env;
            if (rng() % 3 == 0) env.emplace_back(rng() % 2 ? "TALIM.HDR=sub/" : "TALIM_HDR=SUB/");
            RunResult got = box.run(args, env);
            reference::Run run;
            run.fs = &fs;
            run.programPath = "/bin/kelvra";
            run.environment = env;
            run.args = args;
            reference::Outcome expected = reference::runProgram(run);
            std::string shown;
            for (const std::string& a : args) shown += a + " ";
            ASSERT_EQ(got.exitCode, expected.code) << shown;
            ASSERT_EQ(visible(got.out), visible(expected.out)) << shown;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 240);
}

// The limits, each run by the program and by the model on the same files.
TEST(ListerProperty, LimitsMatchTheReferenceModel)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // under work/, or /bin/...
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    std::vector<std::pair<std::string, std::string>> chain;
    for (int i = 0; i <= 100; ++i) {
        chain.emplace_back("d" + std::to_string(i) + ".prg",
                           crlfFile({"if x", "#include d" + std::to_string(i + 1) + ".prg"}));
    }
    std::vector<std::pair<std::string, std::string>> shortChain(chain.begin(), chain.begin() + 99);
    shortChain.emplace_back("d99.prg", "end");
    std::string lines400;
    std::string lines401;
    for (int i = 0; i < 399; ++i) lines400 += "w" + std::to_string(i) + "\r\n";
    lines400 += "if,1\r\n";
    lines401 = lines400 + "\r\n";
    std::string deep;
    for (int i = 0; i < 84; ++i) deep += "if x\r\n";
    const std::string prefix254(254, 'p');
    const std::vector<Case> cases = {
        {"101 files open", chain, {"d0.prg", "/i", "/t1"}, {}},
        {"100 files open", shortChain, {"d0.prg", "/i", "/t1"}, {}},
        {"400 command words", {{"/bin/commands.txt", lines400}, {"p.prg", "if x\r\ny"}}, {"p.prg"}, {}},
        {"401 command words", {{"/bin/commands.txt", lines401}, {"p.prg", "x"}}, {"p.prg"}, {}},
        {"400 function names", {{"/bin/function.txt", lines400}, {"p.prg", "W7(x)"}}, {"p.prg", "/f0"}, {}},
        {"401 function names", {{"/bin/function.txt", lines401}, {"p.prg", "x"}}, {"p.prg"}, {}},
        {"a function name of 254 characters", {{"/bin/function.txt", std::string(254, 'n')}, {"p.prg", "x"}}, {"p.prg"}, {}},
        {"an empty function set", {{"/bin/function.txt", ""}, {"p.prg", "x"}}, {"p.prg"}, {}},
        {"a command line of 254 characters", {{"p.prg", "x"}}, {"p.prg", "/s" + std::string(245, 'x')}, {}},
        {"a command line of 255 characters", {{"p.prg", "x"}}, {"p.prg", "/s" + std::string(246, 'x')}, {}},
        {"a prefix and name of 254 characters", {{"p.prg", "x"}}, {"q.prg"}, {"TALIM.HDR=" + std::string(249, 'p')}},
        {"a prefix and name of 255 characters", {{"p.prg", "x"}}, {"q.prg"}, {"TALIM.HDR=" + std::string(250, 'p')}},
        {"a prefix of 256 characters", {{"p.prg", "x"}}, {"q.prg"}, {"TALIM.HDR=" + prefix254 + "pp"}},
        {"a line of 255 bytes and no line end", {{"p.prg", std::string(255, 'z')}}, {"p.prg"}, {}},
        {"a numbered line of 254 bytes", {{"p.prg", std::string(251, 'z') + "\r\n"}}, {"p.prg", "/p"}, {}},
        {"a numbered line of 255 bytes", {{"p.prg", std::string(252, 'z') + "\r\n"}}, {"p.prg", "/p"}, {}},
        {"a numbered line of 254 bytes behind a byte-order mark",
         {{"p.prg", "\xEF\xBB\xBF" + std::string(251, 'z') + "\r\n"}}, {"p.prg", "/p"}, {}},
        {"an indentation of 252", {{"p.prg", deep + "ab\r\nabc\r\n"}},
         {"p.prg"}, {}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        test::MemoryFs fs("/proj");
        std::string commands = crlfFile({"if,1", "i,4", "endif,2"});
        std::string functions = crlfFile({"len"});
        for (const auto& [name, bytes] : c.files) {
            if (name == "/bin/commands.txt") commands = bytes;
            if (name == "/bin/function.txt") functions = bytes;
        }
        box.writeCommands(commands);
        box.writeFunctions(functions);
        fs.writeFile("/bin/commands.txt", commands);
        fs.writeFile("/bin/function.txt", functions);
        for (const auto& [name, bytes] : c.files) {
            if (name[0] == '/') continue;
            box.write(name, bytes);
            fs.writeFile(name, bytes);
        }
        RunResult got = box.run(c.args, c.env);
        reference::Run run;
        run.fs = &fs;
        run.programPath = "/bin/kelvra";
        run.environment = c.env;
        run.args = c.args;
        reference::Outcome expected = reference::runProgram(run);
        EXPECT_EQ(got.exitCode, expected.code) << c.what;
        EXPECT_EQ(visible(got.out), visible(expected.out)) << c.what;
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

namespace kelvra::test {
namespace {

// The tests' vocabulary as the model loads it, from the files the program
// gets beside it.
void loadModelTestWordSets(reference::WordSets& sets)
{
    MemoryFs fs("/proj");
    fs.writeFile("/bin/commands.txt", testCommands());
    fs.writeFile("/bin/function.txt", testFunctions());
    ASSERT_EQ(reference::loadWordSets(fs, "/bin/", sets).code, 0);
}

// The format mode's file rules, worked out by hand, for the model and for
// `kelvra --stdin` alike: line ends byte for byte, a missing last line end,
// the Ctrl-Z tail, blank lines, lines over 255 bytes and block comments
// kept as read, and the files left alone.
TEST(FormatModeModel, FileRules)
{
    const std::string long300 = "x" + std::string(298, ' ') + "Y";
    const struct {
        const char* what;
        std::string in;
        std::string out;  // empty: the file cannot be formatted
    } cases[] = {
        {"every kind of line end", "IF A\r\nB\rC\nD\r\n\nEndif", "if A\r\n   B\r   C\n   D\r\n\nendif"},
        {"blanks and tabs give way", " \t IF A \t\r\n\t B\t\r\n", "if A\r\n   B\r\n"},
        {"the Ctrl-Z tail", "A\r\n\x1a IF \r\nB", "A\r\n\x1a IF \r\nB"},
        {"a blank last line without a line end", "a\r\n  ", "a\r\n  "},
        {"a blank line ended by LF after CR", "a\r \nb\r\n", "a\r \nb\r\n"},
        {"a blank line emptied", "a\n \t\nb", "a\n\nb"},
        {"a line over 255 bytes", "IF A\r\n" + long300 + "\r\nB", "if A\r\n" + long300 + "\r\n   B"},
        {"a block comment kept as read", "/* IF\r\n  If A  \r\n*/ B\r\nC", "/* IF\r\n  If A  \r\n*/ B\r\nC"},
        {"a text block kept as read", "TEXT\n  If X \nENDTEXT\n", "TEXT\n  If X \nENDTEXT\n"},
        {"a byte 0", std::string("a\r\nb\0c\r\n", 8), ""},
        // Kept as read with a warning; its tab command still counts.
        {"a line too long once indented", "IF A\r\n" + std::string(253, 'z') + "\r\nIF B\r\nC",
         "if A\r\n" + std::string(253, 'z') + "\r\n   if B\r\n      C"},
    };
    Sandbox box;
    box.useTestWordSets();
    reference::WordSets sets;
    ASSERT_NO_FATAL_FAILURE(loadModelTestWordSets(sets));
    // The variables' case is kept: the format mode recases only the names a
    // file declares or assigns, which the model's listing rules do not know.
    reference::Options options;
    options.modernComments = true;
    options.variableCase = 3;
    for (const auto& c : cases) {
        reference::Formatter lines(options, sets);
        reference::FileResult model = reference::formatFile(c.in, lines);
        EXPECT_EQ(model.ok, !c.out.empty()) << c.what;
        EXPECT_EQ(visible(model.out), visible(c.out)) << c.what;
        box.write("in.prg", c.in);
        RunResult got = box.run({"--stdin", "--no-config", "--style=classic", "--commands=lower", "--functions=lower", "--variables=keep"},
                                {}, "", "", box.work() + "/in.prg");
        EXPECT_EQ(got.exitCode, c.out.empty() ? 2 : 0) << c.what;
        // A file that cannot be formatted comes back as it was read.
        EXPECT_EQ(visible(got.out), visible(c.out.empty() ? c.in : c.out)) << c.what;
        EXPECT_EQ(got.err.empty(), model.ok && model.keptLines.empty()) << c.what;
    }
}

// Generated files through `kelvra --stdin` in the classic style with every
// tab size: exactly the model's bytes, or a failure where
// the model fails (the input given back). The letter case is kept: the
// model's case rules are the listing's, and the case policy of the format
// mode has its own table (case_policy_test.cpp).
TEST(FormatModeProperty, StdinMatchesTheReferenceModel)
{
    std::mt19937 rng(8080);
    Sandbox box;
    box.useTestWordSets();
    reference::WordSets sets;
    ASSERT_NO_FATAL_FAILURE(loadModelTestWordSets(sets));
    int failed = 0;
    for (int file = 0; file < 60; ++file) {
        std::string in = randomSource(rng, 1 + static_cast<int>(rng() % 30));
        if (rng() % 4 == 0 && !in.empty()) in.pop_back();  // a last line without its line end
        reference::Options options;
        options.commandCase = 3;
        options.functionCase = 3;
        options.variableCase = 3;
        options.tabSize = static_cast<std::uint16_t>(rng() % 5);
        // Modern comments, the format mode's own: under the classic ones the
        // format mode still keeps text blocks as read, which the listing's
        // rules that the model follows do not.
        options.modernComments = true;
        const std::vector<std::string> args = {"--stdin",          "--no-config",     "--style=classic",
                                               "--commands=keep",  "--functions=keep", "--variables=keep",
                                               "--tab-size=" + std::to_string(options.tabSize)};
        reference::Formatter lines(options, sets);
        reference::FileResult expected = reference::formatFile(in, lines);
        box.write("in.prg", in);
        RunResult got = box.run(args, {}, "", "", box.work() + "/in.prg");
        ASSERT_EQ(got.exitCode, expected.ok ? 0 : 2) << visible(in);
        ASSERT_EQ(visible(got.out), visible(expected.ok ? expected.out : in)) << visible(in);
        EXPECT_EQ(got.err.find("kept as read") != std::string::npos, !expected.keptLines.empty()) << got.err;
        if (!expected.ok) {
            ++failed;
            EXPECT_NE(got.err.find("line " + std::to_string(expected.failedLine)), std::string::npos) << got.err;
        }
    }
    EXPECT_GT(failed, 3);
    EXPECT_LT(failed, 40);
}

}  // namespace
}  // namespace kelvra::test
