// positions.cpp - the character counts walk the bytes of one line; the
// lines are found with a scan for the line end bytes.
#include "lsp/positions.h"

#include <algorithm>

namespace kelvra::lsp {

namespace {

// The length of the well-formed UTF-8 character at text[at], or 1 for a
// byte that does not begin one.
std::size_t characterLength(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    // C0 and C1 could only begin overlong forms, and leads above F4 would pass U+10FFFF, so they
    // get 0 like stray continuation bytes. The 0 becomes 1 below, which keeps the loops that add
    // this length moving.
    std::size_t n = lead < 0x80                    ? 1
                    : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    if (n <= 1 || at + n > text.size()) return 1;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 1;
    }
    unsigned char second = byte(at + 1);
    // The second byte settles what the lead alone cannot: after E0 and F0 it rules out overlong
    // forms, after ED the surrogates, after F4 values above U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 1;
    }
    return n;
}

// One past the last byte of the line that starts at from (its end, before the line end).
std::size_t lineEnd(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') return i;
    }
    return text.size();
}

// The start of the line after the one that ends at end.
std::size_t afterLineEnd(std::string_view text, std::size_t end)
{
    if (end >= text.size()) return text.size();
    if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
}

// Needs from <= to. For a character of one, one of three and one of four bytes, UTF-16 gives 1 + 1
// + 2 = 4 units, UTF-8 gives 8.
std::size_t unitsOf(std::string_view text, std::size_t from, std::size_t to, Encoding encoding)
{
    if (encoding == Encoding::Utf8) return to - from;
    std::size_t units = 0;
    for (std::size_t i = from; i < to;) {
        std::size_t n = characterLength(text, i);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

}  // namespace

// Walks the lines from the start of text, so the cost grows with the line number. The result never
// lies past the line's end bytes.
std::size_t offsetOf(std::string_view text, Position position, Encoding encoding)
{
    std::size_t start = 0;
    for (std::size_t line = 0; line < position.line; ++line) {
        std::size_t end = lineEnd(text, start);
        // No line end was found, so the line asked for does not exist.
        if (end == text.size()) return text.size();
        start = afterLineEnd(text, end);
    }
    std::size_t end = lineEnd(text, start);
    if (encoding == Encoding::Utf8) return start + std::min(position.character, end - start);
    std::size_t units = 0;
    std::size_t i = start;
    // A position between the two units of a four-byte character gives the offset after it: with
    // character 1, units goes from 0 to 2 and the loop stops.
    while (i < end && units < position.character) {
        std::size_t n = characterLength(text, i);
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return i;
}

Position positionOf(std::string_view text, std::size_t offset, Encoding encoding)
{
    offset = std::min(offset, text.size());
    Position p;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = lineEnd(text, start);
        if (offset <= end || end == text.size()) break;
        std::size_t next = afterLineEnd(text, end);
        // Holds only for CR LF: with a line end of one byte, next is end + 1, and offset is
        // already past end.
        if (offset < next) {
            offset = end;  // between a CR and its LF
            break;
        }
        start = next;
        ++p.line;
    }
    p.character = unitsOf(text, start, offset, encoding);
    return p;
}

// A CR before an LF adds nothing, as the LF adds the start. "a\r\nb\rc" gives 0, 3 and 5. An empty
// text has one line, and a text that ends in a line end has an empty last one.
LineStarts::LineStarts(std::string_view text)
{
    starts_.push_back(0);
    const char* data = text.data();
    std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (c == '\n' || (c == '\r' && (i + 1 == size || data[i + 1] != '\n')))
            starts_.push_back(i + 1);
    }
}

std::size_t LineStarts::lineOf(std::size_t offset) const
{
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    return static_cast<std::size_t>(it - starts_.begin()) - 1;
}

Position LineStarts::positionOf(std::string_view text, std::size_t offset, Encoding encoding) const
{
    offset = std::min(offset, text.size());
    std::size_t line = lineOf(offset);
    // An offset inside the line end is pulled back to the end of the line, so the LF of a CR LF
    // gets the same position as its CR.
    return {line,
            unitsOf(text, starts_[line], std::min(offset, lineEnd(text, starts_[line])), encoding)};
}

// Both positions are resolved against text as it is before the change, so successive edits must
// each be given in terms of the result of the one before. Equal positions insert. When false is
// returned, text is unchanged.
bool applyEdit(std::string& text, Position from, Position to, std::string_view replacement,
               Encoding encoding)
{
    std::size_t a = offsetOf(text, from, encoding);
    std::size_t b = offsetOf(text, to, encoding);
    if (b < a) return false;
    text.replace(a, b - a, replacement);
    return true;
}

}  // namespace kelvra::lsp
