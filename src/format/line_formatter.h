// line_formatter.h - one source line into its listed form.
//
// format runs six stages in a fixed order: the whole-line comment test, the
// stripping of a trailing "&&" comment under /S, the cutting out of the
// protected pieces (quoted strings and, unless stripping, the trailing
// comment), the word scan, the putting back of the pieces, and last the
// indentation. The word scan never changes the line's length nor moves a
// blank, so the pieces go back exactly where they were cut.
//
// Under /M a line that holds a "//" or "/*" comment outside its strings is
// read from the left instead: its strings and comments are the protected
// pieces, and the lister keeps the state that crosses lines (an open block
// comment, a text block) in a CommentState for each file.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/comment_scan.h"
#include "format/indenter.h"
#include "format/word_plan.h"
#include "text/str.h"
#include "text/word_recaser.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

// The settings the line formatter works by, filled once from the options.
struct FormatOptions {
    bool stripComments = false;      // /S
    bool modernComments = false;     // /M: "//" and "/* */" comments, text blocks
    std::uint16_t tabSize = 3;       // /Tx
    std::uint16_t commandCase = 2;   // /Cx, a CaseSetting
    std::uint16_t functionCase = 2;  // /Fx
    std::uint16_t variableCase = 2;  // /Vx
};

struct ProtectedPiece {
    std::uint16_t start = 0;  // 1-based position it was cut at
    Str text;
};

// The slots from 0 up to next are taken; the others are free.
struct PieceTable {
    static constexpr int kSlots = 20;
    ProtectedPiece slots[kSlots];
    int next = 0;  // the next free slot
};

class LineFormatter {
public:
    LineFormatter(const FormatOptions& options, const CommandSet& commands,
                  const FunctionSet& functions, Indenter& indenter)
        : options_(options), commands_(commands), functions_(functions), indenter_(indenter)
    {
    }

    // Rewrites a trimmed, non-blank line in place.
    void format(Str& line)
    {
        if (recaser_ != nullptr) recaser_->recase(line);
        formatPlain(line);
    }
    // The word scan still finds the tab commands, but the recaser, when
    // given, changes the letter case first (the options then keep it): what
    // the new modes put in place of the word scan's case changes.
    void setRecaser(WordRecaser* recaser) { recaser_ = recaser; }
    // Every stage but the last: the line is left without its indentation,
    // the indenter holds the line's tab command. False when the line was
    // removed (a whole-line comment under /S) and gets no indentation.
    bool formatWords(Str& line);
    // The same under the options, with /M: notes in state whether the line
    // leaves a block comment or a text block open for the lines after it.
    void format(Str& line, CommentState& state);
    // Under /M, for a line as read (not trimmed) while state is pending:
    // true when the line is to be written as it stands, because it begins
    // inside a block comment or a text block. Under /S the comment is taken
    // out of such a line first; what is left of it is code after "*/". False
    // for the "endtext" line, which is formatted as usual.
    bool passesThrough(Str& line, CommentState& state) const;

    // Stage 2: under /S, cuts the line before its last "&&" unless a quote
    // follows it. A "*" in the middle of a line is multiplication and stays.
    static void stripTrailingComments(Str& line);
    // Stage 3: cuts out quoted strings (single quotes first, then double
    // quotes), then, unless comments are stripped, the "&&" and "*" comment
    // pieces, each from the character before its marker to the line's end.
    void cutProtectedPieces(Str& line, PieceTable& pieces) const;
    // Stage 4: classifies each blank-separated word and converts its case.
    void scanWords(Str& line);
    // Stage 5: puts the pieces back, last cut first.
    static void restoreProtectedPieces(Str& line, const PieceTable& pieces);

private:
    void formatPlain(Str& line)
    {
        if (formatWords(line)) indenter_.apply(line, options_.tabSize);
    }
    // Classifies one word of the line and converts it; word may point into
    // line, and hash is its hashBytes.
    void classifyWord(Str& line, std::string_view word, std::uint32_t hash);
    // A line that holds a "//" or "/*" comment outside its strings.
    void formatModern(Str& line, CommentState& state);
    // Rebuilds line from source without comments: under /S.
    static void dropComments(Str& line, std::string_view source);
    // Cuts the strings and comments of source out into pieces, left to
    // right, and leaves the code in line.
    void cutModernPieces(Str& line, std::string_view source, PieceTable& pieces) const;
    // What classifying word does, worked out without touching the line: a
    // command word, else its function pieces and the text after them, else
    // a variable.
    void planWord(std::string_view word, WordPlan& plan) const;
    // The function pieces of word into plan; false when it names none.
    bool planFunctionPieces(std::string_view word, std::string_view lower, WordPlan& plan) const;

    const FormatOptions& options_;
    const CommandSet& commands_;
    const FunctionSet& functions_;
    Indenter& indenter_;
    WordRecaser* recaser_ = nullptr;
    PieceTable pieces_;  // used by one call of format at a time
    WordCache cache_;
};

}  // namespace kelvra
