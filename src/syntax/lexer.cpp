// lexer.cpp - the reading of lines, statements and tokens.
//
// Each line is read from the left once. The state that crosses lines (an
// open block comment or verbatim region, a statement continued, the TEXT
// statement under way) lives in LexState; all else is local to the line.
#include "syntax/lexer.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvra::syntax {

namespace {

// Turns source text into one flat run of tokens, line by line. lexFile cuts the input at the first
// Ctrl-Z and passes the part before it to lexLines, which finds each line with lineAt and hands it
// to Lexer::lexLine. That looks at state_.region: a line in an open region becomes a single token
// unless it closes the region, and other text goes to lexCode. What a statement opens is only
// noted while it is read and takes effect in endStatement. Since that state carries over, the
// lines must be given to one Lexer in file order.
constexpr char kCtrlZ = '\x1a';

// Folds the ASCII letters alone, whatever the locale; bytes from 0x80 up come back unchanged.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The classes of the bytes, one table lookup each.
enum : unsigned char { kBlank = 1, kLetter = 2, kDigit = 4, kUnderscore = 8, kPunct = 16 };

// Filled by a constexpr constructor, so the table is a compile-time constant. A byte left at 0
// (control bytes, form feed, 0x80 and up) belongs to no class, and lexCode ends up making it an
// Other token.
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses()
    {
        of[static_cast<unsigned char>(' ')] = kBlank;
        of[static_cast<unsigned char>('\t')] = kBlank;
        for (int c = 'a'; c <= 'z'; ++c) of[c] = kLetter;
        for (int c = 'A'; c <= 'Z'; ++c) of[c] = kLetter;
        for (int c = '0'; c <= '9'; ++c) of[c] = kDigit;
        of[static_cast<unsigned char>('_')] = kUnderscore;
        // Must come after the loops above: it takes just the printable ASCII bytes that still have
        // no class, so letters, digits and the underscore don't turn into punctuation.
        for (int c = '!'; c <= '~'; ++c) {
            if (of[c] == 0) of[c] = kPunct;
        }
    }
};

constexpr ByteClasses kClasses;

// The classes are bits, so one lookup tests for several at once: the result is true when the byte
// is in at least one of those asked for.
bool has(char c, unsigned char classes)
{
    // The cast matters where char is signed: byte 0xE9 would otherwise be a negative index.
    return (kClasses.of[static_cast<unsigned char>(c)] & classes) != 0;
}

bool isBlank(char c)
{
    return has(c, kBlank);
}

bool isLetter(char c)
{
    return has(c, kLetter);
}

bool isDigit(char c)
{
    return has(c, kDigit);
}

bool isWordStart(char c)
{
    return has(c, kLetter | kUnderscore);
}

bool isWordChar(char c)
{
    return has(c, kLetter | kUnderscore | kDigit);
}

bool isPunct(char c)
{
    return has(c, kPunct);
}

// Whether text equals lowerWord but for letter case.
bool is(std::string_view text, std::string_view lowerWord)
{
    // Only text is folded, so lowerWord must already be in lower case; a capital in it would never
    // match.
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowerWord[i]) return false;
    }
    return true;
}


// Like the scans below, it returns line.size() when nothing else is left, so callers must check
// the result before they read a byte there.
std::size_t skipBlanks(std::string_view line, std::size_t pos)
{
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    return pos;
}

// Past the white space at a line's start: blanks, tabs and form feeds.
std::size_t skipLeading(std::string_view line, std::size_t pos)
{
    while (pos < line.size() && (isBlank(line[pos]) || line[pos] == '\f')) ++pos;
    return pos;
}

// Returns pos itself when no word character stands there, which callers see as an empty word.
std::size_t wordEnd(std::string_view line, std::size_t pos)
{
    while (pos < line.size() && isWordChar(line[pos])) ++pos;
    return pos;
}

// The end of line without its trailing blanks and tabs, not before from.
std::size_t trimmedEnd(std::string_view line, std::size_t from)
{
    std::size_t e = line.size();
    while (e > from && isBlank(line[e - 1])) --e;
    return e;
}

// The operators of two bytes: ":=", "==", "!=", "<>", "<=", ">=", "++",
// "--", "->", "::", "**", "+=", "-=", "*=", "/=", "%=", "^=".
std::size_t operatorLength(std::string_view line, std::size_t pos)
{
    // The last byte of the line can't start a pair. Elsewhere the longest match is two bytes, so
    // "===" is read as "==" and then "=".
    if (pos + 1 >= line.size()) return 1;
    const char b = line[pos + 1];
    switch (line[pos]) {
    case ':': return b == '=' || b == ':' ? 2 : 1;
    case '=': return b == '=' ? 2 : 1;
    case '!': return b == '=' ? 2 : 1;
    case '<': return b == '>' || b == '=' ? 2 : 1;
    case '>': return b == '=' ? 2 : 1;
    case '+': return b == '+' || b == '=' ? 2 : 1;
    case '-': return b == '-' || b == '=' || b == '>' ? 2 : 1;
    case '*': return b == '*' || b == '=' ? 2 : 1;
    case '/':
    case '%':
    case '^': return b == '=' ? 2 : 1;
    default: return 1;
    }
}

// The directive word after "#" and its blanks: a rule directive writes its
// "[ ]" as optional clauses.
bool isRuleDirective(std::string_view word)
{
    static constexpr std::string_view kRules[] = {"command",   "xcommand",   "ycommand",   "translate",
                                                  "xtranslate", "ytranslate", "uncommand",  "xuncommand",
                                                  "untranslate", "xuntranslate"};
    for (std::string_view r : kRules) {
        if (is(word, r)) return true;
    }
    return false;
}

// The words of a "#pragma" line after "#pragma": the region they open or
// close. Code when neither.
LexState::Region pragmaOpens(std::string_view rest)
{
    std::size_t b = skipBlanks(rest, 0);
    std::string_view word = rest.substr(b, wordEnd(rest, b) - b);
    // The region names are compared as whole words, underscores included, so a longer word that
    // merely begins with one opens nothing.
    if (is(word, "begindump")) return LexState::Region::Dump;
    if (is(word, "__text") || is(word, "__stream") || is(word, "__cstream")) return LexState::Region::Stream;
    return LexState::Region::Code;
}

// Whether the line is "#pragma WORD" (blanks anywhere between), followed by
// nothing that continues the word.
bool isPragmaLine(std::string_view line, std::string_view lowerWord)
{
    std::size_t p = skipLeading(line, 0);
    if (p >= line.size() || line[p] != '#') return false;
    p = skipBlanks(line, p + 1);
    std::size_t e = wordEnd(line, p);
    if (!is(line.substr(p, e - p), "pragma")) return false;
    p = skipBlanks(line, e);
    e = wordEnd(line, p);
    return is(line.substr(p, e - p), lowerWord);
}

// Whether the first field of the line (up to a blank or tab) is ENDTEXT.
bool closesText(std::string_view line)
{
    std::size_t b = skipLeading(line, 0);
    std::size_t e = b;
    while (e < line.size() && !isBlank(line[e])) ++e;
    return is(line.substr(b, e - b), "endtext");
}

// Whether what follows a ";" at pos is only blanks and comments.
bool onlyCommentsAfter(std::string_view line, std::size_t pos, bool modern)
{
    for (;;) {
        pos = skipBlanks(line, pos);
        if (pos >= line.size()) return true;
        const char c = line[pos];
        const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
        if (c == '&' && next == '&') return true;
        // Without modern comments a "/" is ordinary code, so the ";" before it is no continuation.
        if (!modern || c != '/') return false;
        if (next == '/') return true;
        if (next != '*') return false;
        std::size_t close = line.find("*/", pos + 2);
        // A block comment left open takes the rest of the line, so no code can follow the ";".
        if (close == std::string_view::npos) return true;
        pos = close + 2;
    }
}

// One past the ")" that matches the "(" at open, strings skipped; npos when
// the line holds none.
std::size_t matchingParen(std::string_view line, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < line.size(); ++i) {
        const char c = line[i];
        // A parenthesis inside a string must not count: in (f(")")) the quoted one is jumped over
        // and the depth goes 1, 2, 1, 0. A string with no end on the line leaves no match.
        if (c == '"' || c == '\'') {
            std::size_t close = line.find(c, i + 1);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The bytes before the first CR or LF of the n at p, sixteen at a time
// where the processor compares sixteen bytes at once, else eight.
std::size_t lineLength(const char* p, std::size_t n)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr16 = _mm_set1_epi8('\r');
    const __m128i lf16 = _mm_set1_epi8('\n');
    // Only whole blocks of sixteen are loaded, so nothing past p + n is read. Bit k of the mask
    // stands for byte k, so the lowest set bit is the first CR or LF.
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr16), _mm_cmpeq_epi8(bytes, lf16));
        if (const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(found)); bits != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(bits));
        }
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        // memcpy lets the eight bytes be read from an unaligned address without breaking the
        // aliasing rules.
        std::memcpy(&word, p + i, 8);
        // The XOR turns a matching byte into 0. Taking 1 from a zero byte sets its high bit, which
        // the mask then picks out.
        const std::uint64_t cr = word ^ (kOnes * '\r');
        const std::uint64_t lf = word ^ (kOnes * '\n');
        // A high bit for each byte that is CR or LF, and maybe for bytes
        // after one (a borrow), never before: the lowest is exact.
        const std::uint64_t found = (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHighs;
        if (found != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                // The mark is the high bit of its byte: a hit in byte 2 sets bit 23, and 23 / 8
                // gives 2.
                return i + static_cast<std::size_t>(std::countr_zero(found)) / 8;
            }
            // With the other byte order the lowest bit is not the first byte, so the byte loop
            // below searches this word again from i.
            break;
        }
    }
    while (i < n && p[i] != '\r' && p[i] != '\n') ++i;
    return i;
}

}  // namespace

// Folds both sides, so unlike the local is() neither argument has to be in lower case.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Returns where the line's text ends and where the next line starts. Needs pos <= dataEnd. The two
// are equal only when the data stops without a line end, which lexLines uses to leave out the
// LineEnd token.
LineSpan lineAt(std::string_view input, std::size_t pos, std::size_t dataEnd)
{
    std::size_t end = pos + lineLength(input.data() + pos, dataEnd - pos);
    std::size_t next = end;
    // A CR takes all the LFs after it into one line end, while an LF stands alone: "a\r\n\nb" is
    // two lines, "a\n\nb" is three with an empty one between.
    if (next < dataEnd && input[next++] == '\r') {
        while (next < dataEnd && input[next] == '\n') ++next;
    }
    return {end, next};
}

// Puts the region that the finished statement opens into force and clears what belonged to that
// statement. Called at a separating ";" and at the end of a line that is not continued. After a
// ";" the rest of the line is still read as code, since lexLine looks at the region only when the
// next line begins.
void Lexer::endStatement()
{
    // 1 is TEXT alone and 2 is TEXT followed by TO or INTO; both open a text block. With 3, as for
    // "text = 5", nothing opens.
    if (state_.text == 1 || state_.text == 2) state_.region = LexState::Region::TextBlock;
    if (state_.opens != LexState::Region::Code) state_.region = state_.opens;
    state_.text = 0;
    state_.opens = LexState::Region::Code;
    state_.directive = false;
    state_.rule = false;
}

// Reads one line, given without its line end, and appends its tokens; base is added to their
// offsets. A line that closes a text, dump or stream region is itself read as code, so its words
// come out as ordinary tokens.
void Lexer::lexLine(std::string_view line, std::size_t base, std::vector<Token>& out)
{
    using Region = LexState::Region;
    // Copied before it is cleared, so a byte-order mark is skipped only on the first line this
    // lexer reads; it gets no token.
    const bool fileStart = fileStart_;
    fileStart_ = false;
    switch (state_.region) {
    case Region::Code:
        // A byte-order mark is white space before the file's first line.
        lexCode(line, fileStart && line.substr(0, 3) == kByteOrderMark ? 3 : 0, base, out, true);
        return;
    case Region::BlockComment: {
        const std::size_t close = line.find("*/");
        const std::size_t end = close == std::string_view::npos ? line.size() : close + 2;
        // An empty line inside the comment gives no token, as a token here would have no length.
        if (end > 0) {
            std::uint8_t flags = flag::kLineStart | flag::kContinued;
            if (close == std::string_view::npos) flags |= flag::kOpen;
            out.push_back(makeToken(base, end, TokenKind::BlockComment, flags));
        }
        if (close == std::string_view::npos) return;
        state_.region = Region::Code;
        lexCode(line, end, base, out, false);
        return;
    }
    case Region::TextBlock:
        if (closesText(line)) {
            state_.region = Region::Code;
            lexCode(line, 0, base, out, true);
            return;
        }
        break;
    case Region::Dump:
    case Region::Stream:
        // Each region has its own closing word; the other one's is kept as verbatim text.
        if (isPragmaLine(line, state_.region == Region::Dump ? "enddump" : "__endtext")) {
            state_.region = Region::Code;
            lexCode(line, 0, base, out, true);
            return;
        }
        break;
    }
    if (!line.empty()) {
        std::uint8_t flags = flag::kLineStart;
        if (state_.region == Region::Dump) flags |= flag::kForeign;
        out.push_back(makeToken(base, line.size(), TokenKind::Verbatim, flags));
    }
}

void Lexer::lexCode(std::string_view line, std::size_t pos, std::size_t base, std::vector<Token>& out,
                    bool lineStart)
{
    const bool modern = options_.modernComments;
    // A continued line goes on with the statement of the line before, so its first token must not
    // be marked as a start, and a leading "*" there is an operator, not a comment.
    bool statementStart = !state_.continued;
    state_.continued = false;
    // The last code token of the statement, for the "[" rule.
    TokenKind prevKind = TokenKind::Separator;
    // These describe this line only. On a continued line prevKind begins as Separator, so a "[" at
    // its front is tried as a string, not a subscript.
    char prevLast = '\0';
    bool prevTouches = false;  // no white space between it and here

    auto push = [&](std::size_t at, std::size_t length, TokenKind kind, std::uint8_t flags = 0) {
        if (lineStart) flags |= flag::kLineStart;
        lineStart = false;
        const bool code = kind != TokenKind::Comment && kind != TokenKind::BlockComment;
        // A continuation is not counted as a word: with "TEXT ;" on one line and "TO x" on the
        // next, text stays 1 over the line end and TO makes it 2.
        if (code && kind != TokenKind::Separator && kind != TokenKind::Continuation) {
            // The TEXT statement: its first two code tokens.
            std::string_view word = line.substr(at, length);
            if (statementStart) {
                state_.text = kind == TokenKind::Word && is(word, "text") ? 1 : 3;
            } else if (state_.text == 1) {
                state_.text = kind == TokenKind::Word && (is(word, "to") || is(word, "into")) ? 2 : 3;
            }
        }
        if (code) {
            if (statementStart) flags |= flag::kStatementStart;
            if (state_.directive && kind != TokenKind::Directive) flags |= flag::kInDirective;
            if (state_.rule && kind != TokenKind::Directive) flags |= flag::kInRule;
            statementStart = false;
            prevKind = kind;
            prevLast = line[at + length - 1];
        }
        out.push_back(makeToken(base + at, length, kind, flags));
    };

    while (pos < line.size()) {
        const std::size_t gapStart = pos;
        // Before the line's first token a form feed is white space too.
        pos = lineStart ? skipLeading(line, pos) : skipBlanks(line, pos);
        if (pos >= line.size()) break;
        prevTouches = pos == gapStart;
        const char c = line[pos];
        const char next = pos + 1 < line.size() ? line[pos + 1] : '\0';
        const bool first = statementStart;
        if (first && !state_.directive) {
            std::size_t e = wordEnd(line, pos);
            // These forms are comments only at the start of a statement; later in one, "*" is an
            // operator and NOTE a word.
            if (c == '*' || (c == '&' && next == '&') || (isLetter(c) && is(line.substr(pos, e - pos), "note"))) {
                push(pos, trimmedEnd(line, pos) - pos, TokenKind::Comment);
                break;
            }
            if (c == '#') {
                std::size_t w = skipBlanks(line, pos + 1);
                std::size_t we = wordEnd(line, w);
                // A "#" with no word after it falls through to the operators below.
                if (we > w && isWordStart(line[w])) {
                    std::string_view word = line.substr(w, we - w);
                    push(pos, we - pos, TokenKind::Directive);
                    state_.directive = true;
                    state_.rule = isRuleDirective(word);
                    if (is(word, "pragma")) state_.opens = pragmaOpens(line.substr(we));
                    pos = we;
                    continue;
                }
            }
        }
        // An e directly before a double quote is left for the escaped string below; taken as a
        // word it would lose its backslash rule.
        if (isWordStart(c) && !((c == 'e' || c == 'E') && next == '"')) {
            std::size_t e = wordEnd(line, pos);
            push(pos, e - pos, TokenKind::Word);
            pos = e;
            continue;
        }
        if (c == '&' && next == '&') {
            push(pos, trimmedEnd(line, pos) - pos, TokenKind::Comment);
            break;
        }
        if (modern && c == '/' && next == '/') {
            push(pos, trimmedEnd(line, pos) - pos, TokenKind::Comment);
            break;
        }
        if (modern && c == '/' && next == '*') {
            std::size_t close = line.find("*/", pos + 2);
            if (close == std::string_view::npos) {
                push(pos, trimmedEnd(line, pos) - pos, TokenKind::BlockComment, flag::kOpen);
                state_.region = LexState::Region::BlockComment;
                break;
            }
            push(pos, close + 2 - pos, TokenKind::BlockComment);
            pos = close + 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::size_t close = line.find(c, pos + 1);
            // Strings don't cross lines: one without its closing quote runs to the line's last
            // non-blank byte and is marked open.
            if (close == std::string_view::npos) {
                push(pos, trimmedEnd(line, pos) - pos, TokenKind::String, flag::kOpen);
                break;
            }
            push(pos, close + 1 - pos, TokenKind::String);
            pos = close + 1;
            continue;
        }
        if ((c == 'e' || c == 'E') && next == '"') {
            std::size_t i = pos + 2;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            // A backslash skips two bytes, so one at the end of the line can carry i past the
            // size; hence >= and not ==.
            if (i >= line.size()) {
                push(pos, trimmedEnd(line, pos) - pos, TokenKind::String, flag::kOpen);
                break;
            }
            push(pos, i + 1 - pos, TokenKind::String);
            pos = i + 1;
            continue;
        }
        if (c == '[' && !state_.rule) {
            // After a word the "[" must touch it: "a[1]" is a subscript, but in "return [x]" the
            // brackets hold a string. After a string, a macro or a closing bracket, blanks between
            // make no difference.
            const bool subscript = !first && ((prevKind == TokenKind::Word && prevTouches) ||
                                              prevKind == TokenKind::String || prevKind == TokenKind::Macro ||
                                              (prevKind == TokenKind::Operator &&
                                               (prevLast == ')' || prevLast == ']' || prevLast == '}')));
            // A subscript, or a "[" with no "]" on the line, goes on to become an operator of one
            // byte.
            std::size_t close = subscript ? std::string_view::npos : line.find(']', pos + 1);
            if (close != std::string_view::npos) {
                push(pos, close + 1 - pos, TokenKind::String);
                pos = close + 1;
                continue;
            }
        }
        if (c == ';') {
            // The three roles of ";": with only comments after it, it continues the statement;
            // inside a directive it is part of the text; elsewhere it ends the statement.
            if (onlyCommentsAfter(line, pos + 1, modern)) {
                push(pos, 1, TokenKind::Continuation);
                state_.continued = true;
            } else if (state_.directive) {
                push(pos, 1, TokenKind::Operator);
            } else {
                push(pos, 1, TokenKind::Separator);
                // Called after the push, so that the separator still belongs to the statement it
                // ends.
                endStatement();
                statementStart = true;
                prevKind = TokenKind::Separator;
            }
            ++pos;
            continue;
        }
        if (isDigit(c) || (c == '.' && isDigit(next))) {
            std::size_t e = pos + 1;
            while (e < line.size() &&
                   (isWordChar(line[e]) || (line[e] == '.' && e + 1 < line.size() && isDigit(line[e + 1])))) {
                ++e;
            }
            push(pos, e - pos, TokenKind::Number);
            pos = e;
            continue;
        }
        if (c == '.' && isLetter(next)) {
            std::size_t e = pos + 1;
            while (e < line.size() && isLetter(line[e])) ++e;
            // Without the second point the token is not made, and the "." becomes an operator with
            // the word read next.
            if (e < line.size() && line[e] == '.') {
                push(pos, e + 1 - pos, TokenKind::Dotted);
                pos = e + 1;
                continue;
            }
        }
        if (c == '&') {
            std::size_t e = pos + 1;
            if (next == '(') {
                e = matchingParen(line, pos + 1);
                // With no matching parenthesis only the "&" is taken, and the "(" is read on its
                // own.
                if (e == std::string_view::npos) e = pos + 1;
            } else if (isWordStart(next)) {
                e = wordEnd(line, pos + 1);
                // One point ends the macro name and what follows directly is taken along: "&a.b"
                // is one token, while "&a..b" gives "&a." and then ".b".
                if (e < line.size() && line[e] == '.') e = wordEnd(line, e + 1);
            }
            push(pos, e - pos, e == pos + 1 ? TokenKind::Operator : TokenKind::Macro);
            pos = e;
            continue;
        }
        if (isPunct(c)) {
            std::size_t n = operatorLength(line, pos);
            push(pos, n, TokenKind::Operator);
            pos += n;
            continue;
        }
        std::size_t e = pos + 1;
        // A run of bytes from 0x80 up stays in one token, so a UTF-8 character is not split; other
        // bytes that get here are taken singly.
        while (e < line.size() && static_cast<unsigned char>(line[e]) >= 0x80 &&
               static_cast<unsigned char>(c) >= 0x80) {
            ++e;
        }
        push(pos, e - pos, TokenKind::Other);
        pos = e;
    }
    // A statement ends with the line, unless the line continues it; so a
    // line without code ends a statement that an earlier line continued.
    if (!state_.continued) endStatement();
}

namespace {

enum class LineRole { Other, Code, Comment };

// Whether the tokens of a line start a statement that is not a
// preprocessor line with their first code (Code), or are a whole-line
// comment (Comment).
LineRole roleOf(const Token* first, const Token* last)
{
    if (first == last || first->kind == TokenKind::Verbatim ||
        (first->kind == TokenKind::BlockComment && first->has(flag::kContinued))) {
        // Such lines neither start nor settle anything for the caller, which leaves its waiting
        // flag as it was.
        return LineRole::Other;
    }
    bool comment = false;
    for (const Token* t = first; t != last; ++t) {
        if (t->isCode()) {
            // The first code token decides, even after a block comment. A line that continues a
            // statement lacks the start flag and is Other, like a directive.
            return t->has(flag::kStatementStart) && t->kind != TokenKind::Directive ? LineRole::Code : LineRole::Other;
        }
        comment = comment || t->kind == TokenKind::Comment || t->kind == TokenKind::BlockComment;
    }
    return comment ? LineRole::Comment : LineRole::Other;
}

// Whether the tokens from first on (one line, offsets less base) have
// between any two of them no more than one blank, and no tab.
bool plainLine(std::string_view input, std::size_t base, const std::vector<Token>& tokens, std::size_t first)
{
    // Starts at the second token, since leading white space is no gap between two tokens.
    for (std::size_t k = first + 1; k < tokens.size() && tokens[k].kind != TokenKind::LineEnd; ++k) {
        const std::size_t from = tokens[k - 1].end();
        const std::size_t gap = tokens[k].offset - from;
        // Token offsets count from base, so it is added back to reach the byte in input.
        if (gap >= 2 || (gap == 1 && input[base + from] == '\t')) return false;
    }
    return true;
}

}  // namespace

// Reads whole lines from pos until a permitted stop or dataEnd, and returns where the next line
// starts. With states given, it adds the state before each line and then the one after the last:
// three lines add four entries.
std::size_t lexLines(std::string_view input, std::size_t pos, std::size_t dataEnd, const LinesStop& stop,
                     std::size_t base, Lexer& lexer, std::vector<Token>& out, std::vector<LexState>* states)
{
    bool waiting = false;  // a whole-line comment waits for a line of code
    for (std::size_t lines = 1; pos < dataEnd; ++lines) {
        const LineSpan span = lineAt(input, pos, dataEnd);
        if (states != nullptr) states->push_back(lexer.state());
        const std::size_t first = out.size();
        lexer.lexLine(input.substr(pos, span.end - pos), pos - base, out);
        if (span.next > span.end) {
            out.push_back(makeToken(span.end - base, span.next - span.end, TokenKind::LineEnd, 0));
        }
        pos = span.next;
        const LineRole role = roleOf(out.data() + first, out.data() + out.size());
        // Blank lines and directives are Other, so a comment goes on waiting across them until a
        // line starts a statement.
        if (role != LineRole::Other) waiting = role == LineRole::Comment;
        if (pos >= stop.stopAt && lines >= stop.minLines && pos < dataEnd) {
            const LexState& now = lexer.state();
            // A stop is allowed only where the next line begins a new statement outside a region.
            // If no later line meets the conditions, reading simply runs on to the end of the
            // data.
            const bool ends = now.region == LexState::Region::Code && !now.continued;
            if (ends && !(stop.settled && waiting) && (!stop.plain || plainLine(input, base, out, first))) break;
        }
    }
    if (states != nullptr) states->push_back(lexer.state());
    return std::min(pos, dataEnd);
}

void lexFile(std::string_view input, const LexOptions& options, std::vector<Token>& out,
             std::vector<LexState>* states)
{
    out.clear();
    if (states != nullptr) {
        states->clear();
        // Room for lines of 16 bytes on average, so it seldom moves.
        states->reserve(input.size() / 16 + 2);
    }
    Lexer lexer(options);
    // find gives npos, the largest size_t, when there is no Ctrl-Z, so min then yields the full
    // size.
    const std::size_t dataEnd = std::min(input.find(kCtrlZ), input.size());
    (void)lexLines(input, 0, dataEnd, LinesStop{dataEnd, false}, 0, lexer, out, states);
    if (dataEnd < input.size()) {
        // All bytes from the Ctrl-Z on go into one token, unread, so text after it can't open or
        // close anything.
        out.push_back(makeToken(dataEnd, input.size() - dataEnd, TokenKind::Tail, 0));
    }
}

}  // namespace kelvra::syntax
