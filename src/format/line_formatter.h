// line_formatter.h - one source line into its listed form.
//
// format runs six stages in a fixed order: the whole-line comment test, the
// stripping of a trailing "&&" comment under /S, the cutting out of the
// protected pieces (quoted strings and, unless stripping, the trailing
// comment), the word scan, the putting back of the pieces, and last the
// indentation. The word scan never changes the line's length nor moves a
// blank, so the pieces go back exactly where they were cut.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/lister_options.h"
#include "format/indenter.h"
#include "format/word_plan.h"
#include "text/str.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

struct ProtectedPiece {
    std::uint16_t start = 0;  // 1-based position it was cut at; 0 marks a free slot
    std::uint16_t end = 0;    // position of its last character when it was cut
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
    LineFormatter(const ListerOptions& options, const CommandSet& commands,
                  const FunctionSet& functions, Indenter& indenter)
        : options_(options), commands_(commands), functions_(functions), indenter_(indenter)
    {
    }

    // Rewrites a trimmed, non-blank line in place.
    void format(Str& line)
    {
        if (formatWords(line)) indenter_.apply(line, options_.tabSize);
    }
    // Every stage but the last: the line is left without its indentation,
    // the indenter holds the line's tab command. False when the line was
    // removed (a whole-line comment under /S) and gets no indentation.
    bool formatWords(Str& line);

    // Stage 2: under /S, cuts the line before its last "&&" unless a quote
    // follows it. A "*" in the middle of a line is multiplication and stays.
    static void stripTrailingComments(Str& line);
    // Stage 3: cuts out quoted strings (single quotes first, then double
    // quotes), then, unless comments are stripped, the "&&" and "*" comment
    // pieces, each from the character before its marker to the line's end.
    void cutProtectedPieces(Str& line, PieceTable& pieces) const;
    // Stage 4: classifies each blank-separated word and converts its case.
    void scanWords(Str& line);
    // Classifies one word of the line and converts it; word may point into line.
    void classifyWord(Str& line, std::string_view word);
    // Stage 5: puts the pieces back, last cut first.
    static void restoreProtectedPieces(Str& line, const PieceTable& pieces);

private:
    void classifyWord(Str& line, std::string_view word, std::uint32_t hash);
    // What classifying word does, worked out without touching the line.
    void planWord(std::string_view word, WordPlan& plan) const;

    const ListerOptions& options_;
    const CommandSet& commands_;
    const FunctionSet& functions_;
    Indenter& indenter_;
    PieceTable pieces_;  // used by one call of format at a time
    WordCache cache_;
};

}  // namespace kelvra
