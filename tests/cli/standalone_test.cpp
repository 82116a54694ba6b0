// standalone_test.cpp - the program alone in a directory: the format mode,
// the HTML page and the editor server run on the word sets and block table
// built into it, exactly as on the bundled files beside it; a file beside
// the program still wins; the classic listing still needs its files and
// stops with its own message without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/bundled_data.h"
#include "support/sandbox.h"
#include "syntax/block_table.h"
#include "text/line_reader.h"
#include "wordsets/word_set_loader.h"

namespace kelvra::test {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = "if x\ny()\nendif\n";

std::string frame(const std::string& body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Initialize, open a.prg, format it, shut down.
std::string lspExchange(const Sandbox& box)
{
    const std::string uri = "file://" + box.work() + "/a.prg";
    return frame(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})") +
           frame(R"({"jsonrpc":"2.0","method":"initialized","params":{}})") +
           frame(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
                 R"(","languageId":"talim","version":1,"text":"if x\ny()\nendif\n"}}})") +
           frame(R"({"jsonrpc":"2.0","id":2,"method":"textDocument/formatting","params":{"textDocument":{"uri":")" +
                 uri + R"("},"options":{"tabSize":3,"insertSpaces":true}}})") +
           frame(R"({"jsonrpc":"2.0","id":3,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":")" +
                 uri + R"("}}})") +
           frame(R"({"jsonrpc":"2.0","id":99,"method":"shutdown","params":null})") +
           frame(R"({"jsonrpc":"2.0","method":"exit","params":{}})");
}

std::string movedTo(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

struct Runs {
    RunResult stdinRun, html, lsp;
};

Runs runNewModes(Sandbox& box)
{
    box.write("a.prg", kProgram);
    box.write("lsp-input", lspExchange(box));
    Runs r;
    r.stdinRun = box.run({"--stdin"}, {}, "", "", box.work() + "/a.prg");
    r.html = box.run({"--html", "a.prg"});
    r.lsp = box.run({"--lsp"}, {}, "", "", box.work() + "/lsp-input");
    return r;
}

void leaveProgramAlone(const Sandbox& box)
{
    fs::remove(fs::path(box.bin()) / "blocks.toml");
    std::vector<fs::path> there(fs::directory_iterator(box.bin()), fs::directory_iterator());
    ASSERT_EQ(there.size(), 1u) << "the program is not alone in " << box.bin();
}

TEST(Standalone, NewModesRunOnTheBuiltInDataAsOnTheBundledFiles)
{
    Sandbox alone;
    leaveProgramAlone(alone);
    Runs got = runNewModes(alone);

    Sandbox beside;  // the bundled files of data/ beside the program
    beside.useBundledWordSets();
    Runs want = runNewModes(beside);

    EXPECT_EQ(got.stdinRun.out, "if x\n   y()\nendif\n");
    EXPECT_EQ(got.stdinRun.err, "");
    EXPECT_EQ(got.stdinRun.exitCode, 0);
    EXPECT_EQ(got.html.exitCode, 0) << got.html.err;
    EXPECT_EQ(got.html.err, "");
    EXPECT_NE(got.html.out.find("</html>"), std::string::npos);
    EXPECT_EQ(got.lsp.exitCode, 0) << got.lsp.err;
    EXPECT_NE(got.lsp.out.find(R"("newText":"   y()\n")"), std::string::npos) << got.lsp.out;
    EXPECT_EQ(got.lsp.err, "");

    // The same bytes as with the files, but for the sandbox's own paths
    // (of one length, so the messages' lengths agree too).
    EXPECT_EQ(got.stdinRun.out, want.stdinRun.out);
    EXPECT_EQ(got.html.out, movedTo(want.html.out, beside.root(), alone.root()));
    EXPECT_EQ(got.lsp.out, movedTo(want.lsp.out, beside.root(), alone.root()));
}

TEST(Standalone, FilesBesideTheProgramStillWin)
{
    Sandbox box;
    leaveProgramAlone(box);
    // A command set without "if": only ENDIF is a command word to raise.
    box.writeCommands("endif,2\r\n");
    box.write("a.prg", kProgram);
    RunResult r = box.run({"--stdin", "--commands=upper"}, {}, "", "", box.work() + "/a.prg");
    EXPECT_EQ(r.out, "if x\n   y()\nENDIF\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // A block table beside the program that cannot be read is reported, not
    // passed over; standard input comes back as it was.
    fs::create_directory(fs::path(box.bin()) / "blocks.toml");
    r = box.run({"--stdin"}, {}, "", "", box.work() + "/a.prg");
    EXPECT_EQ(r.out, kProgram);
    // The Windows program names the file by its own path.
    if (underRunner()) {
        EXPECT_TRUE(r.err.ends_with(message("blocks.toml: Is a directory\n"))) << r.err;
    } else {
        EXPECT_EQ(r.err, "kelvra: " + box.bin() + "/blocks.toml: Is a directory\n");
    }
    EXPECT_EQ(r.exitCode, 2);
}

// A file beside the program is found in any letter case, and a name that
// matches none there leaves the built-in copy.
TEST(Standalone, FilesBesideTheProgramInAnyLetterCaseWin)
{
    const std::string loop = "LOOP x\n? 1\nENDLOOP\n";
    const std::string blocks = std::string(cli::bundledBlockTable()) +
                               "\n[[block]]\nopen = [\"LOOP\"]\nclose = [\"ENDLOOP\"]\n";
    struct Case {
        const char* name;
        std::string bytes, program, option, want;
    };
    const Case cases[] = {
        {"COMMANDS.TXT", "endif,2\r\n", kProgram, "--commands=upper", "if x\n   y()\nENDIF\n"},
        {"Function.Txt", std::string(cli::bundledFunctionNames()) + "y\r\n", kProgram, "--functions=upper",
         "if x\n   Y()\nendif\n"},
        {"BLOCKS.toml", blocks, loop, "--tab-size=3", "LOOP x\n   ? 1\nENDLOOP\n"},
        {"commands.txt.old", "endif,2\r\n", kProgram, "--commands=upper", "IF x\n   y()\nENDIF\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        leaveProgramAlone(box);
        {
            std::ofstream out(fs::path(box.bin()) / c.name, std::ios::binary);
            out << c.bytes;
        }
        box.write("a.prg", c.program);
        RunResult r = box.run({"--stdin", "--no-config", c.option}, {}, "", "", box.work() + "/a.prg");
        EXPECT_EQ(r.out, c.want) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.exitCode, 0) << c.name;
    }
}

// The built-in table is built from rows the build writes from
// data/blocks.toml, not read as TOML: it must be the table reading the
// bytes makes, phrase for phrase and in the same order.
TEST(Standalone, BuiltInBlockTableIsTheBundledFileRead)
{
    syntax::BlockTable read;
    syntax::BlockTable built;
    std::string error;
    ASSERT_TRUE(read.parse(cli::bundledBlockTable(), "blocks.toml", error)) << error;
    ASSERT_TRUE(built.build(cli::bundledBlockKinds(), cli::bundledBlockRows(), error)) << error;
    EXPECT_FALSE(built.empty());
    EXPECT_TRUE(built == read);
}

// The built-in word sets are made when the program is built, from the
// bundled files in their plain form: they must be the sets the loader makes
// of the same bytes, entry for entry and slot for slot of the index.
TEST(Standalone, BuiltInWordSetsAreTheBundledFilesRead)
{
    ReaderTable files(cli::bundledFileOps());
    auto commands = std::make_unique<CommandSet>();
    auto functions = std::make_unique<FunctionSet>();
    loadCommandSet(files, "commands.txt", *commands);
    loadFunctionSet(files, "function.txt", *functions);
    EXPECT_TRUE(*commands == cli::bundledCommandSet());
    EXPECT_TRUE(*functions == cli::bundledFunctionSet());
    // And the comparison sees one entry's difference.
    commands->set(0, "iff", kTabIndent);
    EXPECT_FALSE(*commands == cli::bundledCommandSet());
}

// Word sets beside the program are taken for the built-in ones only when
// they hold the bundled bytes exactly; any other file is read as it is.
TEST(Standalone, WordSetsBesideTheProgramCloseToTheBundledOnesAreRead)
{
    const std::string commands(cli::bundledCommandWords());
    const std::string functions(cli::bundledFunctionNames());
    std::string renamed = commands;  // the same length, ENDIF no longer a command
    renamed.replace(renamed.find("endif,2"), 7, "endiz,2");
    const std::string uncased = "IF x\n   y()\nendif\n";
    const std::string bundled = "IF x\n   y()\nENDIF\n";
    struct Case {
        const char* what;
        std::string commands, functions, program, want;
    };
    const Case cases[] = {
        {"the bundled bytes", commands, functions, kProgram, bundled},
        {"one word changed", renamed, functions, kProgram, uncased},
        {"one more command", commands + "zork\r\n", functions, "zork x\n", "ZORK x\n"},
        {"the last line end left out", commands.substr(0, commands.size() - 2), functions, kProgram, bundled},
        {"one more function", commands, functions + "y\r\n", kProgram, "IF x\n   Y()\nENDIF\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.writeCommands(c.commands);
        box.writeFunctions(c.functions);
        box.write("a.prg", c.program);
        RunResult r = box.run({"--stdin", "--no-config", "--commands=upper", "--functions=upper"}, {}, "", "",
                              box.work() + "/a.prg");
        EXPECT_EQ(r.out, c.want) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.exitCode, 0) << c.what;
    }
}

// A file beside the program that is the bundled table and a little more is
// read as the file it is, not taken for the bundled one.
TEST(Standalone, BlockTableBesideTheProgramCloseToTheBundledOneIsRead)
{
    Sandbox box;
    leaveProgramAlone(box);
    const std::string loop = "LOOP x\n? 1\nENDLOOP\n";
    box.write("a.prg", loop);
    RunResult r = box.run({"--stdin", "--no-config"}, {}, "", "", box.work() + "/a.prg");
    EXPECT_EQ(r.out, loop);  // no block of the bundled table
    EXPECT_EQ(r.exitCode, 0) << r.err;

    std::string table(cli::bundledBlockTable());
    {
        std::ofstream out(fs::path(box.bin()) / "blocks.toml", std::ios::binary);
        out << table << "\n[[block]]\nopen = [\"LOOP\"]\nclose = [\"ENDLOOP\"]\n";
    }
    r = box.run({"--stdin", "--no-config"}, {}, "", "", box.work() + "/a.prg");
    EXPECT_EQ(r.out, "LOOP x\n   ? 1\nENDLOOP\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;

    // The bundled bytes but one, a broken file: its own message.
    table.back() = '[';
    {
        std::ofstream out(fs::path(box.bin()) / "blocks.toml", std::ios::binary);
        out << table;
    }
    r = box.run({"--stdin", "--no-config"}, {}, "", "", box.work() + "/a.prg");
    EXPECT_EQ(r.out, loop);
    EXPECT_NE(r.err.find("blocks.toml:"), std::string::npos) << r.err;
    EXPECT_EQ(r.exitCode, 2);
}

TEST(Standalone, ClassicListingStillNeedsItsWordSets)
{
    Sandbox box;
    leaveProgramAlone(box);
    box.write("a.prg", kProgram);
    RunResult r = box.run({"a.prg"});
    EXPECT_EQ(r.out, "\r\nno command set present");
    // The reason is the system's text (another one under Windows).
    if (underRunner()) {
        EXPECT_NE(r.err.find("commands.txt: "), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.err, "kelvra: " + box.bin() + "/commands.txt: No such file or directory\n");
    }
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace kelvra::test
