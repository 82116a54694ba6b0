// equivalence.cpp - the token by token comparison.
#include "syntax/equivalence.h"

#include <cstdint>
#include <cstring>

namespace kelvra::syntax {

namespace {

// Whether the white space before t may change: it opens or closes a line.
bool freeGap(const Token& t)
{
    return t.has(flag::kLineStart) || t.kind == TokenKind::LineEnd || t.kind == TokenKind::Tail;
}

// text[begin, end) without the blanks and tabs at its two ends, the white
// space the lexer skips.
std::string_view trimmed(std::string_view text, std::size_t begin, std::size_t end)
{
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return {text.data() + begin, end - begin};
}

// Whether two gaps of white space hold the same bytes but for blanks and
// tabs: a form feed or a byte-order mark stays.
bool sameButBlanks(const char* a, std::size_t an, const char* b, std::size_t bn)
{
    if (an == bn && (an < 2 ? an == 0 || *a == *b : std::memcmp(a, b, an) == 0)) return true;
    std::size_t i = 0;
    std::size_t k = 0;
    for (;;) {
        while (i < an && (a[i] == ' ' || a[i] == '\t')) ++i;
        while (k < bn && (b[k] == ' ' || b[k] == '\t')) ++k;
        if (i == an || k == bn) return i == an && k == bn;
        if (a[i++] != b[k++]) return false;
    }
}

}  // namespace

std::size_t EquivalenceCheck::firstDifference(std::string_view expected, const std::vector<Token>& expectedTokens,
                                              const std::vector<LexState>& expectedStates, std::string_view actual,
                                              const LexOptions& options, const GapMask* freeGaps)
{
    start(options);
    return window(expected, expectedTokens, expectedStates, actual, freeGaps);
}

void EquivalenceCheck::start(const LexOptions& options)
{
    lexer_ = Lexer(options);
    line_ = 1;
}

std::size_t EquivalenceCheck::window(std::string_view expected, const std::vector<Token>& expectedTokens,
                                     const std::vector<LexState>& expectedStates, std::string_view actual,
                                     const GapMask* freeGaps)
{
    Lexer& lexer = lexer_;
    const std::size_t firstLine = line_;
    std::size_t line = line_;
    std::size_t next = 0;  // the expected token to compare next
    std::size_t expectedEnd = 0;
    std::size_t actualEnd = 0;
    const std::size_t n = expectedTokens.size();
    const char* x = expected.data();
    const char* y = actual.data();
    auto compare = [&](const Token& a) {
        if (next >= n) return false;
        const Token& e = expectedTokens[next];
        if (e.kind != a.kind || e.flags != a.flags) return false;
        if (e.has(flag::kContinued)) {
            // A later line of a block comment moves with its first line: the
            // blanks and tabs at its two ends say nothing.
            if (trimmed(expected, e.offset, e.end()) != trimmed(actual, a.offset, a.end())) return false;
        } else if (e.length != a.length || std::memcmp(x + e.offset, y + a.offset, e.length) != 0) {
            return false;
        }
        if (!freeGap(e) && (freeGaps == nullptr || !freeGaps->free(next))) {
            const std::size_t gap = e.offset - expectedEnd;
            if (gap != a.offset - actualEnd || std::memcmp(x + expectedEnd, y + actualEnd, gap) != 0) return false;
        } else if (!sameButBlanks(x + expectedEnd, e.offset - expectedEnd, y + actualEnd, a.offset - actualEnd)) {
            return false;
        }
        expectedEnd = e.end();
        actualEnd = a.end();
        ++next;
        if (e.kind == TokenKind::LineEnd) ++line;
        return true;
    };
    // Where the line of actual that starts at pos ends, when it gives the
    // same tokens as the expected line that starts at expectedEnd without
    // being lexed (npos when it may not): it starts in code, the lexer
    // stands where it stood before the expected line, both lines end in a
    // line end and hold the same bytes but for blanks and tabs at their
    // ends. Then next moves to the expected line end and the lexer to the
    // state after the line. The expected bytes hold no line end and no
    // Ctrl-Z, so neither do the actual bytes equal to them.
    const std::size_t dataEnd = std::min(actual.find('\x1a'), actual.size());
    auto unread = [&](std::size_t pos) -> std::size_t {
        const std::size_t local = line - firstLine;  // the line's index in the window
        if (local + 1 >= expectedStates.size()) return std::string_view::npos;
        const LexState& before = expectedStates[local];
        if (before.region != LexState::Region::Code || !(lexer.state() == before)) return std::string_view::npos;
        std::size_t k = next;
        while (k < n && expectedTokens[k].kind != TokenKind::LineEnd && expectedTokens[k].kind != TokenKind::Tail) {
            ++k;
        }
        if (k >= n || expectedTokens[k].kind != TokenKind::LineEnd) return std::string_view::npos;
        const std::string_view same = trimmed(expected, expectedEnd, expectedTokens[k].offset);
        while (pos < dataEnd && (y[pos] == ' ' || y[pos] == '\t')) ++pos;
        if (dataEnd - pos < same.size() || std::memcmp(y + pos, same.data(), same.size()) != 0) {
            return std::string_view::npos;
        }
        pos += same.size();
        const std::size_t sameEnd = pos;
        while (pos < dataEnd && (y[pos] == ' ' || y[pos] == '\t')) ++pos;
        if (pos >= dataEnd || (y[pos] != '\r' && y[pos] != '\n')) return std::string_view::npos;
        next = k;
        // The line end's gap is then the blanks after the same bytes.
        expectedEnd = static_cast<std::size_t>(same.data() - x) + same.size();
        actualEnd = sameEnd;
        lexer.restore(expectedStates[local + 1]);
        return pos;
    };
    // Where the line of actual that starts at pos ends, when it gives the
    // tokens of the expected line that starts at expectedEnd, with other
    // white space between them, without being lexed (npos when that is
    // not sure); those tokens, at their offsets in actual, into
    // lineTokens_. The lexer reads the code of a line from the left, and
    // white space between two tokens, which is blanks and tabs, counts for
    // its reading only in two ways: by being there at all (a "[" right
    // after a word opens a subscript, after a blank a string) and by
    // keeping apart what would read as one (a word and a word, "-" and
    // "-", "e" and a string). How many blanks and tabs it holds counts for
    // nothing, and a token read up to a byte that does not go on with it
    // ends there before a blank too. So where each gap of the line keeps
    // its blanks (or tabs), or gains some before a token that is no "[",
    // and every token holds the same bytes, the line gives the same tokens
    // and leaves the lexer in the same state; a gap emptied, a "[" moved
    // off a word, any other byte, and the line is lexed. The tokens are
    // then compared like any, their gaps with them.
    auto respaced = [&](std::size_t pos) -> std::size_t {
        const std::size_t local = line - firstLine;
        if (local + 1 >= expectedStates.size()) return std::string_view::npos;
        const LexState& before = expectedStates[local];
        if (before.region != LexState::Region::Code || !(lexer.state() == before)) return std::string_view::npos;
        lineTokens_.clear();
        std::size_t from = expectedEnd;  // where the expected gap before the token starts
        for (std::size_t k = next; k < n; ++k) {
            const Token& e = expectedTokens[k];
            if (e.kind == TokenKind::Tail) return std::string_view::npos;
            const std::size_t gapStart = pos;
            while (pos < dataEnd && (y[pos] == ' ' || y[pos] == '\t')) ++pos;
            if (e.kind == TokenKind::LineEnd) {
                if (pos >= dataEnd || (y[pos] != '\r' && y[pos] != '\n')) return std::string_view::npos;
                return gapStart;
            }
            if (!e.has(flag::kLineStart)) {
                const bool wasEmpty = e.offset == from;
                const bool isEmpty = pos == gapStart;
                if (isEmpty && !wasEmpty) return std::string_view::npos;
                if (wasEmpty && !isEmpty && x[e.offset] == '[') return std::string_view::npos;
            }
            if (dataEnd - pos < e.length || std::memcmp(y + pos, x + e.offset, e.length) != 0) {
                return std::string_view::npos;
            }
            lineTokens_.push_back(makeToken(pos, e.length, e.kind, e.flags));
            pos += e.length;
            from = e.end();
        }
        return std::string_view::npos;
    };
    std::size_t pos = 0;
    while (pos < dataEnd) {
        if (const std::size_t end = unread(pos); end != std::string_view::npos) {
            const LineSpan span = lineAt(actual, end, dataEnd);
            if (!compare(makeToken(span.end, span.next - span.end, TokenKind::LineEnd, 0))) return line;
            pos = span.next;
            continue;
        }
        if (const std::size_t end = respaced(pos); end != std::string_view::npos) {
            const std::size_t local = line - firstLine;
            for (const Token& a : lineTokens_) {
                if (!compare(a)) return line;
            }
            const LineSpan span = lineAt(actual, end, dataEnd);
            if (!compare(makeToken(span.end, span.next - span.end, TokenKind::LineEnd, 0))) return line;
            lexer.restore(expectedStates[local + 1]);
            pos = span.next;
            continue;
        }
        const LineSpan span = lineAt(actual, pos, dataEnd);
        lineTokens_.clear();
        lexer.lexLine(actual.substr(pos, span.end - pos), pos, lineTokens_);
        if (span.next > span.end) {
            lineTokens_.push_back(makeToken(span.end, span.next - span.end, TokenKind::LineEnd, 0));
        }
        for (const Token& a : lineTokens_) {
            if (!compare(a)) return line;
        }
        pos = span.next;
    }
    if (dataEnd < actual.size() &&
        !compare(makeToken(dataEnd, actual.size() - dataEnd, TokenKind::Tail))) {
        return line;
    }
    line_ = line;
    return next == n ? 0 : line;
}

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\f';
}

// The line without the white space at its start (blanks, tabs, form feeds,
// and on the file's first line a byte-order mark before them) and the
// blanks and tabs at its end.
std::string_view stripped(std::string_view line, bool first)
{
    if (first && line.substr(0, 3) == kByteOrderMark) line.remove_prefix(3);
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    return line;
}

// Whether a ";" may continue the line on the next one: some ";" has only
// blanks or the start of a comment after it. (Taken more often than the
// lexer takes it, which only makes fewer lines kept.)
bool mayContinue(std::string_view code)
{
    for (std::size_t i = code.find(';'); i != std::string_view::npos; i = code.find(';', i + 1)) {
        std::size_t k = i + 1;
        while (k < code.size() && isSpace(code[k])) ++k;
        const std::string_view rest = code.substr(k, 2);
        if (rest.empty() || rest == "&&" || rest == "//" || rest == "/*") return true;
    }
    return false;
}

// Whether a ";" surely continues the line: it ends the line, and no
// comment or string may have begun before it. (Taken less often than the
// lexer takes it, which only makes fewer lines kept.)
bool surelyContinues(std::string_view code)
{
    return !code.empty() && code.back() == ';' && code.find("//") == std::string_view::npos &&
           code.find("&&") == std::string_view::npos && code.find("/*") == std::string_view::npos &&
           code.find_first_of("\"'") == std::string_view::npos;
}

// "#", blanks and a word: a preprocessor line.
bool isDirective(std::string_view code)
{
    if (code.empty() || code.front() != '#') return false;
    // Blanks and tabs between, as the lexer reads them: after a form feed
    // the '#' is an operator.
    std::size_t i = 1;
    while (i < code.size() && (code[i] == ' ' || code[i] == '\t')) ++i;
    const char c = i < code.size() ? code[i] : '\0';
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

enum class Kept : std::uint8_t { None, Text, Dump, Stream };

bool isWordByte(char c)
{
    c = lowerAscii(c);
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The word (letters, digits, "_") at pos, lowered into word (its first 15
// bytes); pos moves past it and the blanks after it.
std::string_view wordAt(std::string_view code, std::size_t& pos, char (&word)[16])
{
    std::size_t n = 0;
    while (pos < code.size() && isWordByte(code[pos])) {
        if (n < 15) word[n++] = lowerAscii(code[pos]);
        ++pos;
    }
    const std::string_view w(word, n);
    while (pos < code.size() && (code[pos] == ' ' || code[pos] == '\t')) ++pos;
    return w;
}

// The word after "#pragma" on a preprocessor line, lowered into word;
// empty when the line is none.
std::string_view pragmaWord(std::string_view code, char (&word)[16])
{
    if (code.empty() || code.front() != '#') return {};
    std::size_t pos = 1;
    while (pos < code.size() && (code[pos] == ' ' || code[pos] == '\t')) ++pos;
    if (wordAt(code, pos, word) != "pragma") return {};
    return wordAt(code, pos, word);
}

// The region a statement's line opens, by the words the lexer takes: TEXT
// alone or followed by TO or INTO; "#pragma BEGINDUMP", "#pragma __text",
// "__stream", "__cstream".
Kept opens(std::string_view code)
{
    char word[16];
    std::size_t pos = 0;
    if (wordAt(code, pos, word) == "text") {
        if (pos == code.size()) return Kept::Text;
        const std::string_view next = wordAt(code, pos, word);
        if (next != "to" && next != "into") return Kept::None;
        // A ";" with a statement after it ends this one before the line
        // does: the statement after it is no TEXT, and no text block opens.
        for (std::size_t k = code.find(';', pos); k != std::string_view::npos; k = code.find(';', k + 1)) {
            if (code.find_first_not_of(" \t", k + 1) != std::string_view::npos) return Kept::None;
        }
        return Kept::Text;
    }
    const std::string_view p = pragmaWord(code, word);
    if (p == "begindump") return Kept::Dump;
    if (p == "__text" || p == "__stream" || p == "__cstream") return Kept::Stream;
    return Kept::None;
}

// Whether the line closes the region: ENDTEXT as its first field, "#pragma
// ENDDUMP", "#pragma __endtext".
bool closes(std::string_view code, Kept region)
{
    if (region == Kept::Text) {
        std::size_t e = 0;
        while (e < code.size() && code[e] != ' ' && code[e] != '\t') ++e;
        if (e != 7) return false;
        for (std::size_t i = 0; i < 7; ++i) {
            if (lowerAscii(code[i]) != "endtext"[i]) return false;
        }
        return true;
    }
    char word[16];
    return pragmaWord(code, word) == (region == Kept::Dump ? "enddump" : "__endtext");
}

// A directive line, as kept: the same bytes but for the letter case of
// "#" and its word, and the white space at the line's two ends.
bool sameDirective(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    std::size_t word = 0;
    if (!a.empty() && a.front() == '#') {
        word = 1;
        while (word < a.size() && (a[word] == ' ' || a[word] == '\t')) ++word;
        // The directive word: letters, digits and "_".
        while (word < a.size()) {
            const char c = lowerAscii(a[word]);
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) break;
            ++word;
        }
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (k < word ? lowerAscii(a[k]) != lowerAscii(b[k]) : a[k] != b[k]) return false;
    }
    return true;
}

}  // namespace

std::size_t firstChangedKeptLine(std::string_view input, std::string_view output,
                                 const std::vector<LexState>& states, bool fileStart)
{
    const std::size_t inEnd = std::min(input.find('\x1a'), input.size());
    const std::size_t outEnd = std::min(output.find('\x1a'), output.size());
    std::size_t p = 0;
    std::size_t q = 0;
    Kept region = Kept::None;
    bool directive = false;  // the line before was a directive line ended by ";"
    for (std::size_t line = 1; p < inEnd; ++line) {
        const LineSpan a = lineAt(input, p, inEnd);
        if (q >= outEnd) return line;
        const LineSpan b = lineAt(output, q, outEnd);
        const std::string_view mine(input.data() + p, a.end - p);
        const std::string_view theirs(output.data() + q, b.end - q);
        p = a.next;
        q = b.next;
        // Where the lexer stood at a statement's start in code; elsewhere
        // (a comment, a continued statement, a region the lexer read) this
        // reading opens nothing.
        const bool start = line <= states.size() && states[line - 1].region == LexState::Region::Code &&
                           !states[line - 1].continued && !states[line - 1].directive;
        if (region == Kept::None && !directive) {
            if (!start) continue;
            // Only a line that starts with "#" or a T (TEXT) opens anything.
            std::size_t i = fileStart && line == 1 && mine.substr(0, 3) == kByteOrderMark ? 3 : 0;
            while (i < mine.size() && isSpace(mine[i])) ++i;
            if (i == mine.size() || (mine[i] != '#' && lowerAscii(mine[i]) != 't')) continue;
        }
        const std::string_view code = stripped(mine, fileStart && line == 1);
        if (region != Kept::None) {
            if (!closes(code, region)) {
                if (mine != theirs) return line;
                continue;
            }
            region = Kept::None;
        }
        if (directive) {
            if (!sameDirective(code, stripped(theirs, fileStart && line == 1))) return line;
            directive = surelyContinues(code);
            continue;
        }
        if (!start) continue;
        if (isDirective(code)) {
            if (!sameDirective(code, stripped(theirs, fileStart && line == 1))) return line;
            directive = surelyContinues(code);
        }
        if (!mayContinue(code)) region = opens(code);
    }
    return 0;
}

}  // namespace kelvra::syntax
