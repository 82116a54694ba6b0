// Start-up through the real executable: the help decision, the file name,
// the first-argument rule and the program directory.
#include <gtest/gtest.h>

#include <string>

#include "app/help_screen.h"
#include "support/sandbox.h"

namespace kelvra {
namespace {

using test::crlfFile;
using test::listing;
using test::Sandbox;
using test::visible;

std::string helpScreen()
{
    return listing({
        bannerLine(),
        "usage : kelvra <filename> <options>",
        "",
        "   Options summary",
        "      /H  - Show this help screen",
        "      /I  - List Include files",
        "      /Px - Enable page/line numbers, x = page len (standard 66 lines)",
        "      /S  - Strip Comments",
        "      /Tx - Set tabsize (standard 3)",
        "",
        "      /Cx - Set commands case, x = case setting",
        "      /Fx - Set function case, x = case setting",
        "      /Vx - Set variables case, x = case setting",
        "",
        "   Valid case settings are :",
        "      0 = Convert to uppercase",
        "      1 = Only convert first letter to uppercase",
        "      2 = Convert to lowercase",
        "      3 = Just as it is",
        "",
    });
}

class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.useTestWordSets();
        box.write("prog.prg", crlfFile({"a = 1"}));
    }
    void expectHelp(const std::vector<std::string>& args) const
    {
        auto r = box.run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(visible(r.out), visible(helpScreen()));
    }
    Sandbox box;
};

TEST_F(StartUp, HelpScreenBytes)
{
    std::string help = helpScreen();
    EXPECT_EQ(help.substr(0, 51), "\r\nkelvra - Talim Program Lister / formatter  V1.0 (");
    EXPECT_EQ(help.substr(help.size() - 15), "Just as it is\r\n");
    expectHelp({});
    expectHelp({"/h"});
    expectHelp({"/H"});
    expectHelp({"  "});
}

TEST_F(StartUp, HelpWinsOverEverythingElse)
{
    expectHelp({"prog.prg", "/s", "/H"});
    expectHelp({"/s", "prog.prg", "/h"});
    // A path that does not exist is read by the traditional rules: "/h" in it counts.
    expectHelp({"sub/help.prg"});
}

TEST_F(StartUp, HelpNeedsNoWordSets)
{
    Sandbox bare;
    auto r = bare.run({"/h"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, helpScreen());
}


TEST_F(StartUp, ExistingFirstArgumentIsTheFileNameWhole)
{
    box.write("home/ann/my prog.prg", crlfFile({"x = 1"}));
    // The path holds "/h" and a space; neither is read as an option.
    auto r = box.run({"home/ann/my prog.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(visible(r.out), visible(listing({"x = 1"})));
    // Options after it are read; "/p" inside the path is not.
    r = box.run({box.work() + "/home/ann/my prog.prg", "/p", "/t1"});
    EXPECT_EQ(r.exitCode, 0);
    std::string name = box.work() + "/home/ann/my prog.prg";
    EXPECT_EQ(visible(r.out), visible(listing({"\f", name + " Page 1", "1: x = 1", "\f"})));
}

TEST_F(StartUp, FirstArgumentFoundUnderThePrefix)
{
    box.write("hdr/pre.prg", crlfFile({"y = 2"}));
    auto r = box.run({"pre.prg"}, {"TALIM_HDR=" + box.work() + "/hdr/"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, listing({"y = 2"}));
}

// A prefix and a name that join to 255 characters or more: the lister's
// open is run-time error 303; start-up's question whether the first
// argument names a file only answers no, so the help decision still comes first.
TEST_F(StartUp, OverlongJoinOfPrefixAndName)
{
    const std::string prefix = "TALIM_HDR=/" + std::string(200, 'p') + "/";
    const std::string name(60, 'n');
    auto r = box.run({name}, {prefix});
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.out, "\r\nTALIM Runtime: Error #000303\r\n\r\n");
    r = box.run({name, "/h"}, {prefix});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, helpScreen());
}

TEST_F(StartUp, TraditionalRulesForOtherFirstArguments)
{
    // Options typed before the file name: "/s" is the file name.
    auto r = box.run({"/s", "prog.prg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, listing({"Can't open input file /s"}));
    // An option against the name: the whole word is the name.
    r = box.run({"prog.prg/s"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, listing({"Can't open input file prog.prg/s"}));
    // An empty first argument gives an empty file name.
    r = box.run({"", "prog.prg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, listing({"Can't open input file "}));
}

TEST_F(StartUp, FileNameKeepsItsLetterCase)
{
    box.write("Prog.PRG", crlfFile({"b = 2"}));
    auto r = box.run({"Prog.PRG", "/P"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(visible(r.out), visible(listing({"\f", "Prog.PRG Page 1", "1: b = 2", "\f"})));
}

TEST_F(StartUp, WordSetsComeFromTheProgramsDirectory)
{
    // Started from another directory, with no word sets in it.
    box.mkdir("elsewhere");
    box.write("elsewhere/p.prg", crlfFile({"IF X"}));
    auto r = box.run({"p.prg", "/c0"}, {}, "elsewhere");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, listing({"IF x"}));
}

TEST_F(StartUp, MissingWordSetsStopBeforeTheListing)
{
    Sandbox bare;
    bare.write("prog.prg", crlfFile({"a = 1"}));
    auto r = bare.run({"prog.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, listing({"no command set present"}));
}

TEST_F(StartUp, OverlongCommandLineIsRuntimeError303)
{
    auto r = box.run({"prog.prg", std::string(260, 'x')});
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.out, "\r\nTALIM Runtime: Error #000303\r\n\r\n");
}

}  // namespace
}  // namespace kelvra
