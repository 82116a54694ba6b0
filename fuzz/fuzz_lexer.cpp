// fuzz_lexer.cpp - the lexer on arbitrary files.
//
// Input: one control byte (bit 0: the modern comment rules), then the
// file's bytes. Checked: the tokens lie in order without overlap, none is
// empty, only blanks and tabs lie between them (and form feeds before a
// line's first token, a byte-order mark at the file's start), a line end is a LineEnd
// token and no other token but the tail holds one, so the tokens and the
// white space between them give back the input byte for byte; and reading
// the lines one at a time gives the same tokens as the whole file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "syntax/lexer.h"

using kelvra::syntax::Token;
using kelvra::syntax::TokenKind;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const kelvra::syntax::LexOptions options{(data[0] & 1) != 0};
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    static std::vector<Token> tokens;
    kelvra::syntax::lexFile(in, options, tokens);
    std::string rebuilt;
    std::size_t pos = 0;
    bool lineStart = true;
    const std::size_t mark = in.substr(0, 3) == kelvra::syntax::kByteOrderMark ? 3 : 0;
    for (const Token& t : tokens) {
        FUZZ_CHECK(t.length > 0 && t.offset >= pos && t.end() <= in.size());
        for (std::size_t i = pos; i < t.offset; ++i) {
            FUZZ_CHECK(in[i] == ' ' || in[i] == '\t' || (lineStart && in[i] == '\f') || i < mark);
        }
        lineStart = t.kind == TokenKind::LineEnd;
        const std::string_view text = t.text(in);
        if (t.kind == TokenKind::LineEnd) {
            FUZZ_CHECK(text.find_first_not_of("\r\n") == std::string_view::npos);
        } else if (t.kind != TokenKind::Tail) {
            FUZZ_CHECK(text.find_first_of("\r\n") == std::string_view::npos);
        }
        rebuilt.append(in.substr(pos, t.offset - pos));
        rebuilt.append(text);
        pos = t.end();
    }
    for (std::size_t i = pos; i < in.size(); ++i) {
        FUZZ_CHECK(in[i] == ' ' || in[i] == '\t' || (lineStart && in[i] == '\f') || i < mark);
    }
    rebuilt.append(in.substr(pos));
    FUZZ_CHECK(rebuilt == in);

    // Line by line, up to the Ctrl-Z.
    static std::vector<Token> byLine;
    byLine.clear();
    kelvra::syntax::Lexer lexer(options);
    const std::size_t dataEnd = std::min(in.find('\x1a'), in.size());
    for (std::size_t p = 0; p < dataEnd;) {
        const kelvra::syntax::LineSpan span = kelvra::syntax::lineAt(in, p, dataEnd);
        lexer.lexLine(in.substr(p, span.end - p), p, byLine);
        if (span.next > span.end) {
            byLine.push_back(makeToken(span.end, span.next - span.end, TokenKind::LineEnd, 0));
        }
        p = span.next;
    }
    const std::size_t n = tokens.size() - (dataEnd < in.size() ? 1 : 0);
    FUZZ_CHECK(byLine.size() == n);
    for (std::size_t i = 0; i < n; ++i) {
        FUZZ_CHECK(byLine[i].offset == tokens[i].offset && byLine[i].length == tokens[i].length &&
                   byLine[i].kind == tokens[i].kind && byLine[i].flags == tokens[i].flags);
    }
    return 0;
}
