// lexer_test.cpp - the tokens of the lexer on small programs, and the round
// trip: tokens and the white space between them give back every input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "syntax/lexer.h"

namespace kelvra::syntax {
namespace {

// Tests the lexer against exact token lists and against properties that must hold for generated
// input. For the exact cases, `render` lexes a program and spells its tokens as one string, so a
// row of the table is a plain string comparison. The generated tests glue random pieces together:
// one checks that tokens and blanks account for every byte, the other that blanks at the ends of
// code lines and letter case leave kinds, flags, lengths and line states alone. The last tests
// check `lineAt` by itself, then that a single `Lexer` fed the lines it finds gives what `lexFile`
// gives for the whole input.
const char* kindName(TokenKind kind)
{
    switch (kind) {
    case TokenKind::Word: return "W";
    case TokenKind::Number: return "N";
    case TokenKind::Dotted: return "D";
    case TokenKind::String: return "S";
    case TokenKind::Macro: return "M";
    case TokenKind::Operator: return "O";
    case TokenKind::Directive: return "P";
    case TokenKind::Separator: return "SEP";
    case TokenKind::Continuation: return "CONT";
    case TokenKind::Comment: return "C";
    case TokenKind::BlockComment: return "B";
    case TokenKind::Verbatim: return "V";
    case TokenKind::LineEnd: return "EOL";
    case TokenKind::Tail: return "TAIL";
    case TokenKind::Other: return "X";
    }
    return "?";
}

// The tokens as "KIND:text" words; "^" marks a statement's first token,
// "#" one inside a preprocessor line.
std::string render(std::string_view input, const LexOptions& options = {})
{
    std::vector<Token> tokens;
    lexFile(input, options, tokens);
    std::string out;
    for (const Token& t : tokens) {
        // The mark characters go before the kind, "^" ahead of "#", so expected strings must keep
        // that order. The token that opens a directive gets only "^", as in "^P:#define
        // #W:BUFF_SIZE".
        if (!out.empty()) out += ' ';
        if (t.has(flag::kStatementStart)) out += '^';
        if (t.has(flag::kInDirective)) out += '#';
        out += kindName(t.kind);
        // A line end is shown without its bytes, so "\r\n", "\n\r" and "\n" read alike in the
        // table, and no raw line break of theirs lands in an expected string.
        if (t.kind != TokenKind::LineEnd) {
            out += ':';
            out += t.text(input);
        }
    }
    return out;
}

// `name` becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores. `tokens` must match the output of `render` to the blank.
struct Case {
    const char* name;
    std::string input;
    std::string tokens;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `Case`. Without it a parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class LexerTable : public ::testing::TestWithParam<Case> {};

TEST_P(LexerTable, Tokens)
{
    EXPECT_EQ(render(GetParam().input), GetParam().tokens);
}

// Many rows differ only in context. In "a := 1 ; b := f( 2, ;" the first ";" has code after it and
// is SEP, so b gets "^"; the second ends its line and is CONT, so the 3 on the next line gets
// none. A comment after ";" still leaves it CONT. Likewise "[" opens a string after "?" but is an
// operator after a name, a closing bracket or a string, and where no "]" follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerTable,
    ::testing::Values(
        Case{"words_operators_numbers", "x := Foo( 1.5, 0x1F )+.T.",
             "^W:x O::= W:Foo O:( N:1.5 O:, N:0x1F O:) O:+ D:.T."},
        Case{"separator_and_continuation", "a := 1 ; b := f( 2, ;\n   3 ) && done\nc",
             "^W:a O::= N:1 SEP:; ^W:b O::= W:f O:( N:2 O:, CONT:; EOL N:3 O:) C:&& done EOL ^W:c"},
        Case{"continuation_before_comment", "x := 1 + ; // more\n 2 /* c */\ny",
             "^W:x O::= N:1 O:+ CONT:; C:// more EOL N:2 B:/* c */ EOL ^W:y"},
        Case{"continuation_ends_at_empty_line", "x := 1 ;\n\n* note\n",
             "^W:x O::= N:1 CONT:; EOL EOL C:* note EOL"},
        Case{"star_comment_only_at_statement_start", "* a\nx := a ;\n * b\ny := 1 ; * c",
             "C:* a EOL ^W:x O::= W:a CONT:; EOL O:* W:b EOL ^W:y O::= N:1 SEP:; C:* c"},
        Case{"note_comment", "NOTE this ; that\nnotes := 1\n  note",
             "C:NOTE this ; that EOL ^W:notes O::= N:1 EOL C:note"},
        Case{"bracket_strings_and_subscripts", "? [Hi] + a[1] + f()[2] + {1}[1] + \"x\"[1]\nSAY [A b]\n",
             "^O:? S:[Hi] O:+ W:a O:[ N:1 O:] O:+ W:f O:( O:) O:[ N:2 O:] O:+ O:{ N:1 O:} O:[ N:1 O:] O:+ "
             "S:\"x\" O:[ N:1 O:] EOL ^W:SAY S:[A b] EOL"},
        Case{"bracket_without_close", "x := [abc", "^W:x O::= O:[ W:abc"},
        Case{"quotes", "a := 'it''s' + \"a'b\" + e\"q\\\"r\" + \"open  ",
             "^W:a O::= S:'it' S:'s' O:+ S:\"a'b\" O:+ S:e\"q\\\"r\" O:+ S:\"open"},
        Case{"macros", "? &cVar + &cName.suffix + &( 'a' + ')' ) + &cA.",
             "^O:? M:&cVar O:+ M:&cName.suffix O:+ M:&( 'a' + ')' ) O:+ M:&cA."},
        Case{"aliases_and_sends", "f->Name := ::sl_quit:Value",
             "^W:f O:-> W:Name O::= O::: W:sl_quit O:: W:Value"},
        Case{"directives", "#define BUFF_SIZE 512 // c\n  # include \"a.ch\"\nx := 1 # 2",
             "^P:#define #W:BUFF_SIZE #N:512 C:// c EOL ^P:# include #S:\"a.ch\" EOL ^W:x O::= N:1 O:# N:2"},
        Case{"rule_directive", "#command FOO [<x>] => Bar( <x> ) ; ;\n   Baz()\ny",
             "^P:#command #W:FOO #O:[ #O:< #W:x #O:> #O:] #O:= #O:> #W:Bar #O:( #O:< #W:x #O:> #O:) #O:; "
             "#CONT:; EOL #W:Baz #O:( #O:) EOL ^W:y"},
        Case{"block_comment_over_lines", "x /* a\n  b \n c */ y\nz",
             "^W:x B:/* a EOL B:  b  EOL B: c */ ^W:y EOL ^W:z"},
        Case{"text_block", "TEXT INTO cVar\n  If Done  \n\nendtext\nx",
             "^W:TEXT W:INTO W:cVar EOL V:  If Done   EOL EOL ^W:endtext EOL ^W:x"},
        Case{"text_as_name", "text := 1\ntext(2)\nx", "^W:text O::= N:1 EOL ^W:text O:( N:2 O:) EOL ^W:x"},
        Case{"dump", "#pragma BEGINDUMP\n#include \"api.h\"\nint f( void ) ;\n# pragma enddump\nx",
             "^P:#pragma #W:BEGINDUMP EOL V:#include \"api.h\" EOL V:int f( void ) ; EOL "
             "^P:# pragma #W:enddump EOL ^W:x"},
        Case{"stream", "#pragma __cstream|f(%s)\n a\n#pragma __endtext\n",
             "^P:#pragma #W:__cstream #O:| #W:f #O:( #O:% #W:s #O:) EOL V: a EOL ^P:#pragma #W:__endtext EOL"},
        Case{"line_ends_and_tail", "a\r\n\n\rb\n\x1a rest\n", "^W:a EOL EOL ^W:b EOL TAIL:\x1a rest\n"},
        Case{"other_bytes", "x := \"\xc3\xa9\" \xc3\xa9 @", "^W:x O::= S:\"\xc3\xa9\" X:\xc3\xa9 O:@"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Lexer, ClassicCommentsLeaveSlashesToTheCode)
{
    EXPECT_EQ(render("x := a // b /* c", LexOptions{false}), "^W:x O::= W:a O:/ O:/ W:b O:/ O:* W:c");
}

// Whether the tokens cover input exactly: in order, without overlap, with
// only blanks and tabs between them, each line end where the file has one.
::testing::AssertionResult roundTrips(std::string_view input, const LexOptions& options)
{
    // `pos` is the end of the last accepted token. Each turn checks the token's place, then the
    // gap before it, then its text, and only then moves `pos` on.
    std::vector<Token> tokens;
    lexFile(input, options, tokens);
    std::string rebuilt;
    std::size_t pos = 0;
    for (const Token& t : tokens) {
        // The end check must come before the gap loop and `substr`, which index the input by these
        // offsets. A token of length 0 would pass the other place checks while covering nothing,
        // so it is refused here.
        if (t.offset < pos || t.end() > input.size() || t.length == 0) {
            return ::testing::AssertionFailure() << "token at " << t.offset << " out of place";
        }
        // For "x := 1" the gaps are bytes 1 and 4, both blanks. A byte the lexer dropped would
        // show up here as a gap that is neither blank nor tab.
        for (std::size_t i = pos; i < t.offset; ++i) {
            if (input[i] != ' ' && input[i] != '\t') {
                return ::testing::AssertionFailure() << "byte " << i << " in no token";
            }
        }
        const std::string_view text = t.text(input);
        const bool lineEnd = text.find_first_of("\r\n") != std::string_view::npos;
        const bool onlyLineEnd = text.find_first_not_of("\r\n") == std::string_view::npos;
        // The condition reads as two rules: a LineEnd token may hold nothing but CR and LF, and
        // the other kinds may hold neither, except Tail. Tail is exempt because it runs on over
        // line ends, as in "\x1a rest\n".
        if (t.kind == TokenKind::LineEnd ? !onlyLineEnd : t.kind != TokenKind::Tail && lineEnd) {
            return ::testing::AssertionFailure() << "line end inside token at " << t.offset;
        }
        // The gaps are copied from the input itself, so the comparison after the loop can fail
        // only if `text` returns bytes other than those from `offset` to `end()`.
        rebuilt.append(input.substr(pos, t.offset - pos));
        rebuilt.append(text);
        pos = t.end();
    }
    rebuilt.append(input.substr(pos));
    if (rebuilt != input) return ::testing::AssertionFailure() << "rebuilt differs";
    // Whatever follows the last token must be blanks or tabs too. With no tokens at all `pos` is
    // 0, so this loop checks the entire input.
    for (std::size_t i = pos; i < input.size(); ++i) {
        if (input[i] != ' ' && input[i] != '\t') return ::testing::AssertionFailure() << "tail byte " << i;
    }
    return ::testing::AssertionSuccess();
}

TEST(Lexer, RoundTripsGeneratedPrograms)
{
    // The pieces are mostly openers, closers and fragments, so that joining them leaves strings,
    // comments and blocks unclosed or nested oddly. Neighbours can also merge: "\r" followed by
    // "\n" makes one "\r\n".
    static const char* const kPieces[] = {
        "IF", "x", " ", "  ", "\t", ";", "; ", "&&", "*", "//", "/*", "*/", "\"", "'", "[", "]", "(", ")",
        "&", "&(", ".", ".T.", "1.5", "0x1f", "#", "#define", "#command", "#pragma BEGINDUMP",
        "#pragma ENDDUMP", "#pragma __text|", "#pragma __endtext", "TEXT", "TEXT INTO", "ENDTEXT", "NOTE",
        "\n", "\r\n", "\r", "\r\r\n\n", "\x1a", "e\"", "\\", "->", "::", ":=", "\xe9", "\x01", "{", "}",
    };
    // The fixed seed gives the same engine sequence on each run, so a failure can be repeated with
    // the same standard library.
    std::mt19937 random(19);
    // Both bounds are inclusive, hence the - 1.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> length(0, 60);
    for (int round = 0; round < 4000; ++round) {
        std::string input;
        for (int n = length(random); n > 0; --n) input += kPieces[piece(random)];
        // Input may be empty, when `length` draws 0. `PrintToString` escapes control bytes, so a
        // failing input can be pasted back into a test.
        ASSERT_TRUE(roundTrips(input, LexOptions{true})) << ::testing::PrintToString(input);
        ASSERT_TRUE(roundTrips(input, LexOptions{false})) << ::testing::PrintToString(input);
    }
}

// What the safety check takes for granted (see lexFile): blanks and tabs
// at both ends of a line that starts in code, and the letter case of ASCII
// letters anywhere, change the offsets and bytes of the tokens only, and
// never the state a line leaves.
TEST(Lexer, EndBlanksOfCodeLinesAndLetterCaseChangeOnlyOffsetsAndBytes)
{
    static const char* const kPieces[] = {
        "IF", "x", "text", "To", "into", "endText", "note", " ", "  ", "\t", ";", "; ", "&&", "*", "//", "/*",
        "*/", "\"", "'", "[", "]", "(", ")", "&", "&(", ".", ".t.", "1.5e", "#", "#Define", "#command",
        "#pragma begindump", "#pragma EndDump", "#pragma __text|", "#pragma __endtext", "e\"", "E\"", "\\",
        "\n", "\r\n", "->", "\xe9", "{", "}",
    };
    std::mt19937 random(23);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> length(0, 60);
    // Draws 0 to 3, used both as a number of blanks and, compared with 0, as a one in four chance.
    std::uniform_int_distribution<int> coin(0, 3);
    for (int round = 0; round < 4000; ++round) {
        std::string input;
        for (int n = length(random); n > 0; --n) input += kPieces[piece(random)];
        for (const bool modern : {true, false}) {
            std::vector<Token> tokens;
            std::vector<LexState> states;
            lexFile(input, LexOptions{modern}, tokens, &states);
            // The same lines, those that start in code with other blanks at
            // their ends, and letters in another case.
            std::string variant;
            std::size_t pos = 0;
            std::size_t line = 0;
            while (pos < input.size()) {
                const LineSpan span = lineAt(input, pos, input.size());
                std::string_view text = std::string_view(input).substr(pos, span.end - pos);
                // Blanks are changed only where the line starts in code. Inside a text block they
                // belong to a token, as in "V:  If Done  ", and changing them would change its
                // length.
                if (states[line].region == LexState::Region::Code) {
                    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
                    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
                    // At least one blank where the line holds nothing else, or
                    // "\r\n" and "\n" would read as one line end.
                    variant.append(static_cast<std::size_t>(coin(random) + (text.empty() ? 1 : 0)),
                                   coin(random) == 0 ? '\t' : ' ');
                }
                for (char c : text) {
                    // The range test keeps the flip to ASCII letters: 'T' 0x54 becomes 't' 0x74,
                    // but '[' 0x5B would turn into '{' 0x7B and alter the tokens. The byte 0xE9
                    // stays as it is for the same reason.
                    const bool flip = coin(random) == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
                    variant += flip ? static_cast<char>(c ^ 0x20) : c;
                }
                if (states[line].region == LexState::Region::Code) {
                    variant.append(static_cast<std::size_t>(coin(random)), coin(random) == 0 ? '\t' : ' ');
                }
                // The line end is copied byte for byte; at a last line without one the count is 0.
                // `line` must advance together with `pos`, since it picks the state for the next
                // line.
                variant.append(input, span.end, span.next - span.end);
                pos = span.next;
                ++line;
            }
            std::vector<Token> variantTokens;
            std::vector<LexState> variantStates;
            lexFile(variant, LexOptions{modern}, variantTokens, &variantStates);
            ASSERT_EQ(states.size(), variantStates.size()) << ::testing::PrintToString(input);
            for (std::size_t i = 0; i < states.size(); ++i) {
                ASSERT_TRUE(states[i] == variantStates[i])
                    << ::testing::PrintToString(input) << " / " << ::testing::PrintToString(variant) << " line " << i;
            }
            ASSERT_EQ(tokens.size(), variantTokens.size()) << ::testing::PrintToString(input);
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                ASSERT_EQ(tokens[i].kind, variantTokens[i].kind) << ::testing::PrintToString(input);
                ASSERT_EQ(tokens[i].flags, variantTokens[i].flags) << ::testing::PrintToString(input);
                // Lengths must agree although blanks were added, because tokens of a code line
                // leave out the blanks at its end, even an unclosed string. Offsets and text are
                // not compared, since they are what the variant changes.
                ASSERT_EQ(tokens[i].length, variantTokens[i].length) << ::testing::PrintToString(input);
            }
        }
    }
}

// A line end at every offset of the blocks the search reads at once, and
// data that ends inside them: the first CR or LF ends the line, a CR takes
// the LFs after it.
TEST(Lexer, LineAtFindsTheFirstLineEndWhereverItStands)
{
    for (const std::string_view end : {"\n", "\r", "\r\n", "\r\n\n", "\n\r"}) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::string input(at, 'x');
            // Sets bytes such as 0x80, 0x87 and 0x8E, up to 0xA3 at i = 35, so that a search
            // working on whole blocks is tried with the top bit set.
            for (std::size_t i = 0; i < at; i += 7) input[i] = static_cast<char>(0x80 | i);  // high bytes too
            input += end;
            input += "yy\nz";
            // In "\n\r" the LF ends the line alone and the CR begins the next line end, so `next`
            // is at + 1. For "\r\n\n" one line end takes all three bytes, giving at + 3.
            const std::size_t next = at + (end == "\n\r" ? 1 : end.size());
            LineSpan span = lineAt(input, 0, input.size());
            EXPECT_EQ(span.end, at) << at;
            EXPECT_EQ(span.next, next) << at;
            // Cut short: the data's end ends the line.
            span = lineAt(input, 0, at);
            // The limit passed here stops right before the line end, so `end` and `next` coincide.
            // With at = 0 the data is empty and both are 0.
            EXPECT_EQ(span.end, at);
            EXPECT_EQ(span.next, at);
            // Starting at 1 shifts the blocks against the data, and `end` must still count from
            // the start of the data. At 0 the line end itself sits at the start, so position 1
            // would lie past it.
            if (at > 0) {
                span = lineAt(input, 1, input.size());
                EXPECT_EQ(span.end, at);
            }
        }
    }
}

TEST(Lexer, LinesOneAtATimeGiveTheFileTokens)
{
    // Each construct here spans lines: a continued statement, a block comment and a text block. A
    // lexer that lost its state between lines would give other kinds or flags.
    const std::string input = "x := 1 ;\n  + 2 /* a\n b */ y\nTEXT\n q\nENDTEXT\n";
    std::vector<Token> whole;
    lexFile(input, {}, whole);
    std::vector<Token> lines;
    // One lexer serves all lines, in file order, because it carries the state from one line to the
    // next.
    Lexer lexer;
    std::size_t pos = 0;
    while (pos < input.size()) {
        const LineSpan span = lineAt(input, pos, input.size());
        // The line is passed without its line end, and `pos` makes the offsets count from the
        // start of the file. The caller adds the LineEnd token itself; the input ends in "\n", so
        // each one has a length above 0.
        lexer.lexLine(std::string_view(input).substr(pos, span.end - pos), pos, lines);
        lines.push_back(makeToken(span.end, span.next - span.end, TokenKind::LineEnd, 0));
        pos = span.next;
    }
    // Stops the test on a different count, since the loop indexes both vectors by the size of
    // `whole`.
    ASSERT_EQ(lines.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(lines[i].offset, whole[i].offset);
        EXPECT_EQ(lines[i].kind, whole[i].kind);
        EXPECT_EQ(lines[i].flags, whole[i].flags);
    }
}

}  // namespace
}  // namespace kelvra::syntax
