// comment_scan.cpp - the left-to-right reading of strings and comments.
//
// Nothing here allocates or keeps anything between calls: each function
// reads the text it is given from the position it is given.
#include "format/comment_scan.h"

#include "text/byte_scan.h"

namespace kelvra {

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only text is lowered here, so lowerWord must come in lower case already or its letters never
// match.
bool sameLetters(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowerWord[i]) return false;
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// The caller moves on by passing piece.end as the next from; when false comes back, piece is left
// untouched.
bool nextPiece(std::string_view text, std::size_t from, ScannedPiece& piece)
{
    std::size_t i = from;
    while (i < text.size()) {
        // These four bytes are the only ones that can begin a piece, so a new kind of piece needs
        // its first byte added here.
        i += runWithout(text.data() + i, text.size() - i, '"', '\'', '/', '&');
        if (i >= text.size()) return false;
        const char c = text[i];
        // The '\0' past the end matches no opener, so a "/" or "&" as the last character stays
        // code.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"' || c == '\'') {
            std::size_t close = text.find(c, i + 1);
            piece.kind = PieceKind::String;
            piece.begin = i;
            piece.open = close == std::string_view::npos;
            // An unclosed string takes the rest of the line: a='b gives begin 2, end 4 and open.
            piece.end = piece.open ? text.size() : close + 1;
            return true;
        }
        if ((c == '/' && next == '/') || (c == '&' && next == '&')) {
            piece.kind = PieceKind::LineComment;
            piece.begin = i;
            piece.end = text.size();
            piece.open = false;
            return true;
        }
        if (c == '/' && next == '*') {
            std::size_t close = blockCommentEnd(text, i + 2);
            piece.kind = PieceKind::BlockComment;
            piece.begin = i;
            piece.open = close == std::string_view::npos;
            piece.end = piece.open ? text.size() : close;
            return true;
        }
        ++i;  // a lone "/" or "&" is code
    }
    return false;
}

std::size_t blockCommentEnd(std::string_view text, std::size_t from)
{
    if (from > text.size()) return std::string_view::npos;
    std::size_t close = text.find("*/", from);
    return close == std::string_view::npos ? close : close + 2;
}

bool endsInBlockComment(std::string_view text, std::size_t from)
{
    ScannedPiece piece;
    while (nextPiece(text, from, piece)) {
        if (piece.kind == PieceKind::BlockComment && piece.open) return true;
        if (piece.kind == PieceKind::LineComment) return false;
        from = piece.end;
    }
    return false;
}

bool opensTextBlock(std::string_view line)
{
    if (line.size() < 4 || lower(line[0]) != 't') return false;
    // The code of the line: up to its first comment.
    std::size_t from = 0;
    std::size_t codeEnd = line.size();
    ScannedPiece piece;
    // Strings are stepped over so that a "//" inside quotes does not cut the code short.
    while (nextPiece(line, from, piece)) {
        if (piece.kind != PieceKind::String) {
            codeEnd = piece.begin;
            break;
        }
        from = piece.end;
    }
    std::string_view code = line.substr(0, codeEnd);
    while (!code.empty() && isSpace(code.back())) code.remove_suffix(1);
    // By now "text && note" has been cut and trimmed to "text".
    if (sameLetters(code, "text")) return true;
    if (code.size() < 7 || !sameLetters(code.substr(0, 7), "text to")) return false;
    // The word must end after "to": "text to x" opens a block, "text total" does not.
    return code.size() == 7 || isSpace(code[7]);
}

bool closesTextBlock(std::string_view line)
{
    std::size_t b = 0;
    while (b < line.size() && isSpace(line[b])) ++b;
    // Only a blank, a tab or the line's end closes the word, so "endtext && x" matches but
    // "endtext&&" does not.
    std::size_t e = b;
    while (e < line.size() && !isSpace(line[e])) ++e;
    return sameLetters(line.substr(b, e - b), "endtext");
}

}  // namespace kelvra
