// file_formatter.h - the bytes of one whole source file into their
// formatted bytes, for the format mode.
//
// Each line goes through the listing's LineFormatter, so case and
// indentation follow the listing's rules; what is around the lines is kept:
// every line end byte for byte, a missing last line end, the bytes from the
// first Ctrl-Z on. Leading and trailing blanks and tabs give way to the new
// indentation; a line longer than 255 bytes is copied as it is. A file that
// cannot be formatted without loss comes back as a failure with its reason
// and no output. Indentation starts at 0 for each file.
//
// The formatter works on the bytes in memory only: it reads no file, prints
// nothing and touches no process-wide state, so every job of a run owns
// one while the word sets are shared read-only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/comment_scan.h"
#include "format/indenter.h"
#include "format/line_formatter.h"
#include "syntax/block_table.h"
#include "syntax/layout.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

// Lines first to last, 1-based, both included.
struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct FileFormatSettings {
    // Case settings, tab size and the comment rules; stripComments stays off.
    FormatOptions options;
    // The structured layout (syntax/layout.h) in place of the word sets'
    // tab commands: needs blocks.
    bool structured = false;
    syntax::LayoutSettings layout;
    const syntax::BlockTable* blocks = nullptr;
    // Only the statements that touch these lines are formatted (none: all).
    std::vector<LineRange> ranges;
};

// Why a file was left unchanged: the 1-based line and what is wrong there.
struct FileFormatFailure {
    std::size_t line = 0;
    std::string reason;
};

class FileFormatter {
public:
    FileFormatter(const FileFormatSettings& settings, const CommandSet& commands,
                  const FunctionSet& functions)
        : settings_(settings), lines_(settings_.options, commands, functions, indenter_)
    {
    }
    FileFormatter(const FileFormatter&) = delete;
    FileFormatter& operator=(const FileFormatter&) = delete;

    // Formats the whole file into out (replaced). False, with the failure
    // and out left empty, when the file cannot be formatted without loss.
    bool format(std::string_view in, std::string& out, FileFormatFailure& failure);

    // Lines longer than this are copied as read.
    static constexpr std::size_t kLongestFormatted = Str::kCapacity;

    // What the last format found worth a word but formatted anyway, each
    // "line N: what".
    [[nodiscard]] const std::vector<std::string>& warnings() const { return warnings_; }
    // The layout of the last format in the structured style.
    [[nodiscard]] const syntax::Layout& layout() const { return layout_; }

private:
    bool formatStructured(std::string_view in, std::string& out, FileFormatFailure& failure);
    // The trimmed text of a line of code with the word case of the
    // settings, onto out.
    void appendCased(std::string_view trimmed, std::string& out);
    // Marks in selected_ the lines to format under the line ranges.
    void selectLines();

    // One line's text, without its line end, formatted onto out.
    bool formatLine(std::string_view text, std::string& out);

    FileFormatSettings settings_;
    Indenter indenter_;
    LineFormatter lines_;
    CommentState comments_;
    std::string reason_;  // why the last line could not be formatted
    std::vector<std::string> warnings_;
    syntax::FileSummary summary_;
    syntax::Layout layout_;
    std::vector<char> selected_;
};

}  // namespace kelvra
