// layout_test.cpp - the structured layout through the real executable: one
// row for each construct of the bundled block table and for each setting,
// the warnings, the markers and the line ranges, compared byte for byte.
// Letter case is kept in every row, so only the layout is under test.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

// n copies of a line, each ended by LF.
std::string repeated(const std::string& line, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += line + "\n";
    return out;
}

// One case of the table: a program text, the settings it is formatted under and what must come
// out. Rows are filled by position, so the order of the fields matters: a row that sets config but
// no options puts {} in the place of options, and one with only a warning puts {}, {} before it.
// The last three fields have defaults, which lets most rows stop after expected. A new field
// belongs at the end, or the existing rows shift.
struct Row {
    // Also the last part of the test's name. gtest takes only letters, digits and underscores
    // there and wants each name once per suite, so a duplicate or a hyphen stops the test program
    // rather than failing one row.
    const char* name;
    // A literal reaches this string through const char*, so it would end at the first NUL byte. A
    // hex escape also takes in every hex digit that follows: the rows split "\xEF\xBB\xBF"
    // "FUNCTION" in two because the F would otherwise join the \xBF.
    std::string input;
    // Standard output as a whole, including the lines that must not move. With the default
    // continuation setting the later lines of a statement shift by as much as its first line: in
    // continuation_keep the statement goes from column 0 to 3, so its next lines go from 9 to 12
    // and from 6 to 9. With "indent" they stand one step in from the statement, whatever they had
    // before.
    std::string expected;
    std::vector<std::string> options = {};
    std::string config = {};  // kelvra.toml, when not empty
    std::string err = {};     // standard error, exactly
};

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of Row.
// Without it a failing row would be printed as the raw bytes of the struct.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.name;
}

std::vector<Row> rows()
{
    return {
        {"routine_bodies_indented",
         lines({"FUNCTION Main()", "LOCAL x := 1", "IF x > 1", "RETURN 1", "ENDIF", "RETURN 0", "",
                "STATIC FUNCTION Two()", "RETURN nil", "INIT PROCEDURE Start", "? 1", "EXIT PROCEDURE Stop",
                "? 2", "STATIC PROCEDURE Three", "? 3"}),
         lines({"FUNCTION Main()", "   LOCAL x := 1", "   IF x > 1", "      RETURN 1", "   ENDIF", "   RETURN 0", "",
                "STATIC FUNCTION Two()", "   RETURN nil", "INIT PROCEDURE Start", "   ? 1",
                "EXIT PROCEDURE Stop", "   ? 2", "STATIC PROCEDURE Three", "   ? 3"})},
        {"routine_bodies_flat", lines({"PROCEDURE Main", "   IF x", "   ? 1", "   ENDIF"}),
         lines({"PROCEDURE Main", "IF x", "   ? 1", "ENDIF"}), {"--routine-bodies=flat"}},
        {"routine_bodies_flat_config", lines({"PROCEDURE Main", "   ? 1"}), lines({"PROCEDURE Main", "? 1"}), {},
         "routine-bodies = \"flat\"\n"},
        {"code_before_any_routine", lines({"  ? 1", "IF x", "? 2", "ENDIF"}),
         lines({"? 1", "IF x", "   ? 2", "ENDIF"})},
        {"class_declaration",
         lines({"CREATE CLASS Foo INHERIT Bar", "VAR a", "DATA b INIT 0", "CLASSDATA c", "EXPORTED:",
                "METHOD New() CONSTRUCTOR", "ACCESS d", "ASSIGN d( x )", "PROTECTED:", "MESSAGE e METHOD f",
                "HIDDEN:", "CLASSVAR g", "ENDCLASS", "", "METHOD New() CLASS Foo", "::a := 1", "RETURN Self"}),
         lines({"CREATE CLASS Foo INHERIT Bar", "   VAR a", "   DATA b INIT 0", "   CLASSDATA c", "   EXPORTED:",
                "   METHOD New() CONSTRUCTOR", "   ACCESS d", "   ASSIGN d( x )", "   PROTECTED:",
                "   MESSAGE e METHOD f", "   HIDDEN:", "   CLASSVAR g", "ENDCLASS", "", "METHOD New() CLASS Foo",
                "   ::a := 1", "   RETURN Self"})},
        {"class_end_class", lines({"CLASS Foo", "EXPORT:", "VISIBLE:", "VAR a", "END CLASS", "? 1"}),
         lines({"CLASS Foo", "   EXPORT:", "   VISIBLE:", "   VAR a", "END CLASS", "? 1"})},
        {"if_elseif_else",
         lines({"PROCEDURE P", "IF a", "? 1", "ELSEIF b", "? 2", "ELSE", "IF c", "? 3", "END", "ENDIF"}),
         lines({"PROCEDURE P", "   IF a", "      ? 1", "   ELSEIF b", "      ? 2", "   ELSE", "      IF c",
                "         ? 3", "      END", "   ENDIF"})},
        {"do_case_flat", lines({"DO CASE", "CASE a", "? 1", "CASE b", "? 2", "OTHERWISE", "? 3", "ENDCASE"}),
         lines({"DO CASE", "CASE a", "   ? 1", "CASE b", "   ? 2", "OTHERWISE", "   ? 3", "ENDCASE"})},
        {"end_case_closes_the_case", lines({"IF a", "DO CASE", "CASE b", "? 1", "END CASE", "ENDIF"}),
         lines({"IF a", "   DO CASE", "   CASE b", "      ? 1", "   END CASE", "ENDIF"})},
        {"do_case_nested", lines({"DO CASE", "CASE a", "? 1", "OTHERWISE", "? 3", "ENDCASE"}),
         lines({"DO CASE", "   CASE a", "      ? 1", "   OTHERWISE", "      ? 3", "ENDCASE"}),
         {"--case-indent=nested"}},
        {"switch_flat", lines({"SWITCH n", "CASE 1", "? 1", "EXIT", "OTHERWISE", "? 2", "END SWITCH", "SWITCH m",
                               "CASE 2", "ENDSWITCH", "SWITCH k", "CASE 3", "END"}),
         lines({"SWITCH n", "CASE 1", "   ? 1", "   EXIT", "OTHERWISE", "   ? 2", "END SWITCH", "SWITCH m", "CASE 2",
                "ENDSWITCH", "SWITCH k", "CASE 3", "END"})},
        {"switch_nested", lines({"SWITCH n", "CASE 1", "? 1", "OTHERWISE", "? 2", "END"}),
         lines({"SWITCH n", "   CASE 1", "      ? 1", "   OTHERWISE", "      ? 2", "END"}), {},
         "case-indent = \"nested\"\n"},
        {"loops", lines({"FOR i := 1 TO 3", "FOR EACH x IN a", "? x", "NEXT", "ENDFOR", "DO WHILE .T.", "WHILE x",
                         "? 1", "ENDWHILE", "WHILE y", "END", "ENDDO"}),
         lines({"FOR i := 1 TO 3", "   FOR EACH x IN a", "      ? x", "   NEXT", "ENDFOR", "DO WHILE .T.",
                "   WHILE x", "      ? 1", "   ENDWHILE", "   WHILE y", "   END", "ENDDO"})},
        {"sequence_try_with",
         lines({"BEGIN SEQUENCE", "? 1", "RECOVER USING e", "? 2", "ALWAYS", "? 3", "END SEQUENCE", "TRY", "? 4",
                "CATCH e", "? 5", "FINALLY", "? 6", "END", "WITH OBJECT o", ":a := 1", "ENDWITH", "BEGIN SEQUENCE",
                "ENDTRY", "END"}),
         lines({"BEGIN SEQUENCE", "   ? 1", "RECOVER USING e", "   ? 2", "ALWAYS", "   ? 3", "END SEQUENCE", "TRY",
                "   ? 4", "CATCH e", "   ? 5", "FINALLY", "   ? 6", "END", "WITH OBJECT o", "   :a := 1", "ENDWITH",
                "BEGIN SEQUENCE", "   ENDTRY", "END"}),
         {"--unbalanced=format"}, {}, "kelvra: f.prg: line 19: warning: ENDTRY closes no open block; the level is kept\n"},
        {"do_name_opens_nothing", lines({"DO Report WITH 1", "? 1"}), lines({"DO Report WITH 1", "? 1"})},
        {"words_inside_statements", lines({"LOCATE FOR x", "SUM a TO b WHILE c", "INDEX ON k TO f FOR c", "? 1"}),
         lines({"LOCATE FOR x", "SUM a TO b WHILE c", "INDEX ON k TO f FOR c", "? 1"})},
        {"one_line_blocks", lines({"IF x ; y() ; ENDIF", "? 1", "FOR i := 1 TO 2 ; ? i ; NEXT", "IF a ; ? 2",
                                   "ENDIF"}),
         lines({"IF x ; y() ; ENDIF", "? 1", "FOR i := 1 TO 2 ; ? i ; NEXT", "IF a ; ? 2", "ENDIF"})},
        {"closer_after_statement", lines({"IF a", "? 1 ; ENDIF", "? 2"}), lines({"IF a", "   ? 1 ; ENDIF", "? 2"})},
        {"abbreviations", lines({"FUNC Main", "PROC Two", "IF x", "? 1", "ENDI", "DO WHIL y", "ENDD", "DO CASE",
                                 "CASE a", "OTHE", "? 2", "ENDC", "RETU nil"}),
         lines({"FUNC Main", "PROC Two", "   IF x", "      ? 1", "   ENDI", "   DO WHIL y", "   ENDD", "   DO CASE",
                "   CASE a", "   OTHE", "      ? 2", "   ENDC", "   RETU nil"})},
        {"short_words_are_no_abbreviations", lines({"FUN x", "END", "? 1"}), lines({"FUN x", "END", "? 1"}), {"--unbalanced=format"}, {},
         "kelvra: f.prg: line 2: warning: END closes no open block; the level is kept\n"},
        {"names_are_no_keywords",
         lines({"IF a", "next := 1", "case = 2", "end[1] := 3", "else:show()", "func(1)", "ENDIF"}),
         lines({"IF a", "   next := 1", "   case = 2", "   end[1] := 3", "   else:show()", "   func(1)", "ENDIF"})},
        {"routine_closes_open_blocks", lines({"FUNCTION A", "IF x", "FOR i := 1 TO 2", "FUNCTION B", "? 1"}),
         lines({"FUNCTION A", "   IF x", "      FOR i := 1 TO 2", "FUNCTION B", "   ? 1"}), {"--unbalanced=format"}, {},
         "kelvra: f.prg: line 4: warning: the FOR opened at line 3 is not closed before it\n"
         "kelvra: f.prg: line 4: warning: the IF opened at line 2 is not closed before it\n"},
        {"class_end_closes_open_blocks", lines({"CLASS Foo", "IF x", "ENDCLASS", "? 1"}),
         lines({"CLASS Foo", "   IF x", "ENDCLASS", "? 1"}), {"--unbalanced=format"}, {},
         "kelvra: f.prg: line 3: warning: the IF opened at line 2 is not closed before it\n"},
        {"closer_without_opener", lines({"PROCEDURE P", "? 1", "ENDIF", "ELSE", "? 2"}),
         lines({"PROCEDURE P", "   ? 1", "   ENDIF", "   ELSE", "   ? 2"}), {"--unbalanced=format"}, {},
         "kelvra: f.prg: line 3: warning: ENDIF closes no open block; the level is kept\n"
         "kelvra: f.prg: line 4: warning: ELSE stands in no open block; the level is kept\n"},
        {"closer_of_an_outer_block", lines({"FOR i := 1 TO 2", "IF x", "NEXT", "? 1"}),
         lines({"FOR i := 1 TO 2", "   IF x", "NEXT", "? 1"}), {"--unbalanced=format"}, {},
         "kelvra: f.prg: line 3: warning: the IF opened at line 2 is not closed before it\n"},
        // What follows an opener decides: an operand or a parenthesis opens
        // the block; a call with its arguments that is the whole statement,
        // or a name counted up or down, does not.
        {"openers_before_operators_and_parentheses",
         lines({"PROCEDURE P", "IF ++n > nLen", "? 1", "ENDIF", "IF --n", "? 2", "ENDIF", "WHILE ++i < 3", "ENDDO",
                "IF !x", "ENDIF", "IF -x < 0", "ENDIF", "n++", "n--", "IF(lOk)", "? 3", "ENDIF", "IF( a, b, c )",
                "IF( a, b, c ) // a call", "IF ( x := f() ):ok .AND. y", "? 4", "ENDIF", "IF( a, b ) == c", "? 5",
                "ENDIF", "IF( a, b ) ;", "   == c", "? 6", "ENDIF"}),
         lines({"PROCEDURE P", "   IF ++n > nLen", "      ? 1", "   ENDIF", "   IF --n", "      ? 2", "   ENDIF",
                "   WHILE ++i < 3", "   ENDDO", "   IF !x", "   ENDIF", "   IF -x < 0", "   ENDIF", "   n++", "   n--",
                "   IF(lOk)", "      ? 3", "   ENDIF", "   IF( a, b, c )", "   IF( a, b, c ) // a call",
                "   IF ( x := f() ):ok .AND. y", "      ? 4", "   ENDIF", "   IF( a, b ) == c", "      ? 5", "   ENDIF",
                "   IF( a, b ) ;", "      == c", "      ? 6", "   ENDIF"})},
        {"end_closes_the_innermost_block",
         lines({"PROCEDURE P", "DO CASE", "CASE a", "FOR i := 1 TO 2", "? i", "END", "END", "DO WHILE x",
                "BEGIN SEQUENCE", "? 1", "END", "END", "? 2"}),
         lines({"PROCEDURE P", "   DO CASE", "   CASE a", "      FOR i := 1 TO 2", "         ? i", "      END", "   END",
                "   DO WHILE x", "      BEGIN SEQUENCE", "         ? 1", "      END", "   END", "   ? 2"})},
        {"methods_outside_the_class",
         lines({"CLASS Foo", "ACCESS x", "ASSIGN x( v )", "METHOD m()", "ENDCLASS", "", "  ACCESS x CLASS Foo", "? 1",
                "   ASSIGN x( v ) CLASS Foo", "? 2", "  METHOD m() CLASS Foo", "? 3"}),
         lines({"CLASS Foo", "   ACCESS x", "   ASSIGN x( v )", "   METHOD m()", "ENDCLASS", "", "ACCESS x CLASS Foo",
                "   ? 1", "ASSIGN x( v ) CLASS Foo", "   ? 2", "METHOD m() CLASS Foo", "   ? 3"})},
        // A routine whose blocks do not balance is kept as read, with one
        // warning; the others are formatted.
        {"unbalanced_closer_without_opener",
         lines({"FUNCTION A", "IF x", "  ? 1", "ENDIF", "ENDIF", " ? 2", "", "FUNCTION B", "IF y", "? 3", "ENDIF"}),
         lines({"FUNCTION A", "IF x", "  ? 1", "ENDIF", "ENDIF", " ? 2", "", "FUNCTION B", "   IF y", "      ? 3",
                "   ENDIF"}),
         {}, {}, "kelvra: f.prg: line 5: warning: ENDIF closes no open block; FUNCTION A is kept as read\n"},
        // The comments above the next routine stand beside the routine kept
        // as read as they stood, or go with the next routine's header.
        {"unbalanced_closed_by_the_next_routine",
         lines({"FUNCTION A", "IF x", "  ? 1", "  // after A", " // about B", "FUNCTION B", "? 2"}),
         lines({"FUNCTION A", "IF x", "  ? 1", "  // after A", "// about B", "FUNCTION B", "   ? 2"}), {}, {},
         "kelvra: f.prg: line 6: warning: the IF opened at line 2 is not closed before it; FUNCTION A is kept as "
         "read\n"},
        {"unbalanced_closer_of_an_outer_block", lines({" PROCEDURE P", "FOR i := 1 TO 2", "IF x", "NEXT", " ? 1"}),
         lines({" PROCEDURE P", "FOR i := 1 TO 2", "IF x", "NEXT", " ? 1"}), {}, {},
         "kelvra: f.prg: line 4: warning: the IF opened at line 3 is not closed before it; PROCEDURE P is kept as "
         "read\n"},
        {"unbalanced_before_the_first_routine", lines({"? 1", "  ENDIF", "   FUNCTION F", "? 2"}),
         lines({"? 1", "  ENDIF", "FUNCTION F", "   ? 2"}), {}, {},
         "kelvra: f.prg: line 2: warning: ENDIF closes no open block; the lines before the first routine are kept as "
         "read\n"},
        {"unbalanced_class", lines({"CLASS Foo", "IF x", "ENDCLASS", "  ? 1", "FUNCTION F", "? 2"}),
         lines({"CLASS Foo", "IF x", "ENDCLASS", "  ? 1", "FUNCTION F", "   ? 2"}), {}, {},
         "kelvra: f.prg: line 3: warning: the IF opened at line 2 is not closed before it; CLASS Foo is kept as read\n"},
        // An empty statement before a routine's header gives the line no
        // level of its own: the header's is the line's.
        {"routine_after_an_empty_statement", lines({"FUNCTION A", "IF x", "? 1", "ENDIF", " ; FUNCTION B", "? 2"}),
         lines({"FUNCTION A", "   IF x", "      ? 1", "   ENDIF", "; FUNCTION B", "   ? 2"})},
        {"unbalanced_after_an_empty_statement",
         lines({" PROCEDURE One", "   IF a", "* note", " ;  PROCEDURE Two", "   IF b", "PROCEDURE Three"}),
         lines({" PROCEDURE One", "   IF a", "* note", " ;  PROCEDURE Two", "   IF b", "PROCEDURE Three"}), {}, {},
         "kelvra: f.prg: line 4: warning: the IF opened at line 2 is not closed before it; PROCEDURE One is kept as "
         "read\n"
         "kelvra: f.prg: line 6: warning: the IF opened at line 5 is not closed before it; PROCEDURE Two is kept as "
         "read\n"},
        // A line that ends one routine and starts the next stays as read;
        // kept with the routine before when that one is kept, with the
        // comments before it, and laid out by neither routine's level.
        {"routine_after_a_statement_of_the_one_before",
         lines({"FUNCTION A", "? 1", "  // two", "  RETURN 1 ; FUNCTION B", "? 2"}),
         lines({"FUNCTION A", "   ? 1", "     // two", "  RETURN 1 ; FUNCTION B", "   ? 2"})},
        {"unbalanced_before_a_routine_after_a_statement",
         lines({"FUNCTION A", "IF x", "? 1", "  * note", "? 2 ; FUNCTION F ; IF y", "? 3", "ENDIF"}),
         lines({"FUNCTION A", "IF x", "? 1", "  * note", "? 2 ; FUNCTION F ; IF y", "      ? 3", "   ENDIF"}), {}, {},
         "kelvra: f.prg: line 5: warning: the IF opened at line 2 is not closed before it; FUNCTION A is kept as "
         "read\n"},
        // The comments right above a routine kept as read stay as read with
        // it; those a directive parts from it go as before any line kept as
        // read (here, as the balanced file has them).
        {"comments_above_a_routine_kept_as_read",
         lines({"FUNCTION A", "? 1", "     * banner", "#define X 1", "   * about B", "   FUNCTION B", "   IF x",
                "FUNCTION C"}),
         lines({"FUNCTION A", "   ? 1", "* banner", "#define X 1", "   * about B", "   FUNCTION B", "   IF x",
                "FUNCTION C"}),
         {}, {},
         "kelvra: f.prg: line 8: warning: the IF opened at line 7 is not closed before it; FUNCTION B is kept as "
         "read\n"},
        {"comments_above_routines_kept_as_read_nested",
         lines({"#ifdef X", "if x", "* note", "create class A", "create class B"}),
         lines({"#ifdef X", "if x", "* note", "create class A", "   create class B"}), {"--directives-at=nested"}, {},
         "kelvra: f.prg: line 4: warning: the IF opened at line 2 is not closed before it; the lines before the "
         "first routine are kept as read\n"
         "kelvra: f.prg: line 5: warning: the CLASS opened at line 4 is not closed before it; create class A is "
         "kept as read\n"},
        // A block still open at the end of the file is no fault: a fragment.
        {"open_at_the_end_of_the_file", lines({"FUNCTION A", "IF x", "? 1"}),
         lines({"FUNCTION A", "   IF x", "      ? 1"})},
        {"unbalanced_format_config", lines({"FUNCTION A", "IF x", "  ? 1", "ENDIF", "ENDIF"}),
         lines({"FUNCTION A", "   IF x", "      ? 1", "   ENDIF", "   ENDIF"}), {}, "unbalanced = \"format\"\n",
         "kelvra: f.prg: line 5: warning: ENDIF closes no open block; the level is kept\n"},
        {"unbalanced_option_over_config", lines({"FUNCTION A", "  ENDIF"}), lines({"FUNCTION A", "  ENDIF"}),
         {"--unbalanced=keep-routine"}, "unbalanced = \"format\"\n",
         "kelvra: f.prg: line 2: warning: ENDIF closes no open block; FUNCTION A is kept as read\n"},
        {"directives_column0",
         lines({"PROCEDURE P", "   #ifdef X", "IF a", "  #else", "IF b", "   #endif", "? 1", "ENDIF", "#define Y 1"}),
         lines({"PROCEDURE P", "#ifdef X", "   IF a", "#else", "   IF b", "#endif", "      ? 1", "   ENDIF",
                "#define Y 1"})},
        {"directives_nested", lines({"#ifdef X", "#ifndef Y", "#define Z", "#endif", "? 1", "#else", "? 2", "#endif"}),
         lines({"#ifdef X", "   #ifndef Y", "      #define Z", "   #endif", "   ? 1", "#else", "   ? 2", "#endif"}),
         {"--directives-at=nested"}},
        {"directives_keep",
         lines({"PROCEDURE P", "   #ifdef X", "IF a", "  #else", "IF b", "\t#endif", "? 1", "ENDIF", "#define Y 1",
                "    #xcommand FOO <x> => ;", "         Bar( <x> )"}),
         lines({"PROCEDURE P", "   #ifdef X", "   IF a", "  #else", "   IF b", "   #endif", "      ? 1", "   ENDIF",
                "#define Y 1", "    #xcommand FOO <x> => ;", "         Bar( <x> )"}),
         {"--directives-at=keep", "--tab-size=3"}},
        {"directives_keep_config", lines({"  #include \"a.ch\"", "? 1"}), lines({"  #include \"a.ch\"", "? 1"}), {},
         "directives-at = \"keep\"\n"},
        {"continuation_keep", lines({"PROCEDURE P", "x := foo( 1, ;", "         2, ;", "      3 )", "IF a .AND. ;",
                                     "b", "? 1", "ENDIF"}),
         lines({"PROCEDURE P", "   x := foo( 1, ;", "            2, ;", "         3 )", "   IF a .AND. ;", "   b",
                "      ? 1", "   ENDIF"})},
        {"continuation_indent", lines({"x := foo( 1, ;", "         2, ;", "3 )"}),
         lines({"x := foo( 1, ;", "   2, ;", "   3 )"}), {}, "continuation = \"indent\"\n"},
        {"directive_after_a_statement", lines({"? 1 ; #if X", "? 2"}), lines({"? 1 ; #if X", "? 2"})},
        {"directive_continuation", lines({"#xcommand FOO <x> => ;", "     Bar( <x> )", "? 1"}),
         lines({"#xcommand FOO <x> => ;", "     Bar( <x> )", "? 1"})},
        {"comments_take_the_next_level",
         lines({"PROCEDURE P", "IF a", "// inside", "* star", "", "&& amp", "? 1", "// before the closer", "ENDIF",
                "// above a routine", "* still above", "FUNCTION F", "? 1 // trailing", "NOTE at the end"}),
         lines({"PROCEDURE P", "   IF a", "      // inside", "      * star", "", "      && amp", "      ? 1",
                "   // before the closer", "   ENDIF", "// above a routine", "* still above", "FUNCTION F",
                "   ? 1 // trailing", "   NOTE at the end"})},
        // Where a whole-line comment stood beside the code line before it
        // and the one after it, as read, says where it goes.
        {"comments_keep_their_relation",
         lines({"PROCEDURE P", "IF a", "   // the only body", "ELSEIF b", "   ? 1", "   // end of the body", "ENDIF",
                "x := 1   // a trailing remark", "         // lined up under it", "? 2",
                "? 3", "        // deeper than both", "? 4", "IF c", "  // in the body", "    ? 5",
                "        // deeper than the body", "    ? 6", "ENDIF", "// less deep than both", "   ? 7"}),
         lines({"PROCEDURE P", "   IF a", "      // the only body", "   ELSEIF b", "      ? 1",
                "      // end of the body", "   ENDIF", "   x := 1   // a trailing remark",
                "            // lined up under it", "   ? 2", "   ? 3", "           // deeper than both", "   ? 4",
                "   IF c", "      // in the body", "      ? 5", "          // deeper than the body", "      ? 6",
                "   ENDIF", "   // less deep than both", "   ? 7"})},
        // The trailing comment's column once its line is moved, a tab in
        // the line counted from the new indentation.
        {"comment_under_a_trailing_comment_after_a_tab", "PROCEDURE P\n x := 1\t// why\n\t\t\t// more\n? 2\n",
         "PROCEDURE P\n   x := 1\t// why\n            // more\n   ? 2\n", {"--tab-size=3"}},
        {"comments_with_tabs_and_at_the_end", "IF a\n\t? 1\n\t// tab\n\t\t// two tabs\nENDIF\n\t// last\n",
         "IF a\n   ? 1\n   // tab\n      // two tabs\nENDIF\n   // last\n", {"--tab-size=3"}},
        // A block comment moves as one piece, or not at all when a line of
        // it would have to go left of column 0; a line of blanks alone in it
        // stays as it is.
        {"block_comments_move_as_one", lines({"IF a", "/* one", "      two", "   ", "  three */", "? 1", "ENDIF"}),
         lines({"IF a", "   /* one", "         two", "   ", "     three */", "   ? 1", "ENDIF"})},
        {"block_comments_or_not_at_all", lines({"      /* one", "  two */", "? 1", "   x := 1 /* a", " b */"}),
         lines({"      /* one", "  two */", "? 1", "x := 1 /* a", " b */"})},
        // It cannot go left with ENDIF, whose indentation it had: it goes
        // where a second run would put it, in the body of the IF.
        {"block_comment_placed_as_a_second_run_would", lines({"IF a", " /* x", "y */", " ENDIF"}),
         lines({"IF a", "   /* x", "  y */", "ENDIF"})},
        // Left where they are, its lines keep every byte, blanks at the end too.
        {"block_comment_not_moved_keeps_its_blanks", lines({"    x := 1 /* a", "     b  ", " */"}),
         lines({"x := 1 /* a", "     b  ", " */"})},
        {"block_comment_after_code_moves_with_it", lines({"IF a", "x := 1 /* a", "          b */", "ENDIF"}),
         lines({"IF a", "   x := 1 /* a", "             b */", "ENDIF"})},
        {"code_after_a_block_comment", lines({"/* one", "two */ IF a", "? 1", "ENDIF"}),
         lines({"/* one", "two */ IF a", "   ? 1", "ENDIF"})},
        {"text_block_and_dump", lines({"IF a", "TEXT", "  IF b", "ENDTEXT", "#pragma BEGINDUMP", "  if (x) {",
                                       "#include <y.h>", "#pragma ENDDUMP", "ENDIF"}),
         lines({"IF a", "   TEXT", "  IF b", "   ENDTEXT", "#pragma BEGINDUMP", "  if (x) {", "#include <y.h>",
                "#pragma ENDDUMP", "ENDIF"})},
        {"line_ends_blanks_tail", "IF a\r\n\t? 1  \r\n \r\n\r\nENDIF\r\n\x1a  IF x\r\n",
         "IF a\r\n   ? 1\r\n\r\n\r\nENDIF\r\n\x1a  IF x\r\n"},
        {"no_final_line_end", "IF a\n? 1", "IF a\n   ? 1"},
        {"byte_order_mark", "\xEF\xBB\xBF" "FUNCTION Main\r\n? 1\r\n", "\xEF\xBB\xBF" "FUNCTION Main\r\n   ? 1\r\n"},
        // The lexer reads this mark with the bytes after it: no mark of its own.
        {"byte_order_mark_joined", "\xEF\xBB\xBF\xEF\xBB\xBF\n? 1\n", "\xEF\xBB\xBF\xEF\xBB\xBF\n? 1\n"},
        {"byte_order_mark_after_blanks", "  \xEF\xBB\xBF" "FOR x\n? 1\n", "  \xEF\xBB\xBF" "FOR x\n? 1\n"},
        // Kept beside the mark, the statement's continuation line is kept
        // too, and so is the block comment opened on it.
        {"byte_order_mark_continued_into_a_block_comment",
         " \xEF\xBB\xBF" "x := f( 1, ;\n2 ) /* one\n  two */\n  ? 3\n",
         " \xEF\xBB\xBF" "x := f( 1, ;\n2 ) /* one\n  two */\n? 3\n", {"--continuation=indent"}},
        {"byte_order_mark_and_blanks", "\xEF\xBB\xBF  * Main\r\nIF a\r\n? 1\r\n",
         "\xEF\xBB\xBF  * Main\r\nIF a\r\n   ? 1\r\n"},
        // Its statement's continuation lines stay where they are, as it does.
        {"byte_order_mark_and_blanks_continued", "\xEF\xBB\xBF   x := f( 1, ;\n    2 )\n? 3\n",
         "\xEF\xBB\xBF   x := f( 1, ;\n    2 )\n? 3\n"},
        // No blanks are put between the mark and the first line's text,
        // though the comment would stand one step in.
        {"byte_order_mark_before_an_indented_comment", "\xEF\xBB\xBF&&\r#ifdef X\nR\n",
         "\xEF\xBB\xBF&&\r#ifdef X\n   R\n", {"--directives-at=nested"}},
        // A first line kept as read beside its mark says nothing of where
        // the comment under it goes.
        {"byte_order_mark_after_blanks_before_a_comment", "  \xEF\xBB\xBFx := 1   // a\n         // b\n? 2\n",
         "  \xEF\xBB\xBFx := 1   // a\n// b\n? 2\n"},
        // Nor does a block comment it opens move.
        {"byte_order_mark_after_blanks_opens_a_block_comment", "  \xEF\xBB\xBFx := 1 /* a\n\t b */\n? 2\n",
         "  \xEF\xBB\xBFx := 1 /* a\n\t b */\n? 2\n"},
        // Its statement's continuation lines stay as read too, so they are no
        // guide to where the comment after them goes.
        {"byte_order_mark_after_blanks_comment_after_the_statement", "  \xEF\xBB\xBF" "x := f( ;\n1 )\n* c\n ? 2\n",
         "  \xEF\xBB\xBF" "x := f( ;\n1 )\n* c\n? 2\n", {"--continuation=indent"}},
        // What follows a mark or a form feed is read as at a line's start:
        // text blocks and foreign code stay as they are; a form feed stays
        // before its line's text, the line as read.
        {"byte_order_mark_text_block", "\xEF\xBB\xBFTEXT\n      Dear customer,\nENDTEXT\n",
         "\xEF\xBB\xBFTEXT\n      Dear customer,\nENDTEXT\n"},
        {"byte_order_mark_dump", "\xEF\xBB\xBF#pragma BEGINDUMP\nstatic const char *s = \"a\\\n   b\";\n#pragma ENDDUMP\n",
         "\xEF\xBB\xBF#pragma BEGINDUMP\nstatic const char *s = \"a\\\n   b\";\n#pragma ENDDUMP\n"},
        {"form_feed_text_block", "function f()\n\fTEXT\n      Dear\n\f ENDTEXT\n? 1\n",
         "function f()\n\fTEXT\n      Dear\n\f ENDTEXT\n   ? 1\n"},
        {"form_feed_lines", "IF a\n\f\n  \f? 1\n\f  #pragma BEGINDUMP\n  x\n\f#pragma ENDDUMP\nENDIF\n",
         "IF a\n\f\n  \f? 1\n\f  #pragma BEGINDUMP\n  x\n\f#pragma ENDDUMP\nENDIF\n"},
        {"routine_headers_in_branches",
         lines({"#ifdef NEW", "FUNCTION Main( a, b )", "#else", "FUNCTION Main( a )", "#endif", "IF a", "? 1", "ENDIF"}),
         lines({"#ifdef NEW", "FUNCTION Main( a, b )", "#else", "FUNCTION Main( a )", "#endif", "   IF a", "      ? 1",
                "   ENDIF"})},
        // The word sets' tab commands: FOR indents wherever it stands.
        {"style_classic", lines({"LOCATE FOR x", "? 1"}), lines({"LOCATE FOR x", "   ? 1"}), {},
         "style = \"classic\"\n"},
        // Blanks before a mark that does not start the file stay in the
        // classic style too.
        {"style_classic_mark_after_blanks", "  \xEF\xBB\xBFTEXT\n  a\n", "  \xEF\xBB\xBFTEXT\na\n", {"--style=classic"}},
        {"style_classic_form_feed", "IF a\n\f? 1\n \f  ? 2\nENDIF\n", "IF a\n\f? 1\n \f  ? 2\nENDIF\n", {"--style=classic"}},
        {"style_classic_option", lines({"LOCATE FOR x", "? 1"}), lines({"LOCATE FOR x", "   ? 1"}),
         {"--style=classic"}},
        {"project_block_table", lines({"LOOP", "? 1", "ENDL", "IF x", "? 2", "ENDIF"}),
         lines({"LOOP", "   ? 1", "ENDL", "IF x", "? 2", "ENDIF"}), {}, "block-table = \"words/blocks.toml\"\n"},
        {"markers_off_on",
         lines({"IF a", "// kelvra: off", "  ?   1", "IF b", "// kelvra: on", "? 2", "ENDIF", "ENDIF"}),
         lines({"IF a", "// kelvra: off", "  ?   1", "IF b", "// kelvra: on", "      ? 2", "   ENDIF", "ENDIF"})},
        // A comment before a region kept as read does not go by the first
        // line of the region.
        {"comment_before_markers", lines({"IF a", "\t// c", "// kelvra: off", "  ? 1", "// kelvra: on", "ENDIF"}),
         lines({"IF a", "   // c", "// kelvra: off", "  ? 1", "// kelvra: on", "ENDIF"})},
        {"markers_star_amp", lines({"IF a", "*  kelvra: off", "? 1", "&& kelvra: on", "? 2", "ENDIF"}),
         lines({"IF a", "*  kelvra: off", "? 1", "&& kelvra: on", "   ? 2", "ENDIF"})},
        {"marker_skip_file", lines({"* header", "// kelvra: skip-file", "IF a", "? 1", "ENDIF"}),
         lines({"* header", "// kelvra: skip-file", "IF a", "? 1", "ENDIF"})},
        // Past column 255 a line is kept as read, with its comment and
        // continuation line, under one warning for the run of them; the
        // lines back within it are laid out again.
        {"nesting_past_the_deepest_column",
         lines({"IF a", "IF b", "IF c", "  * deep", "  ? 1", "IF d", " ? 2, ;", "   3", "ENDIF", "? 4", "ENDIF",
                "  ? 5", "ENDIF", "ENDIF"}),
         "IF a\n" + std::string(99, ' ') + "IF b\n" + std::string(198, ' ') +
             lines({"IF c", "  * deep", "  ? 1", "IF d", " ? 2, ;", "   3", "ENDIF", "? 4"}) +
             std::string(198, ' ') + "ENDIF\n" + std::string(198, ' ') + "? 5\n" + std::string(99, ' ') +
             lines({"ENDIF", "ENDIF"}),
         {"--tab-size=99"}, {},
         "kelvra: f.prg: line 5: warning: nested too deep to indent within 255 columns; kept as read, with the "
         "lines after it as deep\n"},
        // Nor are a preprocessor line and the lines it goes on to.
        {"comment_before_a_continued_directive", lines({"DO WHILE x", "      * c", "#define A ;", "      1", "? 2", "ENDDO"}),
         lines({"DO WHILE x", "   * c", "#define A ;", "      1", "   ? 2", "ENDDO"})},
        // A line too deep to indent is no guide to a comment after it.
        {"comment_after_a_line_too_deep", lines({"IF a", "IF b", "IF c", " ? 1", "   * deep"}),
         "IF a\n" + std::string(99, ' ') + "IF b\n" + std::string(198, ' ') + lines({"IF c", " ? 1", "   * deep"}),
         {"--tab-size=99"}, {},
         "kelvra: f.prg: line 4: warning: nested too deep to indent within 255 columns; kept as read, with the "
         "lines after it as deep\n"},
        // Past 32 levels of #if the branches are read one after the other:
        // the ? stays in the IF the first branch opened.
        {"branches_past_the_deepest_if", repeated("#ifdef A", 33) + lines({"IF x", "#else", "? 1", "ENDIF"}) +
                                             repeated("#endif", 33),
         repeated("#ifdef A", 33) + lines({"IF x", "#else", "   ? 1", "ENDIF"}) + repeated("#endif", 33), {}, {},
         "kelvra: f.prg: line 33: warning: #if nested deeper than 32 levels: the blocks of its branches are read "
         "one after the other\n"},
        {"line_ranges", lines({"IF a", "? 1", "x := f( 1, ;", "2 )", "? 3", "? 4", "ENDIF"}),
         lines({"IF a", "   ? 1", "   x := f( 1, ;", "   2 )", "? 3", "   ? 4", "ENDIF"}),
         {"--line-ranges=2-2", "--line-ranges=4-4", "--line-ranges=6-6"}},
        // The lines of a block comment go with the line it opens on.
        {"line_ranges_block_comment",
         lines({"PROCEDURE P", "   IF a", "/* one", "   two */", "      ? 1", "/* three", "   four */", "      ? 2",
                "   ENDIF"}),
         lines({"PROCEDURE P", "   IF a", "      /* one", "         two */", "      ? 1", "/* three", "   four */",
                "      ? 2", "   ENDIF"}),
         {"--line-ranges=3-3", "--line-ranges=7-7"}},
    };
}

// Carries the row and nothing else. Each test makes its own Sandbox in its body, so no files or
// settings pass from one row to the next.
class LayoutTable : public ::testing::TestWithParam<Row> {};

// Runs a row twice: first its input, compared with the row's texts, then the output of that run,
// which must come back unchanged. The second pass catches a layout that creeps, such as
// continuation lines that shift further each time.
TEST_P(LayoutTable, FormatsExactly)
{
    // A reference into gtest's own copy of the table, which outlives the test body.
    const Row& r = GetParam();
    Sandbox box;
    box.useBundledWordSets();
    // Rows without a config get no kelvra.toml written at all, rather than an empty one, so they
    // show the defaults.
    if (!r.config.empty()) box.write("kelvra.toml", r.config);
    // Written for every row, but read through a setting only in project_block_table. There LOOP
    // opens a block and ENDL, short for ENDLOOP, closes it. IF opens nothing in that row, since
    // the project's table stands in for the bundled one, and "? 2" stays at column 0.
    box.write("words/blocks.toml", "[[block]]\nopen = [\"LOOP\"]\nclose = [\"ENDLOOP\"]\n");
    box.write("f.prg", r.input);
    // The name given for standard input is the one that appears in the warnings, so it must match
    // the "f.prg" in the rows. It must also stay at index 1, because the second run replaces it
    // there.
    std::vector<std::string> args = {"--stdin", "--stdin-name=f.prg", "--commands=keep", "--functions=keep",
                                     "--variables=keep"};
    // Appending keeps the index of the name unchanged.
    args.insert(args.end(), r.options.begin(), r.options.end());
    RunResult out = box.run(args, {}, "", "", box.work() + "/f.prg");
    // Holds for the rows with warnings too: an unclosed block or a stray closer is reported, but
    // doesn't make the run fail.
    EXPECT_EQ(out.exitCode, 0) << out.err;
    // These checks are EXPECT, not ASSERT, so the later ones and the second run still report when
    // the layout is wrong.
    EXPECT_EQ(visible(out.out), visible(r.expected));
    EXPECT_EQ(out.err, message(r.err));

    // The result is formatted already.
    box.write("g.prg", out.out);
    // Only the name changes. The row's options and kelvra.toml stay in force, as they must: text
    // laid out with --case-indent=nested would move again under the default. Line ranges still
    // point at the same lines, since formatting a row neither adds nor removes any.
    args[1] = "--stdin-name=g.prg";
    RunResult again = box.run(args, {}, "", "", box.work() + "/g.prg");
    // Compared with the first output, not with the expected text, so a wrong but stable layout
    // fails only the check above. Warnings of this run would carry the name g.prg and are not
    // compared.
    EXPECT_EQ(visible(again.out), visible(out.out));
}

// ValuesIn copies the rows, so the temporary vector may go away. The lambda turns the name into
// the test's suffix, as in Constructs/LayoutTable.FormatsExactly/loops, which can be used with
// --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Constructs, LayoutTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// 100,000 nested IFs (1.1 MB): the lines within column 255 are laid out,
// the deeper ones kept as read, and the run takes memory in proportion to
// the file (laid out in full it would be 30 GB of blanks).
TEST(Layout, NestingWithoutBoundIsKeptAsReadPastTheDeepestColumn)
{
    constexpr int kDepth = 100000;
    std::string input = "function f()\n";
    std::string expected = input;
    for (int k = 1; k <= kDepth; ++k) {
        input += "if x\n";
        if (3 * k <= 255) expected += std::string(static_cast<std::size_t>(3 * k), ' ');
        expected += "if x\n";
    }
    input += "y()\n";
    expected += "y()\n";
    for (int k = kDepth; k >= 1; --k) {
        input += "endif\n";
        if (3 * k <= 255) expected += std::string(static_cast<std::size_t>(3 * k), ' ');
        expected += "endif\n";
    }
    input += "return nil\n";
    expected += "   return nil\n";
    Sandbox box;
    box.useBundledWordSets();
    box.write("f.prg", input);
    Child child = box.start({"--stdin", "--stdin-name=f.prg"}, {}, "", "", box.work() + "/f.prg");
    RunResult r = Sandbox::finish(child, 120000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes, expected " << expected.size();
    EXPECT_EQ(r.err, message("kelvra: f.prg: line 87: warning: nested too deep to indent within 255 columns; "
                             "kept as read, with the lines after it as deep\n"));
#if !defined(KELVRA_SANITIZED)
    if (!underRunner()) {
        EXPECT_LT(r.maxRssKb, 64 * 1024) << "peak resident memory in KiB";
    }
#endif
}

TEST(Layout, WrongSettingsAndTablesAreUsageErrors)
{
    Sandbox box;
    box.useBundledWordSets();
    box.write("f.prg", "? 1\n");
    box.write("kelvra.toml", "case-indent = \"deep\"\n");
    RunResult r = box.run({"--check", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.ends_with(message("kelvra.toml:1: key 'case-indent': expected \"flat\" or \"nested\"\n"))) << r.err;
    box.write("kelvra.toml", "directives-at = \"deep\"\n");
    r = box.run({"--check", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.ends_with(message("kelvra.toml:1: key 'directives-at': expected \"column0\", \"nested\" or \"keep\"\n"))) << r.err;
    r = box.run({"--check", "--no-config", "--directives-at=deep", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.starts_with("kelvra: --directives-at: 'deep' is not column0, nested or keep")) << r.err;

    box.write("kelvra.toml", "unbalanced = \"keep\"\n");
    r = box.run({"--check", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.ends_with(message("kelvra.toml:1: key 'unbalanced': expected \"keep-routine\" or \"format\"\n")))
        << r.err;
    r = box.run({"--check", "--no-config", "--unbalanced=keep", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("'keep' is not keep-routine or format"), std::string::npos) << r.err;

    box.write("kelvra.toml", "block-table = \"b.toml\"\n");
    box.write("b.toml", "[[block]]\nopen = [\"IF\"]\nclose = [\"END-IF\"]\n");
    r = box.run({"--check", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.ends_with(message("b.toml:3: key 'close': 'END-IF': a word holds only letters, digits and '_'\n"))) << r.err;

    box.write("b.toml", "[[block]]\nclose = [\"ENDIF\"]\n");
    r = box.run({"--check", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.ends_with(message("b.toml:1: a block without 'open' words\n"))) << r.err;

    box.write("b.toml", "close-any = \"END\"\n[[block]]\nopen = [\"IF\"]\n");
    r = box.run({"--check", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.ends_with(message("b.toml:1: key 'close-any': expected an array of strings\n"))) << r.err;

    box.write("b.toml", "block = 1\n");
    r = box.run({"--check", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.ends_with(message("b.toml: expected [[block]] entries\n"))) << r.err;

    r = box.run({"--check", "--no-config", "--block-table=none.toml", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    // The reason is the system's text (another one under Windows).
    EXPECT_EQ(r.err.rfind("kelvra: none.toml: ", 0), 0u) << r.err;
    if (!underRunner()) {
        EXPECT_EQ(r.err, "kelvra: none.toml: No such file or directory\n");
    }

    r = box.run({"--check", "--no-config", "--line-ranges=5-2", "f.prg"});
    EXPECT_EQ(r.exitCode, 2);
    box.write("g.prg", "? 2\n");
    r = box.run({"--check", "--no-config", "--line-ranges=1-1", "f.prg", "g.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, message("kelvra: --line-ranges goes with one file, not 2\nTry 'kelvra --check --help' for more information.\n"));
}

}  // namespace
}  // namespace kelvra::test
