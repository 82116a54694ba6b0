// spacing_test.cpp - the blanks inside lines through the real executable:
// one row for each rule and each protected region under each setting,
// compared byte for byte and formatted twice; then the settings' errors and
// the modes that share them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

// Checks what --spacing=normalize writes, byte for byte, by running the program on small texts in
// sandboxes. A Row holds one input and its expected output under each value of --spaces-inside;
// rows() supplies the table, SpacingTable turns each row into a test of its own, and expectFormats
// runs one setting and then formats the result again. The tests after the table write their own
// files and cover what a row cannot: the default, the configuration file against options, wrong
// values, and preprocessor rules that make the blanks of a statement part of its meaning.
struct Row {
    const char* name;
    std::string input;
    std::string added;    // spaces-inside = add (the default)
    std::string removed;  // spaces-inside = remove; empty: the same as added
    std::string kept = {};  // spaces-inside = keep; empty: not run
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Row. With it a failing test shows the row's name in place of a dump of the object's bytes.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.name;
}

// Each name becomes part of a test name, so it must be unique and made of letters, digits and
// underscores only. The rows do not depend on each other; a new one can go anywhere in the list.
std::vector<Row> rows()
{
    // The fields follow the order name, input, added, removed, kept. In brackets_and_empty_pairs,
    // for example, a[ i,j ] becomes a[ i, j ] under add, a[i, j] under remove and a[ i, j ] under
    // keep: the blank after the comma comes in all three, and only the blanks next to the brackets
    // follow the setting. The empty pair f( ) closes to f() under add as well and stays open only
    // under keep.
    return {
        {"commas", lines({"? f(a ,b,c)", "x := {1 , 2,3}"}), lines({"? f( a, b, c )", "x := { 1, 2, 3 }"}),
         lines({"? f(a, b, c)", "x := {1, 2, 3}"}), lines({"? f(a, b, c)", "x := {1, 2, 3}"})},
        {"assignments_and_binary_operators",
         lines({"nFor:=1", "n+=a*b/c-d%e^f**g", "l:=a==b.or.a!=b.and.a<>b", "l = a#b", "l:=a<=b.AND.a>=b",
                "l := a<b .OR. a>b", "l := a$b", "n -= 1;n*=2;n/=2;n%=2;n^=2"}),
         lines({"nFor := 1", "n += a * b / c - d % e ^ f ** g", "l := a == b .or. a != b .and. a <> b", "l = a # b",
                "l := a <= b .AND. a >= b", "l := a < b .OR. a > b", "l := a $ b", "n -= 1;n *= 2;n /= 2;n %= 2;n ^= 2"}),
         ""},
        // Dotted operators are the only ones on the line.
        {"dotted_operators_between_words", lines({"DO WHILE a.AND.b", "ENDDO", "? a.or.b"}),
         lines({"DO WHILE a .AND. b", "ENDDO", "? a .or. b"}), ""},
        {"unary_operators",
         lines({"x := - 1", "x := a - -b", "x := -a * + b", "++ n", "n ++", "x := n--+1", "f(@ x, @y)",
                "? ! lOk, !lOk, .NOT. lOk", "RETURN -1", "FOR i := 10 TO 1 STEP -1", "NEXT"}),
         lines({"x := -1", "x := a - -b", "x := -a * +b", "++n", "n++", "x := n-- + 1", "f( @x, @y )",
                "? ! lOk, !lOk, .NOT. lOk", "RETURN -1", "FOR i := 10 TO 1 STEP -1", "NEXT"}),
         lines({"x := -1", "x := a - -b", "x := -a * +b", "++n", "n++", "x := n-- + 1", "f(@x, @y)",
                "? ! lOk, !lOk, .NOT. lOk", "RETURN -1", "FOR i := 10 TO 1 STEP -1", "NEXT"})},
        {"members_and_calls",
         lines({"o : Show ( 1 )", "o:Show (1)", "? :: nVar, Self:: nVar", "? Customer -> Name, (cAlias)->Name",
                "QOut (x)", "x := f (1) + g ()", "IF (x)", "DO WHILE (x)", "ENDDO", "ENDIF"}),
         lines({"o : Show( 1 )", "o:Show( 1 )", "? ::nVar, Self::nVar", "? Customer->Name, ( cAlias )->Name",
                "QOut ( x )", "x := f( 1 ) + g()", "IF ( x )", "   DO WHILE ( x )", "   ENDDO", "ENDIF"}),
         lines({"o : Show(1)", "o:Show(1)", "? ::nVar, Self::nVar", "? Customer->Name, (cAlias)->Name", "QOut (x)",
                "x := f(1) + g()", "IF (x)", "   DO WHILE (x)", "   ENDDO", "ENDIF"})},
        {"brackets_and_empty_pairs",
         lines({"x := a[1] + a[ i,j ] + f( ) + { }", "b := {|x| x+1}", "y := ( ( 1 ) )"}),
         lines({"x := a[ 1 ] + a[ i, j ] + f() + {}", "b := { |x| x + 1 }", "y := ( ( 1 ) )"}),
         lines({"x := a[1] + a[i, j] + f() + {}", "b := {|x| x + 1}", "y := ((1))"}),
         lines({"x := a[1] + a[ i, j ] + f( ) + { }", "b := {|x| x + 1}", "y := ( ( 1 ) )"})},
        {"comments_keep_their_blanks",
         lines({"x:=1    // set  it", "y:=2 && and  this", "z:=3 /* inline  */ +4", "* a  ,b", "// c  ,d"}),
         lines({"x := 1    // set  it", "y := 2 && and  this", "z := 3 /* inline  */ + 4", "* a  ,b", "// c  ,d"}), ""},
        {"hand_alignment_is_kept",
         lines({"x     := 1", "yy    := f(a,b)", "zzz := f(a,b)", "", "aTab := { { 'a',    1 }, ;",
                "          { 'bcd',  2 } }", "aTab := { { 'a',   1 }, ;", "          { 'bcd', 2 } }"}),
         lines({"x     := 1", "yy    := f(a,b)", "zzz := f( a, b )", "", "aTab := { { 'a',    1 }, ;",
                "          { 'bcd',  2 } }", "aTab := { { 'a', 1 }, ;", "          { 'bcd', 2 } }"}),
         lines({"x     := 1", "yy    := f(a,b)", "zzz := f(a, b)", "", "aTab := { { 'a',    1 }, ;",
                "          { 'bcd',  2 } }", "aTab := {{'a', 1}, ;", "          {'bcd', 2}}"})},
        // A row of a table is kept whole, with the gaps before its run too;
        // one tab is a run.
        {"alignment_keeps_the_whole_row",
         lines({"x := f(a,b)  + 1", "y := g(c,d)  + 2", "", "x\t:= 1", "yy\t:= 2"}),
         lines({"x := f(a,b)  + 1", "y := g(c,d)  + 2", "", "x\t:= 1", "yy\t:= 2"}), "",
         lines({"x := f(a,b)  + 1", "y := g(c,d)  + 2", "", "x\t:= 1", "yy\t:= 2"})},
        // A block comment's later line is placed by its first byte that is no
        // blank, though the comment's token starts at the line's start.
        {"alignment_with_the_line_a_block_comment_ends_on",
         lines({" x := 1 /*", "  */ y(  z )", "nCount    := 2", "", " x := 1 /*", "  */ y(  z )", "abcdef  := 2"}),
         lines({"x := 1 /*", " */ y(  z )", "nCount := 2", "", "x := 1 /*", " */ y(  z )", "abcdef  := 2"}), "",
         lines({"x := 1 /*", " */ y(  z )", "nCount := 2", "", "x := 1 /*", " */ y(  z )", "abcdef  := 2"})},
        {"unaligned_runs_are_one_blank", lines({"x  :=  1", "", "y   :=    2"}), lines({"x := 1", "", "y := 2"}), ""},
        {"continuation_lines",
         lines({"x := f(a, ;", "      b)+1", "? a,;", "  b"}),
         lines({"x := f( a, ;", "      b ) + 1", "? a,;", "  b"}), lines({"x := f(a, ;", "      b) + 1", "? a,;", "  b"})},
        {"strings_macros_and_brackets_as_written",
         lines({"x := \"a  ,b\"+'c ,d'", "y := [e  ,f]+&cVar.  +&( cA ) + &cB", "? x [1], x[1]",
                "z := e\"\\t ,\"+1"}),
         lines({"x := \"a  ,b\" + 'c ,d'", "y := [e  ,f] +&cVar.  +&( cA ) + &cB", "? x [1], x[ 1 ]",
                "z := e\"\\t ,\" + 1"}),
         lines({"x := \"a  ,b\" + 'c ,d'", "y := [e  ,f] +&cVar.  +&( cA ) + &cB", "? x [1], x[1]",
                "z := e\"\\t ,\" + 1"})},
        {"directives_and_text_blocks",
         lines({"#define SQ(a,b)  ((a)*(b))", "#  define  Y  1 ,2", "#command SAYIT <x>,<y> => QOut(<\"x\">)",
                "SAYIT a+b,  c", "TEXT", "a:=1 ,b", "ENDTEXT ,", "x:=1"}),
         lines({"#define SQ(a,b)  ((a)*(b))", "#  define  Y  1 ,2", "#command SAYIT <x>,<y> => QOut(<\"x\">)",
                "SAYIT a+b,  c", "TEXT", "a:=1 ,b", "ENDTEXT ,", "x := 1"}),
         ""},
        {"commands_that_make_text",
         lines({"SET COLOR TO w+/n,  r/b", "SET FILTER TO a=1", "set relation to a+b into x", "INDEX ON a+b TO x FOR c>1",
                "LOCATE FOR x=1", "USE (cFile) ALIAS  x", "COPY TO x FOR a>1", "DELETE FOR a>1", "REPLACE a WITH b+1",
                "SORT ON a,b TO x", "COUNT TO n FOR a>1", "REPORT FORM x", "RELEASE a,b", "MENU TO n",
                "FIND ab  c", "RUN dir  /w", "! ls  -l", "@ 1,2 GET x[ 1 ]  PICTURE \"9\"", "@ 1,2 SAY x+1"}),
         lines({"SET COLOR TO w+/n,  r/b", "SET FILTER TO a=1", "set relation to a+b into x", "INDEX ON a+b TO x FOR c>1",
                "LOCATE FOR x=1", "USE (cFile) ALIAS  x", "COPY TO x FOR a>1", "DELETE FOR a>1", "REPLACE a WITH b+1",
                "SORT ON a,b TO x", "COUNT TO n FOR a>1", "REPORT FORM x", "RELEASE a,b", "MENU TO n",
                "FIND ab  c", "RUN dir  /w", "! ls  -l", "@ 1,2 GET x[ 1 ]  PICTURE \"9\"", "@ 1, 2 SAY x + 1"}),
         ""},
        {"names_of_commands_used_as_variables", lines({"set:=1", "index:=set+1", "use[1] := 2"}),
         lines({"set := 1", "index := set + 1", "use[ 1 ] := 2"}), lines({"set := 1", "index := set + 1", "use[1] := 2"})},
        {"command_words_after_dotted_operators_keep_their_blank",
         lines({"x := a .and. if (b, c, d)", "x := a .and. iif (b, c, d)"}),
         lines({"x := a .and. if ( b, c, d )", "x := a .and. iif( b, c, d )"}),
         lines({"x := a .and. if (b, c, d)", "x := a .and. iif(b, c, d)"})},
        // A form feed after '#' makes it no preprocessor line: the lexer
        // reads an operator and code, which is spaced as any.
        {"hash_then_form_feed_is_code", "#\fx:=a^2\n", "#\fx := a ^ 2\n", "", "#\fx := a ^ 2\n"},
        {"no_token_is_joined", lines({"x := a- -b", "y := a + +b", "z := e \"s\"", "w := a [1]", "v := 1 .and. 2"}),
         lines({"x := a - -b", "y := a + +b", "z := e \"s\"", "w := a [1]", "v := 1 .and. 2"}), ""},
    };
}

// The fixture has no state of its own; it only carries the Row to the test body through GetParam.
class SpacingTable : public ::testing::TestWithParam<Row> {};

// Formats r.input under the options and checks the result is formatted already.
void expectFormats(const Row& r, const std::string& inside, const std::string& expected)
{
    // One row calls this function two or three times, so the trace is what tells which setting
    // failed.
    SCOPED_TRACE("spaces-inside=" + inside);
    // A new sandbox for each setting, so that no file written for one can reach the next.
    Sandbox box;
    box.useBundledWordSets();
    box.write("f.prg", r.input);
    // The name option must stay the second element, because the second run replaces args[1] and
    // leaves the rest as it is.
    std::vector<std::string> args = {"--stdin", "--stdin-name=f.prg", "--spacing=normalize", "--spaces-inside=" + inside};
    RunResult out = box.run(args, {}, "", "", box.work() + "/f.prg");
    EXPECT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(visible(out.out), visible(expected));
    // A warning leaves the exit code at 0, so it is caught here: the input of a row has to format
    // without any message.
    EXPECT_EQ(out.err, "");
    box.write("g.prg", out.out);
    args[1] = "--stdin-name=g.prg";
    RunResult again = box.run(args, {}, "", "", box.work() + "/g.prg");
    // The second result is compared with the first and not with the expected text. A row whose
    // expectation fails still shows whether the formatter agrees with its own output.
    EXPECT_EQ(visible(again.out), visible(out.out));
}

TEST_P(SpacingTable, FormatsExactly)
{
    const Row& r = GetParam();
    expectFormats(r, "add", r.added);
    // An empty removed stands for the added text, so rows that the setting does not touch need not
    // repeat it. It follows that a row cannot ask for empty output under remove.
    expectFormats(r, "remove", r.removed.empty() ? r.added : r.removed);
    // An empty kept skips the run, so such a row says nothing about what keep does with its input.
    if (!r.kept.empty()) expectFormats(r, "keep", r.kept);
}

// ValuesIn copies the rows out of the temporary vector, so the reference from GetParam stays valid
// while a test runs. The lambda puts the row's name in place of an index, giving names such as
// Rules/SpacingTable.FormatsExactly/commas.
INSTANTIATE_TEST_SUITE_P(Rules, SpacingTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(Spacing, KeepIsTheDefaultAndChangesNoBlank)
{
    Sandbox box;
    box.useBundledWordSets();
    // The lines are already indented as the formatter would do it, so any difference could only
    // come from blanks inside them. They hold what normalizing would change: a comma and operators
    // without blanks, two blanks after RETURN, and blanks inside the parentheses of a call.
    const std::string text = lines({"FUNCTION f(a,b)", "   LOCAL x:=a+b  // sum", "   RETURN  f( x )"});
    box.write("f.prg", text);
    RunResult r = box.run({"--stdin", "--stdin-name=f.prg"}, {}, "", "", box.work() + "/f.prg");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, text);
    // With spacing=keep the other setting has no effect: f( x ) keeps its inner blanks although
    // remove is asked for.
    r = box.run({"--stdin", "--stdin-name=f.prg", "--spacing=keep", "--spaces-inside=remove"}, {}, "", "",
                box.work() + "/f.prg");
    EXPECT_EQ(r.out, text);
}

TEST(Spacing, ConfigurationSetsItAndOptionsWin)
{
    Sandbox box;
    box.useBundledWordSets();
    // Both keys are set away from their defaults, keep and add, so a run that overlooked the file
    // would give another result.
    box.write("kelvra.toml", "spacing = \"normalize\"\nspaces-inside = \"remove\"\n");
    box.write("f.prg", "x:=f( 1 )\n");
    // The check only names the file and leaves it as it is, so the write that follows still has
    // something to change. The steps from here on build on each other.
    RunResult r = box.run({"--check", "f.prg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "f.prg\n");
    r = box.run({"--write", "f.prg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(box.work() + "/f.prg"), "x := f(1)\n");
    // The file now holds x := f(1). The option replaces only spaces-inside; normalize still comes
    // from the configuration, and without it the blanks inside the parentheses would not be added.
    r = box.run({"--stdin", "--spaces-inside=add"}, {}, "", "", box.work() + "/f.prg");
    EXPECT_EQ(r.out, "x := f( 1 )\n");
    // Here the option turns off the normalize of the configuration, and the text comes back as the
    // write left it.
    r = box.run({"--stdin", "--spacing=keep"}, {}, "", "", box.work() + "/f.prg");
    EXPECT_EQ(r.out, "x := f(1)\n");
    r = box.run({"--diff", "--spaces-inside=add", "f.prg"});
    EXPECT_EQ(r.exitCode, 1);
    // The line feed at the front of the searched text ties the minus sign to the start of a line,
    // and the two lines must stand next to each other. The headers of the diff are left out of the
    // comparison.
    EXPECT_NE(r.out.find("\n-x := f(1)\n+x := f( 1 )\n"), std::string::npos) << r.out;
}

TEST(Spacing, WrongValuesAreUsageErrors)
{
    Sandbox box;
    box.useBundledWordSets();
    box.write("f.prg", "? 1\n");
    struct Wrong {
        const char* config;
        const char* error;
    };
    // The elements name their type because a range-for over a braced list has to deduce it, which
    // bare inner braces do not allow.
    for (const Wrong& w : {Wrong{"spacing = \"tight\"\n", "key 'spacing': expected \"keep\" or \"normalize\""},
                           Wrong{"spaces-inside = 1\n", "key 'spaces-inside': expected a string"},
                           Wrong{"spaces-inside = \"some\"\n",
                                 "key 'spaces-inside': expected \"add\", \"remove\" or \"keep\""}}) {
        box.write("kelvra.toml", w.config);
        RunResult r = box.run({"--check", "f.prg"});
        EXPECT_EQ(r.exitCode, 2);
        // Only the end is compared, which leaves open what the program prints before the file
        // name.
        EXPECT_TRUE(r.err.ends_with(message(std::string("kelvra.toml:1: ") + w.error + "\n"))) << r.err;
    }
    // The last wrong kelvra.toml is still in the sandbox. With --no-config it is not read, so exit
    // code 2 comes from the option alone.
    RunResult r = box.run({"--check", "--no-config", "--spaces-inside=some", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("'some' is not add, remove or keep"), std::string::npos) << r.err;
    r = box.run({"--check", "--no-config", "--spacing=tight", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("'tight' is not keep or normalize"), std::string::npos) << r.err;
}

TEST(Spacing, RulesOfAHeaderKeepTheirStatements)
{
    Sandbox box;
    box.useBundledWordSets();
    // Both rules turn their argument into a string through <"x">, so TWICE(a+b) yields the text
    // a+b twice. Added blanks would end up in that string and change what the program does.
    box.write("rules.ch", "#xtranslate TWICE(<x>) => (<\"x\"> + <\"x\">)\n#xcommand SHOW <x> => QOut(<\"x\">)\n");
    box.write("f.prg", lines({"#include \"rules.ch\"", "SHOW a+b", "x := TWICE(a+b)+1", "y:=a+b"}));
    RunResult r = box.run({"--stdin", "--stdin-name=f.prg", "--spacing=normalize"}, {}, "", "",
                          box.work() + "/f.prg");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The whole statement with TWICE stays as written, even the +1 outside the parentheses, while
    // y:=a+b on the next line is spaced. The protection goes by statement and not by file.
    EXPECT_EQ(r.out, lines({"#include \"rules.ch\"", "SHOW a+b", "x := TWICE(a+b)+1", "y := a + b"}));

    // A header not found may hold rules: statements led by a word in capitals keep their blanks.
    box.write("g.prg", lines({"#include \"none.ch\"", "SHOW a+b", "IF x>1", "y:=a+b", "ENDIF"}));
    r = box.run({"--stdin", "--stdin-name=g.prg", "--spacing=normalize"}, {}, "", "", box.work() + "/g.prg");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // IF x>1 is led by a word in capitals too and keeps its blanks, yet it still opens a block:
    // the line after it is indented by three. That line starts with a small letter and is spaced
    // as usual.
    EXPECT_EQ(r.out, lines({"#include \"none.ch\"", "SHOW a+b", "IF x>1", "   y := a + b", "ENDIF"}));
}

// The rules and headers of a file are those of the lines the lexer reads
// as directives, wherever a "#" stands: a "#" line in a comment or a text
// block defines nothing, a directive after a comment or a ";" does.
TEST(Spacing, OnlyWhatReadsAsADirectiveDefinesRules)
{
    // SHOW prints its argument as text, so under this rule SHOW a+b and SHOW a + b print different
    // things. Whether the formatter adds those blanks therefore shows whether it took the rule as
    // defined.
    const std::string rule = "#xcommand SHOW <x> => QOut(<\"x\">)";
    struct Case {
        const char* name;
        std::vector<std::string> input;
        std::vector<std::string> expected;
    };
    // In the first case and the last two the rule is in force and SHOW a+b stays. In the other
    // three the # line is only text, so the statement becomes SHOW a + b. After the separator,
    // x:=1 is spaced while the directive behind it on the same line is left alone.
    const Case cases[] = {
        {"rule", {rule, "SHOW a+b", "y:=a+b"}, {rule, "SHOW a+b", "y := a + b"}},
        {"in_a_block_comment", {"/*", rule, "*/", "SHOW a+b"}, {"/*", rule, "*/", "SHOW a + b"}},
        {"in_a_text_block", {"TEXT", rule, "ENDTEXT", "SHOW a+b"}, {"TEXT", rule, "ENDTEXT", "SHOW a + b"}},
        {"header_in_a_block_comment", {"/*", "#include \"none.ch\"", "*/", "SHOW a+b"},
         {"/*", "#include \"none.ch\"", "*/", "SHOW a + b"}},
        {"after_a_comment", {"/* c */ " + rule, "SHOW a+b"}, {"/* c */ " + rule, "SHOW a+b"}},
        {"after_a_separator", {"x:=1; " + rule, "SHOW a+b"}, {"x := 1; " + rule, "SHOW a+b"}},
    };
    // Ends each line with a line feed, the last one too, for input and expected output alike.
    auto joined = [](const std::vector<std::string>& text) {
        std::string out;
        for (const std::string& line : text) out += line + "\n";
        return out;
    };
    // One sandbox serves all cases, as each overwrites f.prg. No none.ch is ever written here, so
    // the header named in the block comment really is absent.
    Sandbox box;
    box.useBundledWordSets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.write("f.prg", joined(c.input));
        RunResult r = box.run({"--stdin", "--stdin-name=f.prg", "--spacing=normalize"}, {}, "", "",
                              box.work() + "/f.prg");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, joined(c.expected));
        // Nothing may be reported, not even about none.ch, which is named only inside a comment.
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace kelvra::test
