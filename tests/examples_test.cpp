// The bundled example programs listed with the bundled word sets: the
// exact bytes are recorded in tests/golden/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/sandbox.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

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
    // Every entry of examples is copied under its bare file name, not only the two programs in the
    // table, so that a program listed with /i finds an example it includes beside it.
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

TEST(Examples, BundledWordSetsLoad)
{
    test::Sandbox box;
    box.useBundledWordSets();
    box.write("p.prg", "x\r\n");
    auto r = box.run({"p.prg"});
    EXPECT_EQ(r.exitCode, 0);
    // CR LF goes before each listed line, not after it, so the source's own closing CR LF leaves
    // no trace here. The whole output is compared, so a message about a word set on standard
    // output would fail the test as well.
    EXPECT_EQ(r.out, "\r\nx");
}

}  // namespace
}  // namespace kelvra
