// format: whole-line comments, /S, and the protected pieces.
#include <gtest/gtest.h>

#include <string>

#include "app/option_parser.h"
#include "format/formatter_fixture.h"

namespace kelvra::test {

// Stands outside the unnamed namespace below because formatter_fixture.h declares it for the files
// that include it.
void setOptions(ListerOptions& options, const std::string& line)
{
    parseOptions(line, options);
}

namespace {

const std::string kQ = "\"";

TEST(LineFormatter, CommentsAndProtectedPieces)
{
    // The word sets are empty, so words count as variables, in lower case by default. Without /s a
    // * protects the rest of the line, hence nB keeps its case. With /s the comment is cut from
    // the last && on, but an apostrophe without a partner comes first: the line with don't keeps
    // its comment.
    const struct {
        std::string line;
        const char* options;
        int indentation;
        std::string after;
    } cases[] = {
        {"* Main Loop", "", 0, "* Main Loop"},
        {"* Main Loop", "", 6, "      * Main Loop"},
        {"&& note", "", 3, "   && note"},
        {"* Main Loop", "/s", 6, ""},
        {"&&note", "/s", 0, ""},
        {"nSum = nA * nB  && Product", "", 0, "nsum = na * nB  && Product"},
        // Under /S only the comment goes; the multiplication stays.
        {"nSum = nA * nB  && Product", "/s", 0, "nsum = na * nb  "},
        {"x = a * b", "/s", 0, "x = a * b"},
        {"x = 1 && a && b", "/s", 0, "x = 1 && a "},
        {"nSum = 0 && don't change", "/s", 0, "nsum = 0 && don't change"},
        {"nSum = 0 && don't change", "", 0, "nsum = 0 && don't change"},
        {"nX = 1&&c", "/c0 /f0 /v0", 0, "NX = 1&&c"},
        // The comment piece starts one character before its marker.
        {"x = ab&&Note", "/v0", 0, "X = Ab&&Note"},
        {"'Total Amount", "/v0", 0, "'Total Amount"},
        {"'abc'", "", 3, "   'abc'"},
        {"X = 'Ab' + " + kQ + "Cd" + kQ + " + Y", "", 0, "x = 'Ab' + " + kQ + "Cd" + kQ + " + Y"},
        // A double-quoted apostrophe: both quotes lose their partners.
        {"X = " + kQ + "Bob's" + kQ + " + Name", "", 0, "x = " + kQ + "Bob's" + kQ + " + Name"},
        {"A = " + kQ + "x && y * z" + kQ + " + B", "/v0", 0, "A = " + kQ + "x && y * z" + kQ + " + B"},
        {"A = B * C", "/v0", 0, "A = B * C"},
        {"A=B*C D", "/v0", 0, "A=B*C D"},
        {"*", "", 0, "*"},
    };
    for (const auto& c : cases) {
        // A new formatter for each row, as options and indentation would carry over. It refers to
        // f.options, so options set after construction still count.
        Formatter f({}, {});
        setOptions(f.options, c.options);
        f.indentTo(c.indentation);
        EXPECT_EQ(f.format(c.line), c.after) << c.line << " " << c.options;
        // With no command words, no row may move the indentation.
        EXPECT_EQ(f.indenter.indentation(), c.indentation) << c.line;
    }
}

TEST(LineFormatter, TwentyOneQuotedStrings)
{
    std::string line = "A";
    std::string after = "a";
    for (int i = 0; i < 20; ++i) {
        line += "'Q'";
        after += "'Q'";
    }
    // The twenty strings before this fill the slots for protected pieces; these two stay in the
    // line and are lowered like code, to 'q' and "d".
    line += "'Q' " + kQ + "D" + kQ + " Z";
    after += "'q' " + kQ + "d" + kQ + " z";
    Formatter f({}, {});
    EXPECT_EQ(f.format(line), after);
}

TEST(LineFormatter, CommentFindingAllSlotsTakenStaysInTheLine)
{
    std::string line = "X";
    for (int i = 0; i < 20; ++i) line += "'Q'";
    // The strings take their slots before the comment does, so its text is treated as code and
    // Note becomes note.
    line += " && Note";
    Formatter f({}, {});
    std::string expected = "x";
    for (int i = 0; i < 20; ++i) expected += "'Q'";
    expected += " && note";
    EXPECT_EQ(f.format(line), expected);
}

TEST(LineFormatter, CutAndRestoreRebuildTheLine)
{
    Formatter f({}, {});
    for (std::string line : {"a 'b' c " + kQ + "d" + kQ + " && e * f", std::string("'x"),
                             "q = " + kQ + "it's" + kQ + " * 2 && z"}) {
        Str s(line);
        PieceTable pieces;
        f.formatter.cutProtectedPieces(s, pieces);
        // No quote, & or * may stay behind in the line, even with an unclosed string or an
        // apostrophe inside double quotes; restoring must then give back each byte.
        EXPECT_EQ(s.view().find_first_of("'\"&*"), std::string::npos) << line;
        LineFormatter::restoreProtectedPieces(s, pieces);
        EXPECT_EQ(std::string(s.view()), line);
    }
}

}  // namespace
}  // namespace kelvra::test
