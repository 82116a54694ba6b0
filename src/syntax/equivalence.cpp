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

}  // namespace

std::size_t EquivalenceCheck::firstDifference(std::string_view expected, const std::vector<Token>& expectedTokens,
                                              std::string_view actual, const LexOptions& options)
{
    Lexer lexer(options);
    std::size_t line = 1;
    std::size_t next = 0;  // the expected token to compare next
    std::size_t expectedEnd = 0;
    std::size_t actualEnd = 0;
    const std::size_t n = expectedTokens.size();
    const char* x = expected.data();
    const char* y = actual.data();
    auto compare = [&](const Token& a) {
        if (next >= n) return false;
        const Token& e = expectedTokens[next];
        if (e.kind != a.kind || e.flags != a.flags || e.length != a.length ||
            std::memcmp(x + e.offset, y + a.offset, e.length) != 0) {
            return false;
        }
        if (next > 0 && !freeGap(e)) {
            const std::size_t gap = e.offset - expectedEnd;
            if (gap != a.offset - actualEnd || std::memcmp(x + expectedEnd, y + actualEnd, gap) != 0) return false;
        }
        expectedEnd = e.end();
        actualEnd = a.end();
        ++next;
        if (e.kind == TokenKind::LineEnd) ++line;
        return true;
    };
    const std::size_t dataEnd = std::min(actual.find('\x1a'), actual.size());
    std::size_t pos = 0;
    while (pos < dataEnd) {
        const LineSpan span = lineAt(actual, pos, dataEnd);
        line_.clear();
        lexer.lexLine(actual.substr(pos, span.end - pos), pos, line_);
        if (span.next > span.end) {
            line_.push_back(makeToken(span.end, span.next - span.end, TokenKind::LineEnd, 0));
        }
        for (const Token& a : line_) {
            if (!compare(a)) return line;
        }
        pos = span.next;
    }
    if (dataEnd < actual.size() &&
        !compare(makeToken(dataEnd, actual.size() - dataEnd, TokenKind::Tail))) {
        return line;
    }
    return next == n ? 0 : line;
}

}  // namespace kelvra::syntax
