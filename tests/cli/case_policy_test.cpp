// case_policy_test.cpp - the letter case policy of the format mode through
// the real executable: for each way a change of case or layout could change
// what a program does, the exact bytes under the three case settings that
// matter (the defaults; command words upper; command words upper, function
// names capitalized, other words lower). Also the safety check's refusal of
// a faulty formatter, and the keys and options of the policy.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "format/file_formatter.h"
#include "support/sandbox.h"
#include "wordsets/word_set_loader.h"

namespace kelvra::test {
namespace {

// One program and its expected output under each of the three settings. The rows fill it by
// position, so a new field belongs at the end with a default. A row that needs options must also
// give a message, if only an empty one, as the "dump" row does.
struct Row {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, or GoogleTest rejects the suite.
    const char* name;
    std::string input;
    std::string keep;   // the defaults
    std::string upper;  // commands = "upper"
    std::string mixed;  // and functions = "capitalize", variables = "lower"
    // Compared with the whole of standard error, so an empty message means that the run must print
    // nothing there.
    std::string message = {};                // on standard error, under the settings that change case
    std::vector<std::string> options = {};  // given to every run
};

// GoogleTest finds this through the namespace of Row when it prints a parameter. Without it a
// failure would show the raw bytes of the struct instead of the row's name.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.name;
}

std::vector<Row> rows()
{
    return {
        // 1: names the preprocessor compares by their letters.
        {"defined_names",
         lines({"#define BUFF_SIZE 512", "#if defined( __PLATFORM__UNIX )", "nLen := Buff_Size + len( cText )",
                "#endif", "if buff_size > 1", "endif", "? __FILE__, __Line__"}),
         lines({"#define BUFF_SIZE 512", "#if defined( __PLATFORM__UNIX )", "   nLen := Buff_Size + len( cText )",
                "#endif", "if buff_size > 1", "endif", "? __FILE__, __Line__"}),
         lines({"#define BUFF_SIZE 512", "#if defined( __PLATFORM__UNIX )", "   nLen := Buff_Size + len( cText )",
                "#endif", "IF buff_size > 1", "ENDIF", "? __FILE__, __Line__"}),
         lines({"#define BUFF_SIZE 512", "#if defined( __PLATFORM__UNIX )", "   nlen := Buff_Size + Len( cText )",
                "#endif", "IF buff_size > 1", "ENDIF", "? __FILE__, __Line__"})},
        {"header_found",
         lines({"#include \"keys.ch\"", "do case", "case nKey == k_esc", "quit", "endcase"}),
         lines({"#include \"keys.ch\"", "do case", "case nKey == k_esc", "   quit", "endcase"}),
         lines({"#include \"keys.ch\"", "DO CASE", "CASE nKey == k_esc", "   QUIT", "ENDCASE"}),
         lines({"#include \"keys.ch\"", "DO CASE", "CASE nKey == k_esc", "   QUIT", "ENDCASE"})},
        {"header_missing",
         // RETURN keeps its capitals and still takes a value.
         lines({"#include \"gone.ch\"", "local nKey, lOk", "if nKey == K_ESC .and. lOk", "MyProc()", "endif",
                "RETURN count"}),
         lines({"#include \"gone.ch\"", "local nKey, lOk", "if nKey == K_ESC .and. lOk", "   MyProc()", "endif",
                "RETURN count"}),
         lines({"#include \"gone.ch\"", "LOCAL nKey, lOk", "IF nKey == K_ESC .and. lOk", "   MyProc()", "ENDIF",
                "RETURN count"}),
         lines({"#include \"gone.ch\"", "LOCAL nkey, lok", "IF nkey == K_ESC .and. lok", "   MyProc()", "ENDIF",
                "RETURN count"}),
         "kelvra: f.prg: header gone.ch not found; words in capitals keep their case\n"},
        // 2: words the preprocessor turns into text.
        {"declarations_and_file_names",
         lines({"create class Foo", "var Fields", "access quit", "method Quit( nCode )", "endclass",
                "use Customer alias Cust new", "index on Name + Dtos( dDate ) to ByName",
                "set filter to Name = \"x\"", "set wrap on", "cName := \"\"", "@ 1, 2 say cName get cName"}),
         lines({"create class Foo", "var Fields", "access quit", "method Quit( nCode )", "endclass",
                "use Customer alias Cust new", "index on Name + Dtos( dDate ) to ByName",
                "set filter to Name = \"x\"", "set wrap on", "cName := \"\"", "@ 1, 2 say cName get cName"}),
         lines({"CREATE class Foo", "var Fields", "access quit", "method Quit( nCode )", "endclass",
                "USE Customer ALIAS Cust NEW", "INDEX ON Name + Dtos( dDate ) TO ByName",
                "SET FILTER TO Name = \"x\"", "SET WRAP ON", "cName := \"\"", "@ 1, 2 SAY cName GET cName"}),
         lines({"CREATE class Foo", "var Fields", "access quit", "method Quit( nCode )", "endclass",
                "USE Customer ALIAS Cust NEW", "INDEX ON Name + Dtos( dDate ) TO ByName",
                "SET FILTER TO Name = \"x\"", "SET WRAP ON", "cname := \"\"", "@ 1, 2 SAY cname GET cName"})},
        // 3: text blocks are data.
        {"text_blocks",
         lines({"if x", "text into cVar", "   If Done  ", "\tfor each", "endtext", "#pragma __text|Out(%s)",
                " While", "#pragma __endtext", "endif"}),
         lines({"if x", "   text into cVar", "   If Done  ", "\tfor each", "   endtext", "   #pragma __text|Out(%s)",
                " While", "   #pragma __endtext", "endif"}),
         lines({"IF x", "   TEXT INTO cVar", "   If Done  ", "\tfor each", "   ENDTEXT", "   #pragma __text|Out(%s)",
                " While", "   #pragma __endtext", "ENDIF"}),
         lines({"IF x", "   TEXT INTO cVar", "   If Done  ", "\tfor each", "   ENDTEXT", "   #pragma __text|Out(%s)",
                " While", "   #pragma __endtext", "ENDIF"})},
        // 4: foreign code.
        {"dump",
         lines({"#pragma BEGINDUMP", "#include \"api.h\"", "  IF ( x ) return Len;", "#pragma ENDDUMP", "return"}),
         lines({"#PRAGMA BEGINDUMP", "#include \"api.h\"", "  IF ( x ) return Len;", "#PRAGMA ENDDUMP", "return"}),
         lines({"#PRAGMA BEGINDUMP", "#include \"api.h\"", "  IF ( x ) return Len;", "#PRAGMA ENDDUMP", "RETURN"}),
         lines({"#PRAGMA BEGINDUMP", "#include \"api.h\"", "  IF ( x ) return Len;", "#PRAGMA ENDDUMP", "RETURN"}),
         "", {"--directives=upper"}},
        // 5: strings in square brackets.
        {"bracket_strings",
         lines({"local A, I, N", "x := [Hello World]", "? [If] + A[ I ] + f()[ N ]", "say [Total]"}),
         lines({"local A, I, N", "x := [Hello World]", "? [If] + A[ I ] + f()[ N ]", "say [Total]"}),
         lines({"LOCAL A, I, N", "x := [Hello World]", "? [If] + A[ I ] + f()[ N ]", "SAY [Total]"}),
         lines({"LOCAL a, i, n", "x := [Hello World]", "? [If] + a[ i ] + f()[ n ]", "SAY [Total]"})},
        // 6: the rules of the preprocessor.
        {"rules",
         lines({"#command MYLOCAL [<locals>] => [ local <locals> ; ]", "#xtranslate Twice( <x> ) => ( <x> * 2 )",
                "mylocal a", "Y := twice( 3 ) + len( Y )"}),
         lines({"#command MYLOCAL [<locals>] => [ local <locals> ; ]", "#xtranslate Twice( <x> ) => ( <x> * 2 )",
                "mylocal a", "Y := twice( 3 ) + len( Y )"}),
         lines({"#command MYLOCAL [<locals>] => [ local <locals> ; ]", "#xtranslate Twice( <x> ) => ( <x> * 2 )",
                "mylocal a", "Y := twice( 3 ) + len( Y )"}),
         lines({"#command MYLOCAL [<locals>] => [ local <locals> ; ]", "#xtranslate Twice( <x> ) => ( <x> * 2 )",
                "mylocal a", "y := twice( 3 ) + Len( y )"})},
        {"commands_that_make_text",
         lines({"#command OPEN <f> => dbUseArea( .T.,, <(f)> )", "open Customer", "@ 1, 2 get aVar[ nIdx ] valid Ok( X )",
                "menu to nChoice", "! copy A.txt B.txt", "inde on Upper( cA ) to X"}),
         lines({"#command OPEN <f> => dbUseArea( .T.,, <(f)> )", "open Customer", "@ 1, 2 get aVar[ nIdx ] valid Ok( X )",
                "menu to nChoice", "! copy A.txt B.txt", "inde on Upper( cA ) to X"}),
         lines({"#command OPEN <f> => dbUseArea( .T.,, <(f)> )", "open Customer", "@ 1, 2 GET aVar[ nIdx ] valid Ok( X )",
                "MENU TO nChoice", "! copy A.txt B.txt", "inde ON Upper( cA ) TO X"}),
         lines({"#command OPEN <f> => dbUseArea( .T.,, <(f)> )", "open Customer", "@ 1, 2 GET aVar[ nIdx ] valid Ok( X )",
                "MENU TO nChoice", "! copy A.txt B.txt", "inde ON Upper( cA ) TO X"})},
        // 7: macro text.
        {"macros",
         lines({"private X", "? &cName + &cName.Suffix + &( \"cVar\" + X ) + Pre&cMid", "do &cProc with X"}),
         lines({"private X", "? &cName + &cName.Suffix + &( \"cVar\" + X ) + Pre&cMid", "do &cProc with X"}),
         lines({"PRIVATE X", "? &cName + &cName.Suffix + &( \"cVar\" + X ) + Pre&cMid", "DO &cProc WITH X"}),
         lines({"PRIVATE x", "? &cName + &cName.Suffix + &( \"cVar\" + X ) + Pre&cMid", "DO &cProc WITH x"})},
        // 8: the new case on the word itself, "_" part of it.
        {"whole_words",
         lines({"memvar KBDSHIFTS, End_Use", "use myuser alias usex", "IF KBDSHIFTS", "::sl_quit := End_Use", "endif",
                "Return"}),
         lines({"memvar KBDSHIFTS, End_Use", "use myuser alias usex", "IF KBDSHIFTS", "   ::sl_quit := End_Use",
                "endif", "Return"}),
         lines({"MEMVAR KBDSHIFTS, End_Use", "USE myuser ALIAS usex", "IF KBDSHIFTS", "   ::sl_quit := End_Use",
                "ENDIF", "RETURN"}),
         lines({"MEMVAR kbdshifts, end_use", "USE myuser ALIAS usex", "IF kbdshifts", "   ::sl_quit := end_use",
                "ENDIF", "RETURN"})},
        // 9: a command word is one only where it stands as one: never as an
        // assignment's target, a call, nor the value after RETURN, TO and the
        // like.
        {"names_like_commands",
         lines({"sum:=sum+1", "count=count+1", "Sum += Count", "count[ 1 ] := 0", "sum(1)", "set(1, 2)", "? sum, count",
                "for nI := 1 to count", "next", "return sum"}),
         lines({"sum:=sum+1", "count=count+1", "Sum += Count", "count[ 1 ] := 0", "sum(1)", "set(1, 2)", "? sum, count",
                "for nI := 1 to count", "next", "return sum"}),
         lines({"sum:=sum+1", "count=count+1", "Sum += Count", "count[ 1 ] := 0", "sum(1)", "set(1, 2)", "? sum, count",
                "FOR nI := 1 TO count", "NEXT", "RETURN sum"}),
         lines({"sum:=sum+1", "count=count+1", "sum += count", "count[ 1 ] := 0", "sum(1)", "Set(1, 2)", "? sum, count",
                "FOR ni := 1 TO count", "NEXT", "RETURN sum"})},
        // 10: only the names the file declares or assigns take the variables'
        // case; any other may be a constant of a header never seen.
        {"declared_names_only",
         lines({"FUNCTION Calc( nA, NB )", "LOCAL nSum := 0, aItems := { 1, 2 }", "STATIC sCount", "PRIVATE cTitle",
                "PUBLIC gFlag", "MEMVAR gOther", "FIELD Amount IN Orders", "PARAMETERS pOne",
                "nTotal := nA + NB * MAX_ROWS + Amount + Undeclared", "nSum += alias() + nA", "FOR EACH Item IN aItems", "NEXT",
                "bBlock := { |X| X + Y }", "BEGIN SEQUENCE", "? oErr", "RECOVER USING oErr", "END", "RETURN nSum"}),
         lines({"FUNCTION Calc( nA, NB )", "   LOCAL nSum := 0, aItems := { 1, 2 }", "   STATIC sCount",
                "   PRIVATE cTitle", "   PUBLIC gFlag", "   MEMVAR gOther", "   FIELD Amount IN Orders",
                "   PARAMETERS pOne", "   nTotal := nA + NB * MAX_ROWS + Amount + Undeclared", "   nSum += alias() + nA",
                "   FOR EACH Item IN aItems", "   NEXT", "   bBlock := { |X| X + Y }", "   BEGIN SEQUENCE",
                "      ? oErr", "   RECOVER USING oErr", "   END", "   RETURN nSum"}),
         lines({"FUNCTION Calc( nA, NB )", "   LOCAL nSum := 0, aItems := { 1, 2 }", "   STATIC sCount",
                "   PRIVATE cTitle", "   PUBLIC gFlag", "   MEMVAR gOther", "   FIELD Amount IN Orders",
                "   PARAMETERS pOne", "   nTotal := nA + NB * MAX_ROWS + Amount + Undeclared", "   nSum += alias() + nA",
                "   FOR EACH Item IN aItems", "   NEXT", "   bBlock := { |X| X + Y }", "   BEGIN SEQUENCE",
                "      ? oErr", "   RECOVER USING oErr", "   END", "   RETURN nSum"}),
         lines({"FUNCTION Calc( na, nb )", "   LOCAL nsum := 0, aitems := { 1, 2 }", "   STATIC scount",
                "   PRIVATE ctitle", "   PUBLIC gflag", "   MEMVAR gother", "   FIELD amount IN Orders",
                "   PARAMETERS pone", "   ntotal := na + nb * MAX_ROWS + amount + Undeclared", "   nsum += Alias() + na",
                "   FOR EACH item IN aitems", "   NEXT", "   bblock := { |x| x + Y }", "   BEGIN SEQUENCE",
                "      ? oerr", "   RECOVER USING oerr", "   END", "   RETURN nsum"})},
        // Comments in all their forms, and a continued statement. (The
        // layout is the word sets': the "If" of the NOTE line opens a block.)
        {"comments_and_continuation",
         lines({"* If x", "note If x", "x := 1 ; && If y", "Y := Len( x ) + ; // Trim", "  Str( z )",
                "/* If", "   Len */ Z := 1"}),
         lines({"* If x", "note If x", "   x := 1 ; && If y", "   Y := Len( x ) + ; // Trim", "   Str( z )",
                "   /* If", "   Len */ Z := 1"}),
         lines({"* If x", "note If x", "   x := 1 ; && If y", "   Y := Len( x ) + ; // Trim", "   Str( z )",
                "   /* If", "   Len */ Z := 1"}),
         lines({"* If x", "note If x", "   x := 1 ; && If y", "   y := Len( x ) + ; // Trim", "   Str( z )",
                "   /* If", "   Len */ Z := 1"})},
        // A byte-order mark and a form feed are white space: the lines after
        // them are read as directives and comments.
        {"mark_and_form_feed",
         "\xEF\xBB\xBF#define Max 10\n\f#include \"keys.ch\"\nOther := Max + MAX + K_Esc\n\f* Keep This\n",
         "\xEF\xBB\xBF#define Max 10\n\f#include \"keys.ch\"\nOther := Max + MAX + K_Esc\n\f* Keep This\n",
         "\xEF\xBB\xBF#define Max 10\n\f#include \"keys.ch\"\nOther := Max + MAX + K_Esc\n\f* Keep This\n",
         "\xEF\xBB\xBF#define Max 10\n\f#include \"keys.ch\"\nother := Max + MAX + K_Esc\n\f* Keep This\n"},
    };
}

// Carries no state of its own; each test builds a new sandbox, so rows can't affect each other and
// can run in any order.
class CasePolicyTable : public ::testing::TestWithParam<Row> {};

// Runs the program on one row under three settings, comparing exit code, standard error and output
// each time, then feeds the output back in under the same arguments. The checks are EXPECT, so one
// failing setting still lets the others report.
TEST_P(CasePolicyTable, ThreeSettings)
{
    const Row& row = GetParam();
    Sandbox box;
    box.useBundledWordSets();
    // The header lies in the work directory but includes more.ch, which exists only under inc. The
    // row "header_found" expects no message, so both the direct and the nested include must be
    // found, the second through include-dirs below.
    box.write("keys.ch", "#define K_ESC 27\n#include \"more.ch\"\n");
    box.write("inc/more.ch", "#xtranslate MyProc() => Foo()\n");
    box.write("kelvra.toml", "include-dirs = [\"inc\"]\n");
    // The program gets this text on standard input under the name f.prg, which is why the expected
    // message names f.prg and not in.prg.
    box.write("in.prg", row.input);
    // The order must match that of expected below, as both are read with the same index. Each
    // entry adds to the one before it, so a difference between two neighbouring outputs comes from
    // the options added.
    const std::vector<std::vector<std::string>> settings = {
        {},
        {"--commands=upper"},
        {"--commands=upper", "--functions=capitalize", "--variables=lower"},
    };
    // Pointers into the row, which the test parameter keeps alive for the whole test; nothing is
    // copied.
    const std::string* expected[] = {&row.keep, &row.upper, &row.mixed};
    for (std::size_t i = 0; i < settings.size(); ++i) {
        // The rows are laid out by the word sets; the words' case is the
        // same in either style.
        std::vector<std::string> args = {"--stdin", "--stdin-name=f.prg", "--style=classic"};
        // The row's options come last, after those of the setting, and args is used again
        // unchanged for the second pass.
        args.insert(args.end(), settings[i].begin(), settings[i].end());
        args.insert(args.end(), row.options.begin(), row.options.end());
        RunResult r = box.run(args, {}, "", "", box.work() + "/in.prg");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // With every case kept no header is looked for.
        EXPECT_EQ(r.err, i == 0 ? std::string() : message(row.message)) << "setting " << i;
        EXPECT_EQ(r.out, *expected[i]) << "setting " << i;
        // Formatting the result again changes nothing.
        box.write("again.prg", r.out);
        // A second pass could differ if the first had changed a word or an indent that decides how
        // the text is read. For example, the mixed output "IF kbdshifts" must again be taken as a
        // block that indents the next line by three.
        RunResult again = box.run(args, {}, "", "", box.work() + "/again.prg");
        EXPECT_EQ(again.out, r.out) << "setting " << i;
    }
}

// The lambda replaces GoogleTest's numbered suffixes with the row's name, giving
// Causes/CasePolicyTable.ThreeSettings/macros, so a single row can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Causes, CasePolicyTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Settings come from kelvra.toml alone here, with no options for case on the command line. One
// valid file is applied first, then two files with a value of the wrong type must each stop the
// run with exit code 2 and name the key.
TEST(CasePolicy, KeysOfTheConfiguration)
{
    Sandbox box;
    box.useBundledWordSets();
    box.write("kelvra.toml", "commands = \"upper\"\ndirectives = \"lower\"\nverify = false\n");
    // The directive and the command words are written in the case opposite to the configured one,
    // so both keys must take effect. The variable x has no setting and keeps its case.
    box.write("a.prg", "#DEFINE X 1\nif x\nendif\n");
    RunResult r = box.run({"--write", "--quiet", "a.prg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(box.work() + "/a.prg"), "#define X 1\nIF x\nENDIF\n");
    // Replaces the whole configuration, so the keys above no longer apply. The number 1 isn't
    // accepted in place of true, and the message must give the file and line as well as the key.
    box.write("kelvra.toml", "verify = 1\n");
    r = box.run({"--check", "a.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("kelvra.toml:1: key 'verify': expected true or false"), std::string::npos) << r.err;
    // A single string isn't taken as a list of one directory; the key needs an array even for one
    // entry.
    box.write("kelvra.toml", "include-dirs = \"inc\"\n");
    r = box.run({"--check", "a.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("key 'include-dirs': expected an array of strings"), std::string::npos) << r.err;
}

// A formatter with a fault planted (a token dropped) is refused by the
// safety check, and skipping the check lets the fault through.
TEST(CasePolicy, SafetyCheckRefusesAFaultyFormatter)
{
    // The formatter is called directly here, with the two words the text needs set by hand, so the
    // test depends on neither the executable nor the word set files.
    CommandSet commands;
    FunctionSet functions;
    commands.set(0, "if", 1);
    commands.set(1, "endif", 2);
    FileFormatSettings settings;
    settings.options.modernComments = true;
    // Makes the formatter lose a token on purpose. The safety check is on by default, as the
    // refusal below shows without verify being set.
    settings.plantDropToken = true;
    FileFormatter planted(settings, commands, functions);
    std::string out;
    FileFormatFailure failure;
    EXPECT_FALSE(planted.format("\nIF x\r\n  y := 1\r\nENDIF\r\n", out, failure));
    // A refusal must leave no partial text behind that a caller could write to the file.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(failure.changesProgram);
    EXPECT_EQ(failure.line, 2u);
    EXPECT_EQ(failure.reason, "line 2: formatting would change the program; the file is left as it is");

    // Only the check is switched off; the planted fault stays, so the second formatter shows what
    // the first one held back.
    settings.verify = false;
    FileFormatter unchecked(settings, commands, functions);
    EXPECT_TRUE(unchecked.format("\nIF x\r\n  y := 1\r\nENDIF\r\n", out, failure));
    // The exact damage: IF is gone from the second line and the blank after it remains, while the
    // body is still indented by three. This proves that the fault was really at work and that the
    // refusal above didn't have some other cause.
    EXPECT_EQ(out, "\n x\r\n   y := 1\r\nENDIF\r\n");
}

}  // namespace
}  // namespace kelvra::test

namespace kelvra::test {
namespace {

// Headers are found as the listing finds them: unquoted, without a closing
// quote, on the line a ";" continues to, in another letter case; what
// they define keeps its case.
TEST(CasePolicy, HeadersOfEverySpelling)
{
    Sandbox box;
    box.useBundledWordSets();
    box.write("DEFS.HDR", "#define MAXLEN 5\n");
    for (const char* include : {"#include defs.hdr", "#include \"defs.hdr", "#include ;\n   \"defs.hdr\"",
                                "#include \"Defs.Hdr\"", "#include defs.hdr // the limits", "#include <DEFS.hdr>"}) {
        // Other is assigned: a variable of the file.
        const std::string input = std::string(include) + "\nOther := MAXLEN\n";
        box.write("in.prg", input);
        RunResult r = box.run({"--stdin", "--stdin-name=f.prg", "--variables=lower"}, {}, "", "",
                              box.work() + "/in.prg");
        EXPECT_EQ(r.exitCode, 0) << include;
        EXPECT_EQ(r.err, "") << include;
        EXPECT_EQ(r.out, std::string(include) + "\nother := MAXLEN\n") << include;
    }
    // Under the prefix the listing puts in front of a name it cannot open.
    box.write("inc/limits.ch", "#define MINLEN 1\n");
    box.write("in.prg", "#include \"limits.ch\"\n? MINLEN\n");
    RunResult r = box.run({"--stdin", "--stdin-name=f.prg", "--variables=lower"}, {"TALIM.HDR=" + box.work() + "/inc/"},
                          "", "", box.work() + "/in.prg");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "#include \"limits.ch\"\n? MINLEN\n");
}

// The prefix may be longer than the 255 characters the listing's strings
// hold: the header under it is found (for the file named and for standard
// input), where the run once ended in an abort. TALIM.HDR comes first, and
// an empty one leaves the place to TALIM_HDR, as in the listing.
TEST(CasePolicy, HeadersUnderAPrefixOfAnyLength)
{
    Sandbox box;
    box.useBundledWordSets();
    const std::string deep = box.work() + "/" + std::string(150, 'd') + "/" + std::string(150, 'e') + "/";
    box.write(deep.substr(box.work().size() + 1) + "limits.ch", "#define MINLEN 1\n");
    box.write("in.prg", "#include \"limits.ch\"\nOther := MINLEN\n");
    const std::string output = "#include \"limits.ch\"\nother := MINLEN\n";
    const std::vector<std::vector<std::string>> envs = {
        {"TALIM.HDR=" + deep},
        {"TALIM_HDR=" + deep},
        {"TALIM.HDR=" + deep, "TALIM_HDR=" + box.work() + "/nowhere/"},
        {"TALIM.HDR=", "TALIM_HDR=" + deep},
    };
    for (const std::vector<std::string>& env : envs) {
        const std::string row = env[0].substr(0, 10) + " " + std::to_string(env.size());
        RunResult piped = box.run({"--stdin", "--variables=lower"}, env, "", "", box.work() + "/in.prg");
        EXPECT_EQ(piped.exitCode, 0) << row;
        EXPECT_EQ(piped.err, "") << row;
        EXPECT_EQ(piped.out, output) << row;
        RunResult diff = box.run({"--diff", "--no-config", "--variables=lower", "in.prg"}, env);
        EXPECT_EQ(diff.exitCode, 1) << row;
        EXPECT_EQ(diff.out, "--- a/in.prg\n+++ b/in.prg\n@@ -1,2 +1,2 @@\n #include \"limits.ch\"\n-Other := MINLEN\n+other := "
                            "MINLEN\n")
            << row;
        EXPECT_EQ(diff.err, "kelvra: 1 would change, 0 unchanged, 0 failed\n") << row;
    }
}

// What a header defines is all it reaches, the same whichever file asks
// first: a.ch and b.ch include each other under guards, b.ch includes c.ch.
TEST(CasePolicy, HeadersGiveTheSameNamesInAnyOrder)
{
    Sandbox box;
    box.useBundledWordSets();
    box.write("a.ch", "#ifndef A_CH\n#define A_CH\n#include \"b.ch\"\n#endif\n");
    box.write("b.ch", "#ifndef B_CH\n#define B_CH\n#include \"a.ch\"\n#include \"c.ch\"\n#endif\n");
    box.write("c.ch", "#define Foo 1\n");
    box.write("1.prg", "#include \"a.ch\"\nBar := Foo\n");
    box.write("2.prg", "#include \"b.ch\"\nBar := Foo\n");
    const std::string diff1 = "--- a/1.prg\n+++ b/1.prg\n@@ -1,2 +1,2 @@\n #include \"a.ch\"\n-Bar := Foo\n+bar := Foo\n";
    const std::string diff2 = "--- a/2.prg\n+++ b/2.prg\n@@ -1,2 +1,2 @@\n #include \"b.ch\"\n-Bar := Foo\n+bar := Foo\n";
    for (const auto& order : std::vector<std::vector<std::string>>{{"1.prg", "2.prg"}, {"2.prg", "1.prg"}}) {
        std::vector<std::string> args = {"--diff", "--variables=lower", "--jobs=1", "--color=never"};
        args.insert(args.end(), order.begin(), order.end());
        RunResult r = box.run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, order[0] == "1.prg" ? diff1 + diff2 : diff2 + diff1);
    }
}

// A missing header is told once in a run, with the files that include it.
TEST(CasePolicy, MissingHeaderToldOnceWithItsCount)
{
    Sandbox box;
    box.useBundledWordSets();
    box.write("a.prg", "#include \"gone.ch\"\n? X\n");
    box.write("b.prg", "#include \"gone.ch\"\n#include \"gone.ch\"\n? X\n");
    box.write("c.prg", "#include \"lost.ch\"\n? X\n");
    RunResult r = box.run({"--check", "--variables=lower", "--jobs=2", "a.prg", "b.prg", "c.prg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, message("kelvra: header gone.ch not found, included by 2 files (a.prg first); words in "
                             "capitals keep their case\n"
                             "kelvra: c.prg: header lost.ch not found; words in capitals keep their case\n"
                             "kelvra: 0 would change, 3 unchanged, 0 failed\n"));
}

}  // namespace
}  // namespace kelvra::test
