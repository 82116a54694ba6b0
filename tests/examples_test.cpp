// The bundled example programs listed with the bundled word sets: the
// exact bytes are recorded in tests/golden/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/sandbox.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

// All cases share one sandbox and differ just in program and options. Both sides of the comparison
// go through visible(), so a mismatch is judged on the same rendering of the bytes.
TEST(Examples, GoldenListings)
{
    const struct {
        const char* program;
        std::vector<std::string> options;
        const char* golden;
    } cases[] = {
        {"invoice.prg", {}, "invoice-default.lst"},
        {"invoice.prg", {"/C0", "/F1", "/V2", "/T4"}, "invoice-c0f1v2t4.lst"},
        {"invoice.prg", {"/I", "/P60"}, "invoice-i-p60.lst"},
        {"invoice.prg", {"/S"}, "invoice-s.lst"},
        {"blocks.prg", {"/i"}, "blocks-i.lst"},
    };
    test::Sandbox box;
    box.useBundledWordSets();
    const fs::path source = KELVRA_SOURCE_DIR;
    // The files land directly in the working directory, which is why a case can name its program
    // without a path.
    for (const auto& entry : fs::directory_iterator(source / "examples")) {
        box.write(entry.path().filename().string(), test::readFile(entry.path()));
    }
    for (const auto& c : cases) {
        std::vector<std::string> args = {c.program};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto r = box.run(args);
        EXPECT_EQ(r.exitCode, 0) << c.golden;
        EXPECT_EQ(test::visible(r.out), test::visible(test::readFile(source / "tests" / "golden" / c.golden)))
            << c.golden;
    }
}

// The README's Quick start: two commands, the second the test command CI
// runs as it is written, the first ending in a run of kelvra on the bundled
// examples, here run the same way; its diff applies with patch -p1.
TEST(Examples, QuickStartCommandsRun)
{
    const fs::path source = KELVRA_SOURCE_DIR;
    const std::string readme = test::readFile(source / "README.md");
    const std::string fence = "## Quick start\n\n```sh\n";
    const std::size_t start = readme.find(fence);
    ASSERT_NE(start, std::string::npos);
    const std::size_t body = start + fence.size();
    // substr takes a length, not an end position, hence the subtraction of body.
    const std::string block = readme.substr(body, readme.find("```", body) - body);
    const std::size_t lf = block.find('\n');
    // Exactly two line feeds: the slicing below relies on the second one being the block's last
    // character.
    ASSERT_EQ(std::count(block.begin(), block.end(), '\n'), 2) << block;
    const std::string first = block.substr(0, lf);
    // The length leaves out the first line, its line feed and the final one: for "ab\ncd\n", size
    // 6 and lf 2 give 6 - 2 - 2 = 2, which is "cd".
    const std::string second = block.substr(lf + 1, block.size() - lf - 2);
    EXPECT_EQ(second, "cmake --workflow --preset test");
    // The line feeds on both sides make this match a whole line of the script, not part of a
    // longer command.
    EXPECT_NE(test::readFile(source / ".ci" / "run").find("\n" + second + "\n"), std::string::npos) << second;

    const std::string program = "build/release/kelvra ";
    const std::size_t at = first.rfind(program);
    ASSERT_NE(at, std::string::npos) << first;
    std::vector<std::string> args;
    // Words are split at white space alone, with no shell quoting or expansion, so the README's
    // arguments must be plain words.
    std::istringstream words(first.substr(at + program.size()));
    for (std::string w; words >> w;) args.push_back(w);
    ASSERT_FALSE(args.empty());
    test::Sandbox box;
    box.useBundledWordSets();
    // The run reads the first copy; the second stays as it was until the patch is applied to it.
    for (const char* copy : {"examples", "patched/examples"}) {
        for (const auto& entry : fs::directory_iterator(source / "examples")) {
            box.write(std::string(copy) + "/" + entry.path().filename().string(), test::readFile(entry.path()));
        }
    }
    test::RunResult r = box.run(args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out.rfind("--- a/examples/", 0), 0u) << r.out;
    EXPECT_NE(r.err.find(test::message(" would change, 0 unchanged, 0 failed\n")), std::string::npos) << r.err;
    // Where patch is not installed, or under a runner, the test ends with the diff's own checks.
    if (std::system("command -v patch >/dev/null 2>&1") != 0 || test::underRunner()) return;
    box.write("d.patch", r.out);
    // -p1 strips the leading "a/", so a/examples/x is looked up as examples/x inside patched.
    EXPECT_EQ(std::system(("cd '" + box.work() + "/patched' && patch -s -p1 < ../d.patch").c_str()), 0);
    r = box.run({"--check", "examples"}, {}, "patched");
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

TEST(Examples, BundledWordSetsLoad)
{
    test::Sandbox box;
    box.useBundledWordSets();
    box.write("p.prg", "x\r\n");
    auto r = box.run({"p.prg"});
    EXPECT_EQ(r.exitCode, 0);
    // The line end comes before the line it starts, and the input's own CR LF leaves nothing after
    // the x.
    EXPECT_EQ(r.out, "\r\nx");
}

}  // namespace
}  // namespace kelvra
