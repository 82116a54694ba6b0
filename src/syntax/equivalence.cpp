// equivalence.cpp - the token by token comparison.
#include "syntax/equivalence.h"

namespace kelvra::syntax {

namespace {

// The white space before token i: from the end of the token before it.
std::string_view gapBefore(std::string_view text, const std::vector<Token>& tokens, std::size_t i)
{
    const std::size_t from = i == 0 ? 0 : tokens[i - 1].end();
    const std::size_t to = i < tokens.size() ? tokens[i].offset : text.size();
    return text.substr(from, to - from);
}

// Whether the white space before token i (or the end, at tokens.size())
// opens or closes its line, where formatting may change it.
bool freeGap(const std::vector<Token>& tokens, std::size_t i)
{
    if (i == 0 || i >= tokens.size()) return true;
    const Token& t = tokens[i];
    return t.has(flag::kLineStart) || t.kind == TokenKind::LineEnd || t.kind == TokenKind::Tail;
}

}  // namespace

std::size_t firstDifference(std::string_view expected, const std::vector<Token>& expectedTokens,
                            std::string_view actual, const std::vector<Token>& actualTokens)
{
    std::size_t line = 1;
    const std::size_t n = expectedTokens.size();
    for (std::size_t i = 0; i <= n; ++i) {
        if (i == n) return i == actualTokens.size() ? 0 : line;
        if (i >= actualTokens.size()) return line;
        const Token& e = expectedTokens[i];
        const Token& a = actualTokens[i];
        if (e.kind != a.kind || e.flags != a.flags || e.text(expected) != a.text(actual)) return line;
        if (!freeGap(expectedTokens, i) && gapBefore(expected, expectedTokens, i) != gapBefore(actual, actualTokens, i)) {
            return line;
        }
        if (e.kind == TokenKind::LineEnd) ++line;
    }
    return 0;
}

}  // namespace kelvra::syntax
