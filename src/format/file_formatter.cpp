// file_formatter.cpp - splitting a file into lines and line ends, and
// formatting each line.
//
// A line ends at CR together with the LFs right after it, or at an LF that
// follows no CR: the same lines the listing reads. The data ends at the
// first Ctrl-Z; what follows it, the Ctrl-Z too, is copied unchanged.
//
// Where the listing would stop with run-time error 303 (a formatted line
// would reach 255 characters: once indented, or when one word is so long
// that working on it would), the line formatter raises a Failure; here it
// means that the file is left as it is, for the reason the failure gives.
#include "format/file_formatter.h"

#include <cstring>

#include "format/case_converter.h"
#include "syntax/line_summary.h"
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

bool FileFormatter::formatLine(std::string_view text, std::string& out)
{
    if (text.size() > kLongestFormatted) {
        // Kept as read; sets no tab command, but the comments it opens or
        // closes count for the lines after it.
        if (settings_.options.modernComments) followComments(text, comments_);
        out.append(text);
        return true;
    }
    // A line inside a block comment or a text block is kept byte for byte
    // and sets no tab command; the state follows where such blocks open
    // and close.
    if (settings_.options.modernComments && comments_.pending()) {
        Str asRead(text);
        if (lines_.passesThrough(asRead, comments_)) {
            out.append(text);
            return true;
        }
    }
    std::string_view trimmed = trimBlanksAndTabs(text);
    if (trimmed.empty()) return true;
    Str line(trimmed);
    try {
        lines_.format(line, comments_);
    } catch (const Failure& failure) {
        reason_ = failure.cause;
        return false;
    }
    out.append(line.view());
    return true;
}

bool FileFormatter::format(std::string_view in, std::string& out, FileFormatFailure& failure)
{
    warnings_.clear();
    if (settings_.structured && settings_.blocks != nullptr) return formatStructured(in, out, failure);
    indenter_ = Indenter{};
    comments_ = CommentState{};
    out.clear();
    out.reserve(in.size() + in.size() / 4);
    const std::size_t dataEnd = std::min(in.find(kCtrlZ), in.size());
    std::size_t pos = 0;
    std::size_t lineNumber = 0;
    bool previousEndCr = false;
    while (pos < dataEnd) {
        ++lineNumber;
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
        } else if (!formatLine(text, out)) {
            failure = {lineNumber, "line " + std::to_string(lineNumber) + ": " + reason_};
            out.clear();
            return false;
        }
        out.append(in.substr(end, next - end));
        pos = next;
    }
    out.append(in.substr(dataEnd));
    return true;
}

void FileFormatter::appendCased(std::string_view trimmed, std::string& out)
{
    const FormatOptions& o = settings_.options;
    const bool keep = o.commandCase >= kCaseAsIs && o.functionCase >= kCaseAsIs && o.variableCase >= kCaseAsIs;
    if (keep || trimmed.size() >= kLongestFormatted) {
        out.append(trimmed);
        return;
    }
    // The word case of the line formatter, without its indentation: the
    // indenter starts afresh on every line, and what it puts in front of
    // the line is taken off again.
    Str line(trimmed);
    CommentState state;
    indenter_ = Indenter{};
    try {
        lines_.format(line, state);
    } catch (const Failure&) {
        out.append(trimmed);
        return;
    }
    std::string_view cased = line.view();
    while (!cased.empty() && cased[0] == ' ') cased.remove_prefix(1);
    out.append(cased);
}

void FileFormatter::selectLines()
{
    const std::size_t n = summary_.lines.size();
    selected_.assign(n, settings_.ranges.empty() ? 1 : 0);
    if (settings_.ranges.empty()) return;
    for (const LineRange& r : settings_.ranges) {
        for (std::size_t i = r.first; i <= r.last && i <= n; ++i) {
            if (i >= 1) selected_[i - 1] = 1;
        }
    }
    // A statement is formatted whole: from the line it starts on through
    // its continuation lines.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        if (i < n && summary_.lines[i].kind == syntax::LineKind::Continuation) continue;
        bool any = false;
        for (std::size_t k = start; k < i; ++k) any = any || selected_[k] != 0;
        if (any) {
            for (std::size_t k = start; k < i; ++k) selected_[k] = 1;
        }
        start = i;
    }
}

bool FileFormatter::formatStructured(std::string_view in, std::string& out, FileFormatFailure& failure)
{
    out.clear();
    const std::size_t dataEnd = std::min(in.find(kCtrlZ), in.size());
    if (const void* zero = std::memchr(in.data(), 0, dataEnd); zero != nullptr) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(zero) - in.data());
        std::size_t lineNumber = 1;
        for (std::size_t i = 0; i < at; ++i) {
            if (in[i] == '\r') {
                while (i + 1 < at && in[i + 1] == '\n') ++i;
                ++lineNumber;
            } else if (in[i] == '\n') {
                ++lineNumber;
            }
        }
        failure = {lineNumber, "line " + std::to_string(lineNumber) + " holds a byte 0"};
        return false;
    }
    syntax::summarize(in, settings_.options.modernComments, summary_);
    if (summary_.skipFile) {
        out.assign(in);
        return true;
    }
    syntax::layOut(summary_, *settings_.blocks, settings_.layout, layout_);
    for (const syntax::LayoutWarning& w : layout_.warnings) {
        warnings_.push_back("line " + std::to_string(w.line + 1) + ": " + w.text);
    }
    selectLines();
    out.reserve(in.size() + in.size() / 4);
    const std::size_t n = summary_.lines.size();
    bool previousEndCr = false;
    for (std::size_t i = 0; i < n; ++i) {
        const syntax::LineSummary& line = summary_.lines[i];
        const std::size_t next = i + 1 < n ? summary_.lines[i + 1].begin : dataEnd;
        const std::string_view text = in.substr(line.begin, line.end - line.begin);
        const std::int32_t column = layout_.columns[i];
        const bool endCr = line.end < dataEnd && in[line.end] == '\r';
        if (column == syntax::kKeepLine || selected_[i] == 0) {
            out.append(text);
        } else if (line.kind == syntax::LineKind::Blank) {
            // Blanks stay where the line would vanish without them (see format).
            if (!text.empty() && (line.end == dataEnd || (previousEndCr && in[line.end] == '\n'))) out.append(text);
        } else {
            std::string_view trimmed = in.substr(line.indentEnd, line.end - line.indentEnd);
            while (!trimmed.empty() && isBlankOrTab(trimmed.back())) trimmed.remove_suffix(1);
            out.append(static_cast<std::size_t>(column), ' ');
            if (line.kind == syntax::LineKind::Code || line.kind == syntax::LineKind::Continuation) {
                appendCased(trimmed, out);
            } else {
                out.append(trimmed);
            }
        }
        previousEndCr = endCr;
        out.append(in.substr(line.end, next - line.end));
    }
    out.append(in.substr(dataEnd));
    return true;
}

}  // namespace kelvra
