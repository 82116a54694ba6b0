// layout.h - the structured layout: the indentation of each line from the
// program's blocks.
//
// The engine is a pure function over a summary of the file: for each
// physical line what it is (blank, code, a continuation of a statement, a
// whole-line comment, inside a block comment, verbatim, a preprocessor
// line), and for each statement that starts on it, its first words. It
// reads no bytes but those words and the lines' leading white space, so any
// reader of the language that can tell lines and statements apart can feed
// it (syntax/line_summary.h is the one the formatter uses).
//
// The rules:
// - Only a statement's first words open, continue or close a block; each
//   statement of a line counts, and a line stands at the level of its first
//   statement.
// - A routine header stands at column 0 and its body one step in (or at 0
//   when routine bodies are flat); a routine ends where the next one or a
//   class declaration starts. A routine header or the end of a class
//   declaration closes whatever is still open, with a warning naming the
//   line where the unclosed block began.
// - A closer or middle word with no block of its own open keeps the level
//   and is warned about; one that belongs to a block further out closes the
//   blocks inside it, with a warning for each. A word of the table's
//   close-any list (END) closes the innermost block that is no routine.
// - A routine whose blocks do not balance (a closer or middle word with no
//   block, a block closed by a closer of an outer one, by the next routine
//   or by the end of a class declaration) is kept as read, every line of it,
//   with one warning: its first fault and the routine's header (the lines
//   before the first routine count as one). The whole-line comments just
//   before the next routine are placed as comments are, beside the kept
//   routine's last line as read. With unbalanced = Format it
//   is laid out all the same, with a warning for each fault. Laid out a
//   window at a time, only the routine's lines in the window that ends it
//   are kept (the others were laid out with theirs). Blocks still
//   open at the end of the file are no fault: a fragment is laid out as it
//   stands.
// - Branches of a case block stand at its level (flat) or one step in
//   (nested), their bodies one step further.
// - Preprocessor lines stand at column 0 and open nothing, or are indented
//   by the nesting of #if (nested). The branches of an #if each start from
//   the blocks open at the #if; after #endif the first branch's state goes
//   on (up to kDeepestBranches levels of #if).
// - A continuation line keeps its offset from the statement's first line
//   (keep) or stands one step in from it (indent).
// - A whole-line comment keeps its relation to the code as read: at the
//   next code line's indentation it goes with that line; at the previous
//   line's, or deeper than a line that opened a block, it stays with that
//   line or in that body; lined up under the previous line's trailing
//   comment, or deeper than both lines, it keeps its offset from them.
// - A block comment moves as one piece: the lines inside it shift as its
//   first line does, or, when one would pass column 0, none of them does.
// - Lines of verbatim regions are kept as read.
// - A line that would stand past kDeepestColumn is kept as read, with its
//   continuation lines and the comments that take its level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/block_table.h"

namespace kelvra::syntax {

enum class LineKind : std::uint8_t {
    Blank,         // nothing but blanks and tabs
    Code,          // a statement starts on it
    Continuation,  // the next line of a statement (or directive) that ended in ";"
    Comment,       // a whole-line comment, or the first line of a block comment
    InComment,     // begins inside a block comment: kept as read
    Verbatim,      // a text block, foreign code, a region the markers keep: kept as read
    Directive,     // a preprocessor line
};

// A word of a statement: where it is in its line.
struct WordSpan {
    std::uint32_t offset = 0;  // from the line's first byte
    std::uint32_t size = 0;
};

struct StatementHead {
    std::uint32_t line = 0;  // 0-based, in FileSummary::lines
    std::uint8_t count = 0;
    // The first word is used as a name (assigned, sent a message,
    // subscripted), so it is no keyword.
    bool name = false;
    // The first word is followed directly by "(": a call, unless written in full.
    bool call = false;
    WordSpan words[kPhraseWords];
};

struct LineSummary {
    // Offsets in a file shorter than 4 GiB (kMaxInput), which keeps the
    // summary of a line at 20 bytes.
    std::uint32_t begin = 0;      // the line's text in the file, without its line end
    std::uint32_t indentEnd = 0;  // one past its leading blanks and tabs
    std::uint32_t end = 0;
    LineKind kind = LineKind::Blank;
    // Kept as read whatever its kind: between markers that turn the
    // formatter off, and the markers themselves; a line with a form feed
    // in its leading white space.
    bool keep = false;
    std::uint16_t statements = 0;      // how many start on the line
    std::uint32_t firstStatement = 0;  // index into FileSummary::statements
};

// A comment that ends a line of code: where it starts in its line.
struct TrailingComment {
    std::uint32_t line = 0;
    std::uint32_t offset = 0;
};

// For a Directive line, its statement holds the directive's word, without
// the "#", as its first word.
struct FileSummary {
    std::string_view text;
    // The 0-based number in the file of lines[0]: a summary may be one
    // window of a file's lines (syntax/line_summary.h); StatementHead::line
    // counts from it.
    std::size_t firstLine = 0;
    std::size_t start = 0;  // the first line's first byte: 3 after a UTF-8 byte-order mark
    std::vector<LineSummary> lines;
    std::vector<StatementHead> statements;
    std::vector<TrailingComment> trailing;  // in the order of the lines
    bool skipFile = false;  // a skip-file marker: the whole file is kept
};

enum class CaseIndent : std::uint8_t { Flat, Nested };
enum class Directives : std::uint8_t { Column0, Nested, Keep };
enum class Continuation : std::uint8_t { Keep, Indent };
// A routine whose blocks do not balance: kept as read, or laid out all the same.
enum class Unbalanced : std::uint8_t { KeepRoutine, Format };

struct LayoutSettings {
    std::uint16_t tabSize = 3;
    bool routineBodiesIndented = true;
    CaseIndent caseIndent = CaseIndent::Flat;
    Directives directives = Directives::Column0;
    Continuation continuation = Continuation::Keep;
    Unbalanced unbalanced = Unbalanced::KeepRoutine;
};

// A line that is kept as read has this column.
inline constexpr std::int32_t kKeepLine = -1;

// The deepest indentation laid out. A line whose level would stand further
// in is kept as read, with one warning where a run of such lines starts:
// so blocks nested without bound (thousands of IFs) cost what their lines
// do as read, not their depth times the tab size for each line.
inline constexpr std::int32_t kDeepestColumn = 255;

// The deepest #if whose branches each start from the blocks open at it;
// the branches of one nested deeper are read one after the other, with a
// warning at the first such #if.
inline constexpr std::size_t kDeepestBranches = 32;

struct LayoutWarning {
    std::size_t line = 0;  // 0-based, where it was noticed
    std::string text;
    // A block closed by force: the line of its opener (0-based) and the
    // opener as the block table writes it; -1 and empty for the others.
    std::int64_t opener = -1;
    std::string openerWords;
    // Under keep-routine, the routine kept as read for it ("FUNCTION Main is
    // kept as read"), which text ends with too; empty when none is.
    std::string kept;
};

struct Layout {
    std::vector<std::int32_t> columns;  // for each line: its indentation, or kKeepLine
    std::vector<LayoutWarning> warnings;
    std::size_t openAtEnd = 0;  // blocks other than routines still open at the end
};

// Whether the first line's leading blanks stand next to a UTF-8 byte-order
// mark (after one, or before one): the line is then kept as read, since
// blanks put or taken there would change how the mark is read.
bool blanksBesideMark(const FileSummary& summary);

// The columns of every line of the summary into out (replaced).
void layOut(const FileSummary& summary, const BlockTable& table, const LayoutSettings& settings, Layout& out);

class Engine;

// The layout of a file given as consecutive windows of its lines (each a
// FileSummary with its firstLine), with the open blocks, the last line of
// code and the rest carried from one to the next, for a reader that keeps
// only a window's summary at a time. The layout of a line depends on the
// lines before it, but for a whole-line comment, which waits for the next
// line of code, and a block comment's lines, which follow its first line:
// so each window but the last must end where no whole-line comment waits
// (syntax::LinesStop's settled) and outside a block comment. The result is
// the same as layOut's over the whole file.
class LayoutStream {
public:
    LayoutStream(const BlockTable& table, const LayoutSettings& settings);
    ~LayoutStream();
    LayoutStream(const LayoutStream&) = delete;
    LayoutStream& operator=(const LayoutStream&) = delete;

    // The columns of the window's lines into out.columns (replaced); its
    // warnings appended to out.warnings, with their lines in the file. In
    // the last window, the comments still waiting take the level at the
    // end, and out.openAtEnd is set.
    void window(const FileSummary& summary, Layout& out, bool last);

private:
    std::unique_ptr<Engine> engine_;
};

// The width of leading white space as read: a tab goes to the next multiple
// of the tab size (of 8 when the tab size is 0).
std::size_t leadingWidth(std::string_view indent, std::uint16_t tabSize);
// The column after text written from column on, tabs counted so.
std::size_t advance(std::size_t column, std::string_view text, std::uint16_t tabSize);

}  // namespace kelvra::syntax
