// Loading the word sets through the real executable: every fault ends the
// program with its message and exit code before anything is listed.
#include <gtest/gtest.h>

#include <string>

#include "support/sandbox.h"

namespace kelvra {
namespace {

using test::crlfFile;
using test::listing;
using test::Sandbox;

// Writes the command and function files into a sandbox, runs the program on a small p.prg and
// checks what comes out. The tests reach the loader only through listWith, which returns the
// result as an Outcome. The stored sets are not read directly, so successful loads are judged by
// the letter case and indentation of the listing. The line builder numbers from 0 and ends each
// line with CR LF: lines(2, "w") gives w0 and w1.
std::string lines(int count, const std::string& prefix)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += prefix + std::to_string(i) + "\r\n";
    return out;
}

struct Outcome {
    int exitCode;
    std::string out;
};

// A null pointer leaves that word file out, while a pointer to an empty string creates an empty
// file; the fault cases need both. Each call has its own sandbox, so no word file carries over.
// Passing {} as options drops the default /c0 and /f0.
Outcome listWith(const std::string* commands, const std::string* functions,
                 const std::string& source = crlfFile({"IF x", "LEN(y)"}),
                 const std::vector<std::string>& options = {"/c0", "/f0"})
{
    Sandbox box;
    if (commands != nullptr) box.writeCommands(*commands);
    if (functions != nullptr) box.writeFunctions(*functions);
    box.write("p.prg", source);
    std::vector<std::string> args = {"p.prg"};
    args.insert(args.end(), options.begin(), options.end());
    auto r = box.run(args);
    return {r.exitCode, r.out};
}

TEST(WordSetLoader, Faults)
{
    const std::string good = crlfFile({"if,1"});
    const std::string empty;
    const std::string lines401 = lines(401, "w");
    // 400 full lines and then a bare line end: the empty 401st line still counts against the
    // limit.
    const std::string emptyLine401 = lines(400, "w") + "\r\n";
    const struct {
        const char* what;
        const std::string* commands;
        const std::string* functions;
        int exitCode;
        const char* message;
    } cases[] = {
        {"commands missing", nullptr, &good, 2, "no command set present"},
        {"both missing", nullptr, nullptr, 2, "no command set present"},
        {"functions missing", &good, nullptr, 2, "no function set present"},
        {"commands empty", &empty, &good, 3, "error reading file command.txt"},
        {"functions empty", &good, &empty, 3, "error reading file function.txt"},
        {"401 commands", &lines401, &good, 4, "To many commands in text file"},
        {"401st command line empty", &emptyLine401, &good, 4, "To many commands in text file"},
        {"401 functions", &good, &lines401, 4, "To many functions in text file"},
    };
    for (const auto& c : cases) {
        Outcome o = listWith(c.commands, c.functions);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(o.out, listing({c.message})) << c.what;
    }
}

TEST(WordSetLoader, IllegalTabCommands)
{
    const std::string functions = crlfFile({"len"});
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"if,5", "illegal tab command in commands.txt if"},
        {"  IF  ,-1", "illegal tab command in commands.txt if"},
        {"VeryLongCommandWord,7", "illegal tab command in commands.txt verylongcommand"},
        {"x,65541", "illegal tab command in commands.txt x"},
    };
    for (const auto& c : cases) {
        // The bad line comes second, after a valid one. The message gives the word trimmed, in
        // lower case and cut to 15 characters. 65541 is refused because its low 16 bits are 5.
        std::string commands = crlfFile({"say", c.line});
        Outcome o = listWith(&commands, &functions);
        EXPECT_EQ(o.exitCode, 5) << c.line;
        EXPECT_EQ(o.out, listing({c.message})) << c.line;
    }
}

// How a line's tab command is read, shown by the indentation of the next line.
TEST(WordSetLoader, TabCommandFieldIsReadByVal)
{
    const std::string functions = crlfFile({"len"});
    const struct {
        const char* line;
        const char* secondLine;
    } cases[] = {
        {"if,1", "   y"},
        {"if, 1 ", "   y"},
        {"if ,1,2", "   y"},
        {"if,65537", "   y"},   // low 16 bits: 1
        {"if,", "y"},
        {"if,abc", "y"},
        {"if,\t1", "y"},
        {"if", "y"},
        {"if,0x1", "   y"},
    };
    for (const auto& c : cases) {
        std::string commands = crlfFile({c.line});
        // Tab command 1 indents the following line by three spaces; an empty or non-numeric field
        // leaves y at the margin and still exits with 0.
        Outcome o = listWith(&commands, &functions, crlfFile({"if x", "y"}), {});
        EXPECT_EQ(o.exitCode, 0) << c.line;
        EXPECT_EQ(o.out, listing({"if x", c.secondLine})) << c.line;
    }
    std::string commands = crlfFile({"x,65540"});
    Outcome o = listWith(&commands, &functions, crlfFile({"x", "y"}), {});
    EXPECT_EQ(o.out, listing({"   x", "y"}));  // accepted as 4, Extra
}

TEST(WordSetLoader, FourHundredLinesLoad)
{
    // 399 fillers plus the real entry make exactly 400 lines. As "if" is the last of them, the
    // indented y proves that the final line was loaded.
    std::string commands = lines(399, "w") + "if,1\r\n";
    std::string functions = lines(399, "f") + "len\r\n";
    Outcome o = listWith(&commands, &functions, crlfFile({"IF LEN(x)", "y"}));
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, listing({"IF LEN(x)", "   y"}));
    // A Ctrl-Z after the 400th line ends the data there.
    std::string withCtrlZ = commands + "\x1a" "more\r\n";
    o = listWith(&withCtrlZ, &functions, crlfFile({"IF x"}));
    EXPECT_EQ(o.exitCode, 0);
    // The last line needs no line end.
    std::string noEnd = "say\r\nif,1";
    o = listWith(&noEnd, &functions, crlfFile({"if x", "y"}), {});
    EXPECT_EQ(o.out, listing({"if x", "   y"}));
}

TEST(WordSetLoader, EntriesAsStored)
{
    // Duplicates: the first line's tab command counts, the second is still checked.
    std::string commands = crlfFile({"if,1", "IF,2", "", "  Do While ", "abcdefghijklmnopq,1",
                                     "abcdefghijklmn,1"});
    std::string functions = crlfFile({"", "LEN", "abcdefghijklmn", "abcdefghijklmno"});
    Outcome o = listWith(&commands, &functions,
                         crlfFile({"if x", "abcdefghijklmno y", "abcdefghijklmnop z",
                                   "q = abcdefghijklmn(a) + abcdefghijklmno(b)", "Len(c)"}),
                         {"/c0", "/f0", "/v3"});
    EXPECT_EQ(o.exitCode, 0);
    // The 17-letter command is stored as 15 letters, so the 15-letter word matches, is upper-cased
    // and indents what follows, while the 16-letter word stays as typed and adds no level. For
    // functions the limit is 14 letters, so the 15-letter name keeps its lower case.
    EXPECT_EQ(o.out, listing({"IF x", "   ABCDEFGHIJKLMNO y", "      abcdefghijklmnop z",
                              "      q = ABCDEFGHIJKLMN(a) + abcdefghijklmno(b)", "      LEN(c)"}));
}

}  // namespace
}  // namespace kelvra
