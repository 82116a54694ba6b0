// comment_scan.h - finding the strings and comments of a line under /M.
//
// A line is read from the left once. A double or single quote starts a
// string that ends at the next quote of the same kind, or at the end of the
// line. Outside strings, "//" and "&&" start a comment that runs to the end
// of the line, and "/*" starts a block comment that ends after the next "*/"
// on the same line or on a later one; a "/*" inside a block comment does not
// nest. Everything else is code.
//
// The lister, the formatter and any other reader of the language share
// these functions, so they all agree on where a comment begins and ends.
// The state that crosses lines is a plain record kept by whoever reads the
// file: every file starts outside comments and text blocks.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelvra {

enum class PieceKind : unsigned char {
    String,        // a quoted string
    LineComment,   // "//" or "&&" to the end of the line
    BlockComment,  // "/*" up to and including "*/"
};

struct ScannedPiece {
    PieceKind kind = PieceKind::String;
    std::size_t begin = 0;  // 0-based position of its first character
    std::size_t end = 0;    // one past its last character
    bool open = false;      // a string or block comment the end of the line cut short
};

// Where a file stands between two of its lines.
struct CommentState {
    bool inBlock = false;  // inside a block comment that a later line closes
    bool inText = false;   // inside a text block, before its "endtext" line

    [[nodiscard]] bool pending() const { return inBlock || inText; }
};

// The first string or comment that begins at or after from, where from
// stands outside any of them; false when the rest of the line is code.
bool nextPiece(std::string_view text, std::size_t from, ScannedPiece& piece);

// One past the "*/" that closes a block comment open at from, or npos when
// the comment goes on after this line.
std::size_t blockCommentEnd(std::string_view text, std::size_t from);

// Whether the line, read from from (outside any piece), ends inside a block
// comment.
bool endsInBlockComment(std::string_view text, std::size_t from);

// Whether the trimmed line starts a text block: its code reads "text", or
// "text" followed by a blank and "to", in any letter case.
bool opensTextBlock(std::string_view line);

// Whether the first word of the line, as read, is "endtext" in any letter case.
bool closesTextBlock(std::string_view line);

}  // namespace kelvra
