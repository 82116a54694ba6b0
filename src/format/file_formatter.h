// file_formatter.h - the bytes of one whole source file into their
// formatted bytes, for the format mode.
//
// Each line goes through the listing's LineFormatter, so case and
// indentation follow the listing's rules; what is around the lines is kept:
// every line end byte for byte, a missing last line end, the bytes from the
// first Ctrl-Z on. Leading and trailing blanks and tabs give way to the new
// indentation; a line longer than 255 bytes is copied as it is, and so is a
// line that could not be formatted within 255 characters (once indented, or
// for a word too long to work on), with a warning for its line number; its
// tab command still moves the lines after it. A file that cannot be
// formatted without loss (in the classic style, a byte 0) comes back as a
// failure with its reason and no output. Indentation starts at 0 for each
// file.
//
// Letter case follows the case policy of the lexer (syntax/case_policy.h),
// word by word; the line formatter only lays the lines out. The lexer also
// tells which lines are kept byte for byte: those inside verbatim regions
// (text blocks, foreign code) and block comments. With verify on, the
// output is lexed again and compared with the input (syntax/equivalence.h):
// a difference leaves the file as it is.
//
// The formatter works on the bytes in memory only: it reads no file, prints
// nothing and touches no process-wide state, so every job of a run owns
// one while the word sets are shared read-only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/comment_scan.h"
#include "format/indenter.h"
#include "format/line_formatter.h"
#include "format/work_beside.h"
#include "syntax/block_table.h"
#include "syntax/case_policy.h"
#include "syntax/equivalence.h"
#include "syntax/layout.h"
#include "syntax/lexer.h"
#include "syntax/spacing.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

// Lines first to last, 1-based, both included.
struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct FileFormatSettings {
    // Tab size and the comment rules; stripComments stays off. Its case
    // settings are not used: cases holds them.
    FormatOptions options;
    syntax::CaseSettings cases;
    bool verify = true;  // the safety check
    // Only for the tests of the safety check: one token of each formatted
    // file is dropped, as a faulty formatter would.
    bool plantDropToken = false;
    // The structured layout (syntax/layout.h) in place of the word sets'
    // tab commands: needs blocks.
    bool structured = false;
    syntax::LayoutSettings layout;
    // The blanks inside lines (syntax/spacing.h): set under the structured
    // layout only.
    syntax::SpacingSettings spacing;
    const syntax::BlockTable* blocks = nullptr;
    // Only the statements that touch these lines are formatted (none: all).
    std::vector<LineRange> ranges;
    // The bytes a window of lines holds at least (it ends at a statement's
    // end after them): its tokens, summary and recased copy, some 5 bytes
    // for each of its bytes, are all the memory formatting takes beyond
    // the file and its result. Only the tests make it smaller.
    std::size_t windowBytes = std::size_t{1} << 20;
    // While a window is formatted, the next one is lexed and the one
    // before checked, each on a thread of its own: for a run with cores to
    // spare. A file of one window runs on the caller's thread alone.
    bool pipelined = false;
};

// Why a file was left unchanged: the 1-based line and what is wrong there.
struct FileFormatFailure {
    std::size_t line = 0;
    std::string reason;
    bool changesProgram = false;  // the safety check refused the result
};

// What a header and the headers it includes define, and those of them not
// found.
struct HeaderDefinitions {
    syntax::DefinedNames names;
    std::vector<std::string> missing;
    // What names refers to (see DefinedNames::attach), kept alive with it.
    std::vector<std::shared_ptr<const void>> parts;
};

// The headers of a file, found by the caller (the core reads no file).
// definitions gives null for a header not found; what it gives stays valid
// until the format call that asked for it returns.
class HeaderSource {
public:
    virtual ~HeaderSource() = default;
    virtual const HeaderDefinitions* definitions(std::string_view includeName) = 0;
};

// What a file's formatting warns of: where (1-based) and what.
struct FileFormatWarning {
    std::size_t line = 0;
    std::string reason;
};

class FileFormatter {
public:
    FileFormatter(const FileFormatSettings& settings, const CommandSet& commands,
                  const FunctionSet& functions)
        : settings_(settings), layout_(layoutOptions(settings.options)),
          lines_(layout_, commands, functions, indenter_), policy_(settings.cases, commands, functions),
          spacer_(settings.spacing, commands)
    {
    }
    FileFormatter(const FileFormatter&) = delete;
    FileFormatter& operator=(const FileFormatter&) = delete;

    // Formats the whole file into out (replaced). False, with the failure
    // and out left empty, when the file cannot be formatted without loss.
    // headers, when given, defines the names of the included headers.
    bool format(std::string_view in, std::string& out, FileFormatFailure& failure,
                HeaderSource* headers = nullptr);

    // The headers that the last file includes and headers did not find
    // (none are looked for when every letter case and every blank is kept).
    [[nodiscard]] const std::vector<std::string>& missingHeaders() const { return missing_; }

    // Lines longer than this are copied as read.
    static constexpr std::size_t kLongestFormatted = Str::kCapacity;

    // What the last format found worth a word (a line kept as read, a block
    // closed by force), in the order of the lines.
    [[nodiscard]] const std::vector<FileFormatWarning>& warnings() const { return warnings_; }
    // The layout of the last format in the structured style: its
    // warnings; the columns of its last window of lines only.
    [[nodiscard]] const syntax::Layout& layout() const { return structure_; }

private:
    static FormatOptions layoutOptions(FormatOptions options);
    // What the writing of lines carries from one window to the next.
    struct WindowCarry {
        bool previousEndCr = false;
        bool statementAsRead = false;  // the line the statement being continued began on was kept as read
        bool planted = false;          // the planted fault is in
        std::size_t warned = 0;        // the layout's warnings taken so far
    };
    // The lines of the window in (its data up to dataEnd, the tail after)
    // onto out by the word sets' tab commands; false, with the failure and
    // out emptied, at a byte 0.
    bool writeClassicWindow(std::string_view in, std::size_t dataEnd, bool recasing, WindowCarry& state,
                            std::string& out, FileFormatFailure& failure);
    // The lines of the window in (its data up to dataEnd, the tail after)
    // onto out, by the summary and the layout of the window, each from the
    // recased text (when recasing) unless it is kept as read.
    void writeWindow(std::string_view in, std::size_t dataEnd, bool first, bool recasing, WindowCarry& state,
                     std::string& out);
    // Marks in selected_ the lines to format under the line ranges.
    void selectLines();
    // One line's text, without its line end, formatted onto out.
    // False, with nothing written, when the line is to be kept as read: too
    // long to lay out, or (with a warning) not within 255 characters.
    bool formatLine(std::string_view text, std::string& out);
    // After the line formatter gave up on a line: the indentation and the
    // comment state as if it had been formatted.
    void keepAsRead(const Indenter& before, const CommentState& commentsBefore);
    // What one formatting of a file comes to.
    enum class Pass : std::uint8_t {
        Done,     // out holds the result
        Failed,   // failure says why
        Unsure,   // the names read from the directive lines alone were not the file's
    };
    // Formats the file, its names read first: in a pass of the lexer over
    // the whole file, or (quickNames) from its directive lines alone.
    Pass formatPass(std::string_view in, std::string& out, FileFormatFailure& failure, HeaderSource* headers,
                    bool quickNames);
    // What the safety check of one window reads: the window of the input,
    // what it was read into and what it became.
    struct WindowCheck {
        std::string_view window;
        std::string_view expected;  // the window with its words in their new case
        std::string_view out;
        const std::vector<syntax::Token>* tokens = nullptr;
        const std::vector<syntax::LexState>* states = nullptr;
        const syntax::GapMask* gaps = nullptr;  // null: no gap is free
        bool fileStart = false;                 // the window starts the file
        std::size_t firstLine = 1;
        std::size_t warnings = 0;  // of warnings_, those told up to its end
    };
    // The buffers of a window while it is lexed ahead or checked behind
    // the one being formatted; each stage swaps them with its own.
    struct WindowBuffers {
        std::vector<syntax::Token> tokens;
        std::vector<syntax::LexState> states;
        std::string recased;
        syntax::GapMask gaps;
        std::string out;
    };
    // The safety check of a window: the 1-based line in the file it
    // refuses, or 0. Carries check_'s state on to the next window.
    std::size_t checkWindow(const WindowCheck& w);
    // The safety check's refusal of line in checking_: failed, out emptied,
    // the warnings of later windows dropped.
    Pass refused(std::size_t line, Pass failed, std::string& out, FileFormatFailure& failure);
    // The names the file and its headers define, and whether a header is
    // missing; quickNames: from the directive lines alone.
    bool collectNames(std::string_view in, HeaderSource* headers, bool quickNames);
    // The names the directive lines define, read each on its own (see
    // collectNames in the .cpp): into names_ and includes_, and the offset
    // of each directive word into directives_.
    void collectDirectiveNames(std::string_view in);
    // Whether the directive words of the window that starts at begin are
    // those collectDirectiveNames found next (the last window: and no more).
    bool sameDirectives(std::size_t begin, bool last);
    // The bytes a window holds at least: pipelined, three windows and the
    // threads' stacks are alive at once, so each takes a quarter.
    [[nodiscard]] std::size_t windowBytes() const
    {
        return settings_.pipelined ? std::max<std::size_t>(settings_.windowBytes / 4, 1) : settings_.windowBytes;
    }
    // Whether the blanks inside lines are set.
    [[nodiscard]] bool spacing() const { return settings_.spacing.normalize && settings_.structured; }
    // Whether the names the file defines are needed: some word or blank may change.
    [[nodiscard]] bool needsNames() const { return !settings_.cases.keepsAll() || spacing(); }
    // Appends the text of the line of the summary at index with its gaps
    // set by the spacing, token moved past its tokens; false when the
    // spacing is off or the line has no tokens where its text starts.
    bool spaced(std::string_view text, std::size_t index, std::size_t& token, std::string& out);
    // The planted fault: the first word of out from from on taken out;
    // false when there is none.
    bool dropOneToken(std::string& out, std::size_t from);

    FileFormatSettings settings_;
    FormatOptions layout_;  // the options, every word's case kept
    Indenter indenter_;
    LineFormatter lines_;
    CommentState comments_;
    syntax::CasePolicy policy_;
    syntax::Spacer spacer_;
    syntax::GapMask gaps_;  // the free gaps of the window, when the spacing is set
    std::size_t lineNumber_ = 0;
    // Reused from file to file, each of one window of lines.
    std::vector<syntax::Token> tokens_;
    std::vector<syntax::LexState> states_;  // the lexer's state at each line start, for the check
    syntax::EquivalenceCheck check_;
    WindowCheck checking_;  // what the check of the last window checked reads
    // Pipelined: the buffers of the window being checked and of the one
    // being lexed, and what the one being formatted becomes.
    WindowBuffers aside_;
    WindowBuffers ahead_;
    std::string windowOut_;
    WorkBeside lexing_;        // lexes ahead_
    WorkBeside checkingWork_;  // checks checking_
    std::vector<std::string> includes_;
    std::vector<std::uint32_t> directives_;  // where the directive lines' directive words stand
    std::size_t directivesSeen_ = 0;          // of them, those the windows so far hold
    std::vector<std::string> missing_;
    syntax::DefinedNames names_;
    syntax::DefinedNames variables_;  // the names the file declares or assigns
    std::string recased_;
    std::vector<FileFormatWarning> warnings_;
    syntax::FileSummary summary_;
    syntax::Layout structure_;
    std::vector<char> selected_;
};

}  // namespace kelvra
