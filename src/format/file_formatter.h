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
// formatted without loss (a byte 0) comes back as a failure with its reason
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
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

struct FileFormatSettings {
    // Case settings, tab size and the comment rules; stripComments stays off.
    FormatOptions options;
};

// Why a file was left unchanged: the 1-based line and what is wrong there.
struct FileFormatFailure {
    std::size_t line = 0;
    std::string reason;
};

// A line kept as read because it could not be formatted: where and why.
struct FileFormatWarning {
    std::size_t line = 0;  // 1-based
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

    // The warnings of the last call of format, in the order of the lines.
    [[nodiscard]] const std::vector<FileFormatWarning>& warnings() const { return warnings_; }

    // Lines longer than this are copied as read.
    static constexpr std::size_t kLongestFormatted = Str::kCapacity;

private:
    // One line's text, without its line end, formatted onto out.
    void formatLine(std::string_view text, std::string& out);
    // After the line formatter gave up on text: the line as read onto out,
    // the indentation and comment state as if it had been formatted.
    void keepAsRead(std::string_view text, const Indenter& before, const CommentState& commentsBefore,
                    std::string& out);

    FileFormatSettings settings_;
    Indenter indenter_;
    LineFormatter lines_;
    CommentState comments_;
    std::size_t lineNumber_ = 0;
    std::vector<FileFormatWarning> warnings_;
};

}  // namespace kelvra
