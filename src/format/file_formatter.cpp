// file_formatter.cpp - splitting a file into lines and line ends, and
// formatting each line.
//
// A line ends at CR together with the LFs right after it, or at an LF that
// follows no CR: the same lines the listing reads. The data ends at the
// first Ctrl-Z; what follows it, the Ctrl-Z too, is copied unchanged.
//
// The lexer reads the whole file first: it finds the lines kept as read,
// and the case policy rewrites the words of a copy of the input, which the
// lines are then laid out from. A line longer than 255 bytes keeps its
// layout as read.
//
// Where the listing would stop with run-time error 303 (a formatted line
// would reach 255 characters: once indented, or when one word is so long
// that working on it would), the line formatter raises a Failure; here it
// means that the file is left as it is, for the reason the failure gives.
#include "format/file_formatter.h"

#include <cstring>

#include "format/case_converter.h"
#include "syntax/equivalence.h"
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

}  // namespace

FormatOptions FileFormatter::layoutOptions(FormatOptions options)
{
    options.commandCase = kCaseAsIs;
    options.functionCase = kCaseAsIs;
    options.variableCase = kCaseAsIs;
    options.stripComments = false;
    return options;
}

bool FileFormatter::formatLine(std::string_view text, std::string& out)
{
    if (text.size() > kLongestFormatted) {
        out.append(text);  // kept as read; it sets no tab command
        return true;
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

bool FileFormatter::collectNames(std::string_view in, HeaderSource* headers)
{
    names_.clear();
    includes_.clear();
    missing_.clear();
    if (settings_.cases.keepsAll()) return false;  // no word changes: no name is needed
    syntax::collectDefinitions(in, tokens_, names_, &includes_);
    bool keepCapitals = false;
    for (const std::string& name : includes_) {
        const HeaderDefinitions* found = headers != nullptr ? headers->definitions(name) : nullptr;
        if (found != nullptr) {
            names_.merge(found->names);
            if (!found->missing.empty()) keepCapitals = true;
            missing_.insert(missing_.end(), found->missing.begin(), found->missing.end());
        } else {
            keepCapitals = true;
            missing_.push_back(name);
        }
    }
    return keepCapitals;
}

bool FileFormatter::format(std::string_view in, std::string& out, FileFormatFailure& failure,
                           HeaderSource* headers)
{
    indenter_ = Indenter{};
    comments_ = CommentState{};
    out.clear();
    out.reserve(in.size() + in.size() / 4);
    if (in.size() > syntax::kMaxInput) {
        failure = {0, "4 GiB or larger, too large to format"};
        return false;
    }
    const syntax::LexOptions lexOptions{settings_.options.modernComments};
    syntax::lexFile(in, lexOptions, tokens_);
    const bool keepCapitals = collectNames(in, headers);
    // The words in their new case; with every case kept, the input itself.
    const bool recasing = !settings_.cases.keepsAll();
    if (recasing) {
        recased_.assign(in);
        policy_.reset();
        policy_.apply(recased_.data(), tokens_.data(), tokens_.data() + tokens_.size(), names_, keepCapitals);
    }
    const std::string_view text = recasing ? std::string_view(recased_) : in;
    const std::size_t dataEnd = std::min(in.find(kCtrlZ), in.size());
    std::size_t pos = 0;
    std::size_t lineNumber = 0;
    std::size_t token = 0;
    bool previousEndCr = false;
    while (pos < dataEnd) {
        ++lineNumber;
        const syntax::LineSpan span = syntax::lineAt(text, pos, dataEnd);
        const std::size_t end = span.end;
        std::string_view line = text.substr(pos, end - pos);
        if (std::memchr(line.data(), 0, line.size()) != nullptr) {
            failure = {lineNumber, "line " + std::to_string(lineNumber) + " holds a byte 0"};
            out.clear();
            return false;
        }
        // A line that begins inside a verbatim region or a block comment is
        // kept byte for byte.
        while (token < tokens_.size() && tokens_[token].offset < pos) ++token;
        bool asRead = false;
        if (token < tokens_.size() && tokens_[token].offset < end) {
            const syntax::Token& first = tokens_[token];
            asRead = first.kind == syntax::TokenKind::Verbatim ||
                     (first.kind == syntax::TokenKind::BlockComment && first.has(syntax::flag::kContinued));
        }
        // A blank line keeps its blanks where it would vanish without them:
        // the last line, without a line end, or a line ended by LF after a
        // line ended by LF after a line end that starts with CR (they would
        // read as one line end).
        // Such a line, and one too long to lay out, keeps its words as read.
        if ((asRead || line.size() > kLongestFormatted) && recasing) {
            std::memcpy(recased_.data() + pos, in.data() + pos, line.size());
        }
        bool keepBlank = !line.empty() && trimBlanksAndTabs(line).empty() &&
                         (end == dataEnd || (previousEndCr && in[end] == '\n'));
        previousEndCr = end < dataEnd && in[end] == '\r';
        if (keepBlank || asRead) {
            out.append(line);
        } else if (!formatLine(line, out)) {
            failure = {lineNumber, "line " + std::to_string(lineNumber) + ": " + reason_};
            out.clear();
            return false;
        }
        out.append(in.substr(end, span.next - end));
        pos = span.next;
    }
    out.append(in.substr(dataEnd));
    if (settings_.plantDropToken) dropOneToken(out);
    if (settings_.verify) {
        if (std::size_t line = check_.firstDifference(text, tokens_, out, lexOptions); line != 0) {
            failure = {line, "line " + std::to_string(line) +
                                 ": formatting would change the program; the file is left as it is",
                       true};
            out.clear();
            return false;
        }
    }
    return true;
}

void FileFormatter::dropOneToken(std::string& out)
{
    std::vector<syntax::Token> tokens;
    syntax::lexFile(out, syntax::LexOptions{settings_.options.modernComments}, tokens);
    for (const syntax::Token& t : tokens) {
        if (t.kind == syntax::TokenKind::Word) {
            out.erase(t.offset, t.length);
            return;
        }
    }
}

}  // namespace kelvra
