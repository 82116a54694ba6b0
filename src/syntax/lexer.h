// lexer.h - a TALIM source file as lines, statements and tokens.
//
// The lexer of the new modes (format mode, HTML page, editor server). It
// reads the bytes of a file once and records each token as a plain record
// over those bytes: its kind, its offset and length, and flags that place
// it in the program (first on its line, first of its statement, part of a
// preprocessor line). Blanks and tabs between tokens, form feeds before a
// line's first token and a UTF-8 byte-order mark at the start of the file
// are the only bytes no token covers, so the tokens and the white space
// between them give back the input byte for byte. The mark and the form
// feeds are white space: what follows them is read as at a line's start.
//
// Lines. A line ends at CR together with the LFs right after it, or at an
// LF that follows no CR; each line end is a LineEnd token. The data ends at
// the first Ctrl-Z: it and all that follows is one Tail token.
//
// Statements. A ";" that is the last code of a line (only blanks and
// comments after it) is a Continuation: the statement goes on on the next
// line, unless that line holds no code (a blank line, or only comments),
// which ends it. Any other ";" is a Separator between two statements of one
// line. A preprocessor line ("#" and a word at a statement's start) runs to
// the end of its line and its continuations; inside it a ";" only continues
// or is an Operator, since the rules of "#command" and "#translate" write
// statement separators into their result.
//
// Tokens of code:
//  - Word: a letter or "_", then letters, digits and "_".
//  - Number: a digit (or "." and a digit), then letters, digits, "_" and
//    "." before a digit: "12", "1.5", "0x1F", "0d20240101".
//  - Dotted: "." letters ".": the logical literals and operators ".T.",
//    ".and.".
//  - String: "..." and '...' up to the same quote on the line; e"..." with
//    backslash escapes; [...] where a "[" starts a string: at a statement's
//    start, after an operator, or after a word with white space between
//    ("SAY [Hello]"). After a word with nothing between, a ")", "]", "}",
//    a string or macro text it is a subscript ("a[1]", "f()[2]"); so it is
//    in the rule directives, where "[ ... ]" marks optional clauses. A
//    bracket string needs its "]" on the line (else the "[" is an
//    Operator); a quoted string without its closing quote runs to the end
//    of the line and is flagged Open.
//  - Macro: "&name", "&name.suffix" (the "." ends the name, what follows
//    it is joined to the text), "&( ... )" up to its matching ")".
//  - Operator: ":=", "==", "!=", "<>", "<=", ">=", "++", "--", "->", "::",
//    "**", "+=", "-=", "*=", "/=", "%=", "^=", or any other single ASCII
//    punctuation byte; Other: any other byte (controls, bytes 128-255).
//  - Directive: "#", blanks and the directive word, at a statement's start.
//
// Comments: at a statement's start, "*", "&&" and the word NOTE comment
// out the rest of the line; elsewhere "&&" does. Under the modern rules
// (the default) "//" does too, and "/*" opens a block comment that ends
// after the next "*/", on this line or a later one; each line's part of it
// is one BlockComment token, the parts after the first flagged Continued
// and taken as read, from the start of their line. A comment that runs to
// the end of a line leaves out the blanks and tabs at its end.
//
// Verbatim regions: the lines between a TEXT statement ("TEXT" alone, or
// followed by TO or INTO: "TEXT INTO cVar", "TEXT TO FILE x") and the next
// line whose first word is ENDTEXT; between "#pragma BEGINDUMP" and
// "#pragma ENDDUMP" (foreign code); between a "#pragma __text",
// "#pragma __stream" or "#pragma __cstream" (each with its "|..." rest) and
// "#pragma __endtext". Each of their lines is one Verbatim token, as read
// from its first byte to its line end; the opening and closing lines are
// code. Letter case does not matter in any of these words.
//
// Nothing here allocates but the caller's vector of tokens, which a reader
// of many files clears and reuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvra::syntax {

enum class TokenKind : std::uint8_t {
    Word,
    Number,
    Dotted,
    String,
    Macro,
    Operator,
    Directive,
    Separator,
    Continuation,
    Comment,       // to the end of the line
    BlockComment,  // "/* */", or the part of one on this line
    Verbatim,      // one line of a text block or of foreign code
    LineEnd,
    Tail,          // the Ctrl-Z that ends the data and all after it
    Other,
};

namespace flag {
inline constexpr std::uint8_t kLineStart = 1;       // the first token of its line
inline constexpr std::uint8_t kStatementStart = 2;  // the first code token of its statement
inline constexpr std::uint8_t kInDirective = 4;     // after the directive word of a preprocessor line
inline constexpr std::uint8_t kOpen = 8;            // a string or block comment the line end cuts short
inline constexpr std::uint8_t kContinued = 16;      // a block comment's part after its first line
inline constexpr std::uint8_t kForeign = 32;        // a Verbatim line of foreign code (a dump)
inline constexpr std::uint8_t kInRule = 64;         // inside a "#command" or "#translate" line
}  // namespace flag

// Offsets are 32 bits: a file the lexer reads is shorter than 4 GiB
// (kMaxInput), which keeps a token at 12 bytes.
struct Token {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    TokenKind kind = TokenKind::Other;
    std::uint8_t flags = 0;

    [[nodiscard]] bool has(std::uint8_t f) const { return (flags & f) != 0; }
    [[nodiscard]] std::size_t end() const { return std::size_t{offset} + length; }
    [[nodiscard]] std::string_view text(std::string_view input) const { return input.substr(offset, length); }
    // Code: what a statement is made of, neither comment, verbatim line nor line end.
    [[nodiscard]] bool isCode() const
    {
        return kind != TokenKind::Comment && kind != TokenKind::BlockComment && kind != TokenKind::Verbatim &&
               kind != TokenKind::LineEnd && kind != TokenKind::Tail;
    }
};

inline Token makeToken(std::size_t offset, std::size_t length, TokenKind kind, std::uint8_t flags = 0)
{
    return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length), kind, flags};
}

struct LexOptions {
    bool modernComments = true;  // "//" and "/* */" are comments
};

// Where the reading stands between two lines.
struct LexState {
    enum class Region : std::uint8_t { Code, BlockComment, TextBlock, Dump, Stream };
    Region region = Region::Code;
    bool continued = false;      // the last line ended in a Continuation
    bool directive = false;      // ... of a preprocessor line
    bool rule = false;           // ... of a "#command" or "#translate" line
    // The statement under way, for the TEXT statement: 0 nothing yet, 1 its
    // first word is TEXT, 2 then TO or INTO, 3 anything else.
    std::uint8_t text = 0;
    Region opens = Region::Code;  // the region its end opens ("#pragma BEGINDUMP")

    bool operator==(const LexState&) const = default;
};

// Reads a file line by line: the whole file through lexFile, or the lines
// one at a time, each with the offset of its first byte in the caller's
// buffer, the state carried from one line to the next.
class Lexer {
public:
    explicit Lexer(LexOptions options = {}) : options_(options) {}

    // Appends the tokens of one line, given without its line end.
    void lexLine(std::string_view line, std::size_t base, std::vector<Token>& out);

    [[nodiscard]] const LexState& state() const { return state_; }
    // The next line is a file's first again.
    void reset()
    {
        state_ = LexState{};
        fileStart_ = true;
    }
    // For a reader that knows the state a line leaves without reading it.
    void restore(const LexState& state)
    {
        state_ = state;
        fileStart_ = false;
    }
    // For a reader that skips the lines of a block comment: the next line
    // is code.
    void leaveBlockComment() { state_.region = LexState::Region::Code; }

private:
    // The code of a line from pos on.
    // lineStart: no token of the line comes before pos.
    void lexCode(std::string_view line, std::size_t pos, std::size_t base, std::vector<Token>& out, bool lineStart);
    void endStatement();

    LexOptions options_;
    LexState state_;
    bool fileStart_ = true;  // the next line is the file's first
};

inline constexpr std::size_t kMaxInput = 0xffffffffu;

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// All of input (at most kMaxInput bytes): lines, line ends and the tail.
// out is replaced. With states, it is replaced by the state at the start of
// each line and, last, the state after the last line: states[k] is where
// the reading stands before line k + 1 (1-based).
//
// What a line gives depends only on the state at its start and its bytes
// (the offsets aside). In the region of code (LexState::Region::Code) the
// blanks and tabs at the start and end of a line change nothing but the
// offsets: every token of such a line is shifted by the same amount and the
// state it leaves is the same. Nor does letter case of ASCII letters change
// anything but the bytes of the tokens. The safety check of the format mode
// relies on these three properties (syntax/equivalence.cpp).
void lexFile(std::string_view input, const LexOptions& options, std::vector<Token>& out,
             std::vector<LexState>* states = nullptr);

// Where lexLines stops: at dataEnd, or after a line once the lines read
// reach stopAt and number at least minLines, and the line ends a statement
// (the lexer stands in code, no statement continued), so that every
// statement is read whole; with settled, only where no whole-line comment
// read since the last line of code (a line whose first code starts a
// statement, not a preprocessor line) waits for the next one; with plain,
// only after a line with no run of two or more blanks, nor a tab, between
// two of its tokens (a line that lines no token up with the lines around
// it, see syntax/spacing.h).
struct LinesStop {
    std::size_t stopAt = 0;
    bool settled = false;
    std::size_t minLines = 0;
    bool plain = false;
};

// The lines of input from pos (a line start) on, with lexer and the state
// it carries, appended to out with their line ends and offsets less base;
// with states, the state before each line appended to it, and the state
// after the last one. Returns where it stopped: the next line's start, or
// dataEnd. lexFile is lexLines over the whole data with base 0, and the
// tail; a reader that keeps only some lines' tokens at a time calls it
// window after window.
std::size_t lexLines(std::string_view input, std::size_t pos, std::size_t dataEnd, const LinesStop& stop,
                     std::size_t base, Lexer& lexer, std::vector<Token>& out, std::vector<LexState>* states);

// The end of the line that starts at pos (before its line end, before
// dataEnd) and the start of the next line.
struct LineSpan {
    std::size_t end;
    std::size_t next;
};
LineSpan lineAt(std::string_view input, std::size_t pos, std::size_t dataEnd);

// Whether two ASCII texts are equal but for letter case.
bool sameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kelvra::syntax
