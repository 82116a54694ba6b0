// positions.h - between the protocol's positions (a line and a character
// offset in it) and byte offsets into a document's UTF-8 text.
//
// Lines end at LF, CR LF or a CR alone, as the protocol counts them. The
// character offset counts UTF-16 code units or bytes, as negotiated: a
// character of four UTF-8 bytes is two UTF-16 units, any other one unit; a
// byte that is not part of a well-formed UTF-8 character counts as one
// character. A character offset past the end of its line means the end of
// the line, a line past the last one the end of the text, as the protocol
// asks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::lsp {

enum class Encoding { Utf16, Utf8 };

struct Position {
    std::size_t line = 0;
    std::size_t character = 0;
};

// The byte offset of a position in text.
std::size_t offsetOf(std::string_view text, Position position, Encoding encoding);

// The position of a byte offset in text (a character's first byte, or the end).
Position positionOf(std::string_view text, std::size_t offset, Encoding encoding);

// Offset of the first byte of each line, for many look-ups in one text.
class LineStarts {
public:
    explicit LineStarts(std::string_view text);
    [[nodiscard]] std::size_t count() const { return starts_.size(); }
    [[nodiscard]] std::size_t start(std::size_t line) const { return starts_[line]; }
    // The line that holds offset.
    [[nodiscard]] std::size_t lineOf(std::size_t offset) const;
    // Its position; the text must be the one the starts were taken of.
    [[nodiscard]] Position positionOf(std::string_view text, std::size_t offset,
                                      Encoding encoding) const;

private:
    std::vector<std::size_t> starts_;
};

// Replaces the bytes between two positions with replacement; false when
// the range ends before it starts.
bool applyEdit(std::string& text, Position from, Position to, std::string_view replacement,
               Encoding encoding);

}  // namespace kelvra::lsp
