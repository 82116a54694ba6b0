// on_type_test.cpp - re-indenting on a new line from the block layout alone
// gives what formatting the whole document gives: the same answers, line by
// line, from a server whose formatting can only format, on generated
// programs with blocks left open, closers without an opener, empty lines
// and line ends of CR and two LFs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/project_formatting.h"
#include "lsp/server.h"
#include "program_gen.h"
#include "support/sandbox.h"

namespace kelvra::lsp {
namespace {

using json = nlohmann::json;

// The project's formatting, counted; with the layout off it is formatting
// as the server would do without the layout.
class Counted final : public Formatting {
public:
    Counted(Formatting& real, bool layout) : real_(real), layout_(layout) {}
    bool format(const std::string& path, std::string_view text,
                std::optional<std::uint16_t> clientTabSize, std::string& out, std::string& reason,
                std::vector<FormatNote>* notes) override
    {
        ++formats;
        return real_.format(path, text, clientTabSize, out, reason, notes);
    }
    bool read(const std::string& path, std::string_view text, std::optional<std::uint16_t> clientTabSize,
              DocumentRead& out, std::string& reason) override
    {
        ++layouts;
        if (!real_.read(path, text, clientTabSize, out, reason)) return false;
        out.structured = out.structured && layout_;
        return true;
    }
    void reload() override { real_.reload(); }

    int formats = 0;
    int layouts = 0;

private:
    Formatting& real_;
    bool layout_;
};

// The generated program with every 7th line taken out (blocks open, closers
// alone), an empty line after every 11th, and every 13th line end CR LF LF.
std::string messyProgram(std::uint64_t seed)
{
    static const kelvra_bench::Vocabulary vocabulary = [] {
        kelvra_bench::Vocabulary v;
        std::string error;
        if (!v.load(std::string(KELVRA_SOURCE_DIR) + "/data", &error)) ADD_FAILURE() << error;
        return v;
    }();
    kelvra_bench::GenOptions options;
    options.lines = 300;
    options.seed = seed;
    const std::string text = kelvra_bench::generateProgramText(vocabulary, options);
    std::string out;
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); ++n) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (n % 7 != 3) {
            out.append(text, at, end - at);
            if (n % 13 == 5) out += '\n';
            if (n % 11 == 0) out += "\r\n";
        }
        at = end;
    }
    return out;
}

// Under both settings for routines whose blocks do not balance: kept as
// read (the default), whose lines keep their indentation, and laid out.
class OnType : public ::testing::TestWithParam<const char*> {};

TEST_P(OnType, FromTheLayoutAsFromTheWholeFormatting)
{
    const std::string unbalanced = GetParam();
    test::Sandbox box;
    box.useBundledWordSets();
    box.write("kelvra.toml", "unbalanced = \"" + unbalanced + "\"\n");
    ProjectFormatting project(box.bin() + "/");
    Counted fast(project, true);
    Counted full(project, false);
    const std::string uri = "file://" + box.work() + "/a.prg";
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        const std::string text = messyProgram(seed);
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n' ? 1 : 0;  // its line ends are LF and CR LF
        std::vector<std::string> head = {
            json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}}.dump(),
            json{{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params", {{"textDocument", {{"uri", uri}, {"languageId", "talim"}, {"version", 1}, {"text", text}}}}}}
                .dump()};
        Outbox fastOut;
        Outbox fullOut;
        Server fastOne(fast);
        Server fullOne(full);
        for (const std::string& m : head) {
            fastOne.receive(m, fastOut);
            fullOne.receive(m, fullOut);
        }
        const int formatsBefore = fast.formats;
        int answered = 0;
        for (std::size_t line = 1; line < lines; ++line) {
            json request = {{"jsonrpc", "2.0"},
                            {"id", 2},
                            {"method", "textDocument/onTypeFormatting"},
                            {"params",
                             {{"textDocument", {{"uri", uri}}},
                              {"position", {{"line", line}, {"character", 0}}},
                              {"ch", "\n"},
                              {"options", {{"tabSize", 3}, {"insertSpaces", true}}}}}};
            fastOut = {};
            fullOut = {};
            fastOne.receive(request.dump(), fastOut);
            fullOne.receive(request.dump(), fullOut);
            ASSERT_EQ(fastOut.messages, fullOut.messages) << "seed " << seed << ", line " << line;
            answered += fastOut.messages.find("newText") != std::string::npos ? 1 : 0;
        }
        // Edits were made, and only the first line's (no layout there) formatted the document.
        // Most routines of these programs do not balance.
        EXPECT_GT(answered, unbalanced == "format" ? 50 : 10) << seed;
        EXPECT_LE(fast.formats - formatsBefore, 2) << seed;
    }
    EXPECT_GT(fast.layouts, 0);
}

INSTANTIATE_TEST_SUITE_P(Unbalanced, OnType, ::testing::Values("keep-routine", "format"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param == std::string("format") ? "Format" : "KeepRoutine");
                         });

}  // namespace
}  // namespace kelvra::lsp
