// equivalence.cpp - the token by token comparison.
#include "syntax/equivalence.h"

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
    return text.substr(begin, end - begin);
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
        if (next > 0 && !freeGap(e) && (freeGaps == nullptr || !freeGaps->free(next))) {
            const std::size_t gap = e.offset - expectedEnd;
            if (gap != a.offset - actualEnd || std::memcmp(x + expectedEnd, y + actualEnd, gap) != 0) return false;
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
        while (pos < dataEnd && (y[pos] == ' ' || y[pos] == '\t')) ++pos;
        if (pos >= dataEnd || (y[pos] != '\r' && y[pos] != '\n')) return std::string_view::npos;
        next = k;
        lexer.restore(expectedStates[local + 1]);
        return pos;
    };
    std::size_t pos = 0;
    while (pos < dataEnd) {
        if (const std::size_t end = unread(pos); end != std::string_view::npos) {
            const LineSpan span = lineAt(actual, end, dataEnd);
            if (!compare(makeToken(span.end, span.next - span.end, TokenKind::LineEnd, 0))) return line;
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

}  // namespace kelvra::syntax
