// line_formatter.cpp - the stages of format around the word scan: comments
// and the protected pieces.
//
// Single quotes are paired first, across the whole line, without regard to
// double quotes; a quote without a partner protects everything from it to
// the end of the line. A comment piece begins one character before its
// marker, normally the blank that separates it from the code. When all
// twenty slots are taken, a comment stays in the line and is scanned like
// code, so no character is ever lost.
#include "format/line_formatter.h"

#include <cstring>

#include "text/string_ops.h"

namespace kelvra {

namespace {

bool holdsQuote(std::string_view text)
{
    return text.find_first_of("'\"") != std::string_view::npos;
}

void cutQuoted(Str& line, PieceTable& pieces, char quote)
{
    const char q[2] = {quote, '\0'};
    while (pieces.next < PieceTable::kSlots && at(q, line) != 0) {
        int s = atNth(q, line, 1);
        int e = atNth(q, line, 2);
        int len = e == 0 ? static_cast<int>(line.size()) - s + 1 : e - s + 1;
        ProtectedPiece& piece = pieces.slots[pieces.next++];
        piece.start = static_cast<std::uint16_t>(s);
        piece.end = static_cast<std::uint16_t>(e == 0 ? static_cast<int>(line.size()) : e);
        piece.text = substr(line, s, len);
        line = stuff(line, s, len, "");
    }
}

void cutComment(Str& line, PieceTable& pieces, std::string_view marker)
{
    int p = at(marker, line);
    if (p == 0 || pieces.next >= PieceTable::kSlots) return;
    int c = p - 1 == 0 ? 1 : p - 1;
    ProtectedPiece& piece = pieces.slots[pieces.next++];
    piece.start = static_cast<std::uint16_t>(c);
    piece.end = static_cast<std::uint16_t>(line.size());
    piece.text = substr(line, c, static_cast<int>(line.size()));
    line.resize(static_cast<std::size_t>(c) - 1);
}

}  // namespace

void LineFormatter::format(Str& line)
{
    if (line.view().substr(0, 1) == "*" || line.view().substr(0, 2) == "&&") {
        if (options_.stripComments) {
            line.clear();
            return;
        }
        indenter_.apply(line, options_.tabSize);
        return;
    }
    if (options_.stripComments) stripTrailingComments(line);
    PieceTable pieces;
    cutProtectedPieces(line, pieces);
    scanWords(line);
    restoreProtectedPieces(line, pieces);
    indenter_.apply(line, options_.tabSize);
}

void LineFormatter::stripTrailingComments(Str& line)
{
    int p = rat("&&", line);
    if (p != 0 && !holdsQuote(line.view().substr(static_cast<std::size_t>(p) - 1))) {
        line.resize(static_cast<std::size_t>(p) - 1);
    }
}

void LineFormatter::cutProtectedPieces(Str& line, PieceTable& pieces) const
{
    for (ProtectedPiece& piece : pieces.slots) {
        piece.start = 0;
        piece.end = 0;
        piece.text.clear();
    }
    pieces.next = 0;
    cutQuoted(line, pieces, '\'');
    cutQuoted(line, pieces, '"');
    if (!options_.stripComments) {
        cutComment(line, pieces, "&&");
        cutComment(line, pieces, "*");
    }
}

void LineFormatter::restoreProtectedPieces(Str& line, const PieceTable& pieces)
{
    for (int i = PieceTable::kSlots - 1; i >= 0; --i) {
        const ProtectedPiece& piece = pieces.slots[i];
        if (piece.start != 0) line = stuff(line, piece.start, 0, piece.text);
    }
}

}  // namespace kelvra
