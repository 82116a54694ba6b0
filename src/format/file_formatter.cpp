// file_formatter.cpp - splitting a file into lines and line ends, and
// formatting each line.
//
// A line ends at CR together with the LFs right after it, or at an LF that
// follows no CR: the same lines the listing reads. The data ends at the
// first Ctrl-Z; what follows it, the Ctrl-Z too, is copied unchanged.
//
// Where the listing would stop with run-time error 303 (a formatted line
// would reach 255 characters: once indented, or when one word is so long
// that working on it would), the line formatter raises a Failure; here the
// line is kept as read, with a warning, and the rest of the file is
// formatted.
#include "format/file_formatter.h"

#include <cstring>

#include "text/failure.h"
#include "text/line_reader.h"

namespace kelvra {

namespace {

bool isBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanksAndTabs(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isBlankOrTab(text[b])) ++b;
    while (e > b && isBlankOrTab(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// What a line that is not formatted does to the comment state: the line
// formatter's reading, for a line too long to go through it. Such a line may
// open or close a block comment or a text block like any other.
void followComments(std::string_view text, CommentState& state)
{
    if (state.inBlock) {
        const std::size_t close = blockCommentEnd(text, 0);
        if (close != std::string_view::npos) state.inBlock = endsInBlockComment(text, close);
        return;
    }
    if (state.inText) {
        if (!closesTextBlock(text)) return;
        state.inText = false;
    }
    const std::string_view line = trimBlanksAndTabs(text);
    // A line that starts as a classic comment opens no block comment.
    const bool classic = line.substr(0, 1) == "*" || line.substr(0, 2) == "&&";
    state.inBlock = !classic && endsInBlockComment(line, 0);
    if (opensTextBlock(line)) state.inText = true;
}

}  // namespace

void FileFormatter::formatLine(std::string_view text, std::string& out)
{
    if (text.size() > kLongestFormatted) {
        // Kept as read; sets no tab command, but the comments it opens or
        // closes count for the lines after it.
        if (settings_.options.modernComments) followComments(text, comments_);
        out.append(text);
        return;
    }
    // A line inside a block comment or a text block is kept byte for byte
    // and sets no tab command; the state follows where such blocks open
    // and close.
    if (settings_.options.modernComments && comments_.pending()) {
        Str asRead(text);
        if (lines_.passesThrough(asRead, comments_)) {
            out.append(text);
            return;
        }
    }
    std::string_view trimmed = trimBlanksAndTabs(text);
    if (trimmed.empty()) return;
    Str line(trimmed);
    const Indenter indenterBefore = indenter_;
    const CommentState commentsBefore = comments_;
    try {
        lines_.format(line, comments_);
    } catch (const Failure& failure) {
        warnings_.push_back({lineNumber_, failure.cause});
        keepAsRead(text, indenterBefore, commentsBefore, out);
        return;
    }
    out.append(line.view());
}

void FileFormatter::keepAsRead(std::string_view text, const Indenter& before, const CommentState& commentsBefore,
                               std::string& out)
{
    // The failure may come after the indentation was moved for this line:
    // start again from before it, with the tab command the words set, and
    // move it as for an empty line.
    const std::uint16_t tabCommand = indenter_.pending();
    indenter_ = before;
    indenter_.setPending(tabCommand);
    Str none;
    try {
        indenter_.apply(none, settings_.options.tabSize);
    } catch (const Failure&) {
        // Indented 255 or more: every line from here on is kept as read.
        indenter_.setPending(kTabNone);
    }
    comments_ = commentsBefore;
    if (settings_.options.modernComments) followComments(text, comments_);
    out.append(text);
}

bool FileFormatter::format(std::string_view in, std::string& out, FileFormatFailure& failure)
{
    indenter_ = Indenter{};
    comments_ = CommentState{};
    warnings_.clear();
    out.clear();
    out.reserve(in.size() + in.size() / 4);
    const std::size_t dataEnd = std::min(in.find(kCtrlZ), in.size());
    std::size_t pos = 0;
    std::size_t lineNumber = 0;
    bool previousEndCr = false;
    while (pos < dataEnd) {
        ++lineNumber;
        lineNumber_ = lineNumber;
        std::size_t end = pos;
        while (end < dataEnd && in[end] != '\r' && in[end] != '\n') ++end;
        std::string_view text = in.substr(pos, end - pos);
        std::size_t next = end;
        if (next < dataEnd) {
            if (in[next++] == '\r') {
                while (next < dataEnd && in[next] == '\n') ++next;
            }
        }
        if (std::memchr(text.data(), 0, text.size()) != nullptr) {
            failure = {lineNumber, "line " + std::to_string(lineNumber) + " holds a byte 0"};
            out.clear();
            return false;
        }
        // A blank line keeps its blanks where it would vanish without them:
        // the last line, without a line end, or a line ended by LF after a
        // line ended by LF after a line end that starts with CR (they would
        // read as one line end).
        bool keepBlank = !text.empty() && trimBlanksAndTabs(text).empty() &&
                         (end == dataEnd || (previousEndCr && in[end] == '\n'));
        previousEndCr = end < dataEnd && in[end] == '\r';
        if (keepBlank) {
            out.append(text);
        } else {
            formatLine(text, out);
        }
        out.append(in.substr(end, next - end));
        pos = next;
    }
    out.append(in.substr(dataEnd));
    return true;
}

}  // namespace kelvra
