// units_test.cpp - the editor server's parts on their own: the framing
// fed in pieces of every size, positions in both encodings, the line
// edits against the texts they must produce.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lsp/line_edits.h"
#include "lsp/message_reader.h"
#include "lsp/positions.h"

namespace kelvra::lsp {
namespace {

// What the reader gives for a stream: "M:" and the body, or "B" for a bad header.
std::vector<std::string> readAll(const std::string& stream, std::size_t pieceSize)
{
    // One reader lives through the whole stream, so a header or body cut at a piece boundary must
    // be carried over inside it to the next feed.
    MessageReader reader;
    std::vector<std::string> got;
    // The last piece may be shorter than the rest, since substr stops at the end of the view.
    for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
        reader.feed(std::string_view(stream).substr(at, pieceSize));
        // One piece can complete several messages, so the reader is drained until it reports
        // Incomplete before more is fed.
        for (;;) {
            std::string body;
            std::string problem;
            MessageReader::Next next = reader.next(body, problem);
            if (next == MessageReader::Next::Incomplete) break;
            got.push_back(next == MessageReader::Next::Message ? "M:" + body : "B");
        }
    }
    return got;
}

// Piece sizes run from one byte, which splits even a CR from its LF, up to the whole stream in a
// single feed. The result must not depend on the size.
TEST(MessageReader, SameMessagesWhateverThePieces)
{
    const std::string stream =
        "Content-Length: 2\r\n\r\n{}"
        "\r\n"                                               // a stray line end
        "Content-Type: x\r\nCONTENT-LENGTH:  3 \r\n\r\n[1]"  // other fields, any case, blanks
        "Content-Length: 2\n\n\"\""                          // LF alone
        "Content-Length: zz\r\n\r\n{}"  // bad number: skipped to the next header
        "Content-Length: 4\r\n\r\nnull"
        "Content-Length: 99999999999\r\n\r\n"  // too large
        "Content-Length: 0\r\n\r\n"
        "Content-Length: 5\r\n\r\n12345";
    // Eight length headers give eight entries. The "{}" after the bad "zz" length adds none of its
    // own: it is passed over while the reader looks for the next header. A length of 0 is still a
    // message, with an empty body.
    const std::vector<std::string> expected = {"M:{}",   "M:[1]", "M:\"\"", "B",
                                               "M:null", "B",     "M:",     "M:12345"};
    for (std::size_t size = 1; size <= stream.size(); ++size) {
        ASSERT_EQ(readAll(stream, size), expected) << "pieces of " << size;
    }
}

TEST(MessageReader, EndlessHeaderIsDroppedAndWaitsForNoMore)
{
    MessageReader reader;
    // Ten bytes over the limit and no line end, so the reader can't wait for the header to finish.
    reader.feed(std::string(MessageReader::kLongestHeader + 10, 'x'));
    std::string body, problem;
    EXPECT_EQ(reader.next(body, problem), MessageReader::Next::BadHeader);
    // The bad header is reported once. If it were reported again without new input, a draining
    // loop like the one in readAll would not end.
    EXPECT_EQ(reader.next(body, problem), MessageReader::Next::Incomplete);
    EXPECT_EQ(reader.pending(), 0u);
    // The new header directly follows the x's without a line end. It parses only because they were
    // dropped and don't become the start of its line.
    reader.feed("Content-Length: 1\r\n\r\n7");
    EXPECT_EQ(reader.next(body, problem), MessageReader::Next::Message);
    EXPECT_EQ(body, "7");
}

// Lines and characters count from 0, characters in units of the encoding, while the offset counts
// bytes. The position and the one expected back differ where the first lies past the end of a line
// or of the text and is clamped.
struct PositionCase {
    std::string text;
    Position position;
    Encoding encoding;
    std::size_t offset;
    Position back;  // the position of that offset
};

TEST(Positions, BothWaysInBothEncodings)
{
    // "é" is 2 bytes and 1 unit, "😀" 4 bytes and 2 units.
    const std::string t = "aé😀b\r\nx\ry\nlast";
    const std::vector<PositionCase> cases = {
        {t, {0, 0}, Encoding::Utf16, 0, {0, 0}},
        {t, {0, 2}, Encoding::Utf16, 3, {0, 2}},
        {t, {0, 4}, Encoding::Utf16, 7, {0, 4}},
        {t, {0, 5}, Encoding::Utf16, 8, {0, 5}},
        {t, {0, 50}, Encoding::Utf16, 8, {0, 5}},  // past the end of the line: its end
        {t, {0, 7}, Encoding::Utf8, 7, {0, 7}},
        {t, {0, 50}, Encoding::Utf8, 8, {0, 8}},
        {t, {1, 1}, Encoding::Utf16, 11, {1, 1}},  // after CR LF
        {t, {2, 0}, Encoding::Utf16, 12, {2, 0}},  // after a CR alone
        {t, {3, 2}, Encoding::Utf16, 16, {3, 2}},  // after LF
        {t, {3, 9}, Encoding::Utf16, 18, {3, 4}},
        {t, {9, 0}, Encoding::Utf16, 18, {3, 4}},  // past the last line: the end
        {"a\xff"
         "b",
         {0, 2},
         Encoding::Utf16,
         2,
         {0, 2}},                                              // a stray byte is one unit
        {"\xf0\x9f\x98", {0, 1}, Encoding::Utf16, 1, {0, 1}},  // so is each of a cut character
        {"ab\n", {1, 0}, Encoding::Utf16, 3, {1, 0}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.position.line) + ":" +
                     std::to_string(c.position.character));
        EXPECT_EQ(offsetOf(c.text, c.position, c.encoding), c.offset);
        // This starts from the expected offset, not from the result above, so an error in one
        // direction doesn't carry into the other.
        Position p = positionOf(c.text, c.offset, c.encoding);
        EXPECT_EQ(p.line, c.back.line);
        EXPECT_EQ(p.character, c.back.character);
        // The lookup through LineStarts must agree with the free function on the same offset.
        Position q = LineStarts(c.text).positionOf(c.text, c.offset, c.encoding);
        EXPECT_EQ(q.line, c.back.line);
        EXPECT_EQ(q.character, c.back.character);
    }
}

std::string applied(std::string text, const std::vector<ByteEdit>& edits)
{
    // Edits are applied from last to first because their offsets refer to the original text, and a
    // replacement shifts what follows it. This needs them in ascending order without overlap.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        text.replace(it->from, it->to - it->from, it->text);
    return text;
}

TEST(LineEdits, TurnTheTextIntoTheOtherAndTouchNoUnchangedLine)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(22);
    // The first four entries are whole lines and the last two serve as tails. No entry starts with
    // LF, so a "c\r" can't merge with the next line into one CR LF.
    const std::vector<std::string> pool = {"a\n", "b\r\n", "c\r", "   d\n", "e", ""};
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> lines, other;
        std::size_t n = random() % 12;
        for (std::size_t i = 0; i < n; ++i) lines.push_back(pool[random() % 4]);
        other = lines;
        // Even rounds only replace lines, which keeps line i of one text opposite line i of the
        // other. Odd rounds also shift lines by erasing and inserting.
        bool sameCount = round % 2 == 0;
        for (std::size_t k = random() % 4; k > 0 && !other.empty(); --k) {
            std::size_t at = random() % other.size();
            if (sameCount)
                other[at] = pool[random() % 4];
            else if (random() % 2)
                other.erase(other.begin() + static_cast<long>(at));
            else
                other.insert(other.begin() + static_cast<long>(at), pool[random() % 4]);
        }
        std::string a, b;
        for (const std::string& l : lines) a += l;
        for (const std::string& l : other) b += l;
        std::string tail = pool[4 + random() % 2];  // a last line without a line end, or none
        a += tail;
        b += sameCount ? tail : pool[4 + random() % 2];
        std::vector<ByteEdit> edits = lineEdits(a, b);
        ASSERT_EQ(applied(a, edits), b) << a << "|" << b;
        if (sameCount) {
            // Each edit covers only lines that changed.
            std::vector<std::size_t> starts;
            std::size_t pos = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                starts.push_back(pos);
                pos += lines[i].size();
            }
            for (const ByteEdit& e : edits) {
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    // A line counts as covered when its first byte lies in the edit. With lines
                    // starting at 0, 2 and 5, an edit from 2 to 5 covers only the middle one, and
                    // a pure insertion covers none.
                    if (starts[i] >= e.from && starts[i] < e.to) {
                        EXPECT_NE(lines[i], other[i]) << "line " << i;
                    }
                }
            }
        }
    }
}

TEST(LineEdits, OnlyTheLinesOfARange)
{
    const std::string a = "1\n2\n3\n4\n5\n";
    const std::string b = "1\nB\nC\nD\n5\n";
    // The range counts from 0 and includes both ends, so 2 to 2 is the third line alone. Its
    // neighbours differ too but stay as they are.
    std::vector<ByteEdit> edits = lineEdits(a, b, 2, 2);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(applied(a, edits), "1\n2\nC\n4\n5\n");
    EXPECT_TRUE(lineEdits(a, b, 4, 4).empty());
    // With lines added, a run of the diff that reaches into the range is taken whole.
    edits = lineEdits("1\n2\n3\n", "1\nX\nY\n3\n", 1, 1);
    EXPECT_EQ(applied("1\n2\n3\n", edits), "1\nX\nY\n3\n");
    EXPECT_TRUE(lineEdits("1\n2\n3\n", "1\nX\nY\n3\n", 2, 2).empty());
}

}  // namespace
}  // namespace kelvra::lsp
