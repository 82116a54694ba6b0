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

#include "text/byte_scan.h"
#include "text/string_ops.h"

namespace kelvra {

namespace {

bool holdsQuote(std::string_view text)
{
    return text.find_first_of("'\"") != std::string_view::npos;
}

// Whether the line holds anything to protect: a quote, "&" or "*".
bool holdsProtectable(std::string_view text)
{
    return runWithout(text.data(), text.size(), '\'', '"', '&', '*') != text.size();
}

// Removes count characters at the 0-based position from, in place.
void erase(Str& line, std::size_t from, std::size_t count)
{
    std::memmove(line.data() + from, line.data() + from + count, line.size() - from - count);
    line.resize(line.size() - count);
}

void cutQuoted(Str& line, PieceTable& pieces, char quote)
{
    while (pieces.next < PieceTable::kSlots) {
        std::string_view text = line.view();
        std::size_t s = text.find(quote);
        if (s == std::string_view::npos) return;
        std::size_t e = text.find(quote, s + 1);
        std::size_t len = e == std::string_view::npos ? text.size() - s : e - s + 1;
        ProtectedPiece& piece = pieces.slots[pieces.next++];
        piece.start = static_cast<std::uint16_t>(s + 1);
        piece.end = static_cast<std::uint16_t>(e == std::string_view::npos ? text.size() : e + 1);
        piece.text.assign(text.substr(s, len));
        erase(line, s, len);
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
    piece.text.assign(line.view().substr(static_cast<std::size_t>(c) - 1));
    line.resize(static_cast<std::size_t>(c) - 1);
}

}  // namespace

bool LineFormatter::formatWords(Str& line)
{
    if (line.view().substr(0, 1) == "*" || line.view().substr(0, 2) == "&&") {
        if (options_.stripComments) {
            line.clear();
            return false;
        }
        return true;
    }
    if (options_.stripComments) stripTrailingComments(line);
    if (!holdsProtectable(line)) {
        scanWords(line);  // nothing to protect
    } else {
        cutProtectedPieces(line, pieces_);
        scanWords(line);
        restoreProtectedPieces(line, pieces_);
    }
    return true;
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
    pieces.next = 0;  // every slot free
    cutQuoted(line, pieces, '\'');
    cutQuoted(line, pieces, '"');
    if (!options_.stripComments) {
        cutComment(line, pieces, "&&");
        cutComment(line, pieces, "*");
    }
}

void LineFormatter::restoreProtectedPieces(Str& line, const PieceTable& pieces)
{
    for (int i = pieces.next - 1; i >= 0; --i) {
        const ProtectedPiece& piece = pieces.slots[i];
        // Back at its position: the line never outgrows what it was.
        std::size_t at = piece.start - 1u;
        std::size_t n = piece.text.size();
        if (at > line.size()) at = line.size();
        std::memmove(line.data() + at + n, line.data() + at, line.size() - at);
        std::memcpy(line.data() + at, piece.text.data(), n);
        line.resize(line.size() + n);
    }
}

}  // namespace kelvra
