// spacing.h - the blanks between the tokens of a line: which of them may
// change at all (the free gaps) and the rules that set them.
//
// A gap is free when it stands between two code tokens of one line, in a
// statement whose blanks carry no meaning. Never free:
//  - the gaps at a line's two ends (the layout's), and those next to a
//    comment, a macro ("&name.", "&( ... )"), a ";" or a byte outside the
//    language;
//  - the rest of a preprocessor line after its directive word;
//  - after a statement's first word, the gap before a "(", "[" or ":" (and
//    after the ":"): the layout reads the statement by them; and the gap
//    after ENDTEXT, which ends a text block only before a blank;
//  - the whole of a statement that makes text of what it is given (USE,
//    INDEX, SET, COPY, LOCATE, ... as syntax/case_policy.h lists them,
//    SET COLOR TO w+/n, INDEX ON key), one that runs a command line ("!"),
//    one that holds GET (the name of what it edits becomes text), one that
//    holds a word a "#command" or "#translate" rule starts with (of the
//    file or of its headers: the rule decides what its text means), and,
//    when a header was not found, one whose first word is written in
//    capitals (it may be such a rule's).
//
// The rules (Spacer) work on the free gaps alone, as a table of token
// pairs, first match wins (see kRules in spacing.cpp): one blank after a
// comma and none before; one on each side of an assignment or a binary
// operator; none after a unary operator or before a postfix one; none
// around ":", "->" and after "::"; none between a called name and its "(";
// inside brackets by spaces-inside; every other gap as written. A gap that
// would join two tokens into one keeps its blanks. A line that lines a
// token up by a run of two or more blanks with a token of the line above or
// below, that also stands after such a run (hand alignment: the two are
// rows of a table), keeps every gap as written.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/case_policy.h"
#include "syntax/lexer.h"
#include "wordsets/command_set.h"

namespace kelvra::syntax {

enum class SpacesInside : std::uint8_t { Add, Remove, Keep };

struct SpacingSettings {
    bool normalize = false;  // false: every blank as written
    SpacesInside inside = SpacesInside::Add;
};

// One bit per token of a file: set when the blanks before it may change.
class GapMask {
public:
    void reset(std::size_t tokens) { bits_.assign(tokens / 64 + 1, 0); }
    void clear() { bits_.clear(); }
    void set(std::size_t i) { bits_[i >> 6] |= std::uint64_t{1} << (i & 63); }
    [[nodiscard]] bool free(std::size_t i) const
    {
        return (i >> 6) < bits_.size() && ((bits_[i >> 6] >> (i & 63)) & 1u) != 0;
    }
    [[nodiscard]] bool empty() const { return bits_.empty(); }
    // The first of tokens [from, to) whose gap is free, or to.
    [[nodiscard]] std::size_t nextFree(std::size_t from, std::size_t to) const
    {
        const std::size_t end = std::min(to, bits_.size() * 64);
        while (from < end) {
            const std::size_t word = from >> 6;
            const std::uint64_t bits = bits_[word] >> (from & 63);
            if (bits != 0) return std::min(to, from + static_cast<std::size_t>(std::countr_zero(bits)));
            from = (word + 1) * 64;
        }
        return to;
    }
    // The bits, 64 tokens to a word, token i at bit i % 64 of word i / 64.
    [[nodiscard]] std::span<const std::uint64_t> words() const { return bits_; }

private:
    std::vector<std::uint64_t> bits_;
};

// The free gaps of a lexed file, or of whole statements of one, into mask
// (replaced). keepCapitals: a header was not found; fileStart: text begins
// the file (a byte-order mark may start it).
void markFreeGaps(std::string_view text, const std::vector<Token>& tokens, const DefinedNames& names,
                  bool keepCapitals, GapMask& mask, bool fileStart = true);

// Writes lines with their free gaps set by the rules.
class Spacer {
public:
    Spacer(const SpacingSettings& settings, const CommandSet& commands) : settings_(settings), commands_(commands) {}

    // What the rules know of the code before a line comes from the line's
    // own tokens and those before it (writeLine): no state carries from
    // one line to the next.
    // Where the layout puts the line and the lines above and below it (-1:
    // as read), for hand alignment; a tab of the text counts to the next
    // multiple of tabSize (0: 8).
    struct LineColumns {
        std::int32_t above = -1;
        std::int32_t self = -1;
        std::int32_t below = -1;
        std::uint16_t tabSize = 8;
    };
    // Appends tokens [first, last) of one line of text (no line end among
    // them, the first one first on its line) with the gaps between them.
    void writeLine(std::string_view text, const std::vector<Token>& tokens, std::size_t first, std::size_t last,
                   const GapMask& mask, const LineColumns& columns, std::string& out) const;

    // What a code token is to the rules.
    enum class Role : std::uint8_t {
        Start,     // before a statement's first token
        Name,      // a word used as a name
        Keyword,   // a command or clause word, "?" and "@" at a statement's start
        Operand,   // a literal, a macro
        Open,      // ( [ {
        Close,     // ) ] }
        Subscript, // the "[" of a subscript
        Comma,
        Binary,    // an assignment or binary operator
        Prefix,    // a unary operator: - + ++ -- @
        Not,       // ! .NOT.
        Postfix,   // ++ -- after an operand
        Member,    // : ->
        Self,      // ::
        Other,
    };

private:
    // prev: the role of the code token before t (Start: t begins its
    // statement); prevDotted: that token is ".AND.", ".T." and the like.
    Role roleOf(std::string_view text, const Token& t, const Token* next, Role prev, bool prevDotted) const;
    // The role of word t before the operator next, of at most two bytes.
    Role commandOrName(std::string_view text, const Token& t, const Token& next, Role prev, bool prevDotted) const;
    // Whether tokens[k], after a run of blanks, stands at the column of a
    // token after a run of blanks on the line above or below, both lines as
    // the layout places them and their gaps as read.
    bool aligned(std::string_view text, const std::vector<Token>& tokens, std::size_t k, const GapMask& mask,
                 const LineColumns& columns) const;

    SpacingSettings settings_;
    const CommandSet& commands_;
};

}  // namespace kelvra::syntax
