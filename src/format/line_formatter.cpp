// line_formatter.cpp - the stages of format around the word scan: comments
// and the protected pieces.
//
// Single quotes are paired first, across the whole line, without regard to
// double quotes; a quote without a partner protects everything from it to
// the end of the line. A comment piece begins one character before its
// marker, normally the blank that separates it from the code. When all
// twenty slots are taken, a comment stays in the line and is scanned like
// code, so no character is ever lost.
//
// Under /M, a line with a "//" or "/*" comment outside its strings has its
// pieces found from the left (format/comment_scan.h): strings exactly as
// they stand, comments from their marker, and a "*" in the code from the
// "*" to the end of the line as before. A block comment that stands between
// blanks, or opens the line before a blank, takes one of those blanks with
// it, so the words on both sides of it are still scanned (and under /S they
// stay one blank apart). The last free slot takes the whole rest of the
// line, so no comment is ever scanned.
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
    piece.text.assign(line.view().substr(static_cast<std::size_t>(c) - 1));
    line.resize(static_cast<std::size_t>(c) - 1);
}

// Takes the text into the next slot, as cut from the end of line.
void protect(const Str& line, PieceTable& pieces, std::string_view text)
{
    ProtectedPiece& piece = pieces.slots[pieces.next++];
    piece.start = static_cast<std::uint16_t>(line.size() + 1);
    piece.text.assign(text);
}

// Whether a block comment that ends before `after` in source, with line
// holding the code before it, takes the blank after it along.
bool takesBlankAfter(const Str& line, std::string_view source, std::size_t after)
{
    return after < source.size() && source[after] == ' ' && (line.empty() || line[line.size() - 1] == ' ');
}

bool isBlankOrTab(std::string_view text)
{
    for (char c : text) {
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

}  // namespace

void LineFormatter::format(Str& line, CommentState& state)
{
    if (recaser_ != nullptr) recaser_->recase(line);
    if (!options_.modernComments) {
        formatPlain(line);
        return;
    }
    const bool text = opensTextBlock(line);
    std::string_view v = line.view();
    if (v.substr(0, 1) == "*" || v.substr(0, 2) == "&&" || v.find('/') == std::string_view::npos) {
        formatPlain(line);  // no comment of the new kinds: the line is formatted as always
    } else {
        formatModern(line, state);
    }
    if (text) state.inText = true;
}

bool LineFormatter::passesThrough(Str& line, CommentState& state) const
{
    if (state.inBlock) {
        const std::size_t close = blockCommentEnd(line, 0);
        if (close == std::string_view::npos) {
            if (options_.stripComments) line.clear();
            return true;
        }
        state.inBlock = endsInBlockComment(line, close);
        if (options_.stripComments) {
            const Str source(line);
            line.clear();
            dropComments(line, source.view().substr(close));
            if (isBlankOrTab(line)) line.clear();
        }
        return true;
    }
    if (state.inText) {
        if (!closesTextBlock(line)) return true;
        state.inText = false;
    }
    return false;
}

void LineFormatter::formatModern(Str& line, CommentState& state)
{
    // One reading of the line: does it hold anything but comments, and does
    // it leave a block comment open?
    bool modern = false;
    bool onlyComments = true;
    bool openBlock = false;
    std::size_t pos = 0;
    ScannedPiece piece;
    const std::string_view v = line.view();
    while (nextPiece(v, pos, piece)) {
        if (!isBlankOrTab(v.substr(pos, piece.begin - pos)) || piece.kind == PieceKind::String) {
            onlyComments = false;
        }
        if (piece.kind == PieceKind::BlockComment || (piece.kind == PieceKind::LineComment && v[piece.begin] == '/')) {
            modern = true;
        }
        if (piece.kind == PieceKind::BlockComment && piece.open) openBlock = true;
        pos = piece.end;
    }
    if (!isBlankOrTab(v.substr(pos))) onlyComments = false;
    state.inBlock = openBlock;
    if (!modern) {
        formatPlain(line);  // "/" only in strings or as code
        return;
    }
    if (onlyComments) {
        if (options_.stripComments) {
            line.clear();
            return;
        }
        indenter_.apply(line, options_.tabSize);
        return;
    }
    const Str source(line);
    line.clear();
    cutModernPieces(line, source.view(), pieces_);
    scanWords(line);
    restoreProtectedPieces(line, pieces_);
    indenter_.apply(line, options_.tabSize);
}

void LineFormatter::dropComments(Str& line, std::string_view source)
{
    std::size_t pos = 0;
    ScannedPiece piece;
    while (nextPiece(source, pos, piece)) {
        line.append(source.substr(pos, piece.begin - pos));
        pos = piece.end;
        if (piece.kind == PieceKind::String) {
            line.append(source.substr(piece.begin, piece.end - piece.begin));
        } else if (piece.kind == PieceKind::LineComment || piece.open) {
            return;  // to the end of the line
        } else if (takesBlankAfter(line, source, pos)) {
            ++pos;
        }
    }
    line.append(source.substr(pos));
}

void LineFormatter::cutModernPieces(Str& line, std::string_view source, PieceTable& pieces) const
{
    pieces.next = 0;
    const bool strip = options_.stripComments;
    std::size_t pos = 0;
    ScannedPiece piece;
    for (;;) {
        const bool found = nextPiece(source, pos, piece);
        const std::size_t gapEnd = found ? piece.begin : source.size();
        std::string_view gap = source.substr(pos, gapEnd - pos);
        if (!strip) {
            // A "*" in the code protects the rest of the line, as it always has.
            std::size_t star = gap.find('*');
            if (star != std::string_view::npos) {
                line.append(gap.substr(0, star));
                protect(line, pieces, source.substr(pos + star));
                return;
            }
        }
        line.append(gap);
        if (!found) return;
        if (strip && piece.kind != PieceKind::String) {
            if (piece.kind == PieceKind::LineComment || piece.open) return;
            pos = piece.end;
            if (takesBlankAfter(line, source, pos)) ++pos;
            continue;
        }
        std::size_t end = piece.end;
        if (piece.kind == PieceKind::BlockComment && takesBlankAfter(line, source, end)) ++end;
        if (pieces.next == PieceTable::kSlots - 1) end = source.size();  // the last slot
        protect(line, pieces, source.substr(piece.begin, end - piece.begin));
        pos = end;
        if (pos >= source.size()) return;
    }
}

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
        // Back at its position: the pieces after it went back already, and
        // the line never outgrows what it was.
        std::size_t at = piece.start - 1u;
        std::size_t n = piece.text.size();
        std::memmove(line.data() + at + n, line.data() + at, line.size() - at);
        std::memcpy(line.data() + at, piece.text.data(), n);
        line.resize(line.size() + n);
    }
}

}  // namespace kelvra
