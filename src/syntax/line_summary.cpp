// line_summary.cpp - one pass of the lexer over the lines, one line's
// tokens at a time, and the region the markers keep.
#include "syntax/line_summary.h"

#include <algorithm>

#include "syntax/lexer.h"
#include "text/line_reader.h"

namespace kelvra::syntax {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(std::string_view text, std::size_t i)
{
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

enum class Marker { None, Off, On, SkipFile };

// The marker a trimmed whole-line comment is, if any.
Marker markerOf(std::string_view line)
{
    std::size_t i = 0;
    if (line.substr(0, 2) == "//" || line.substr(0, 2) == "&&") {
        i = 2;
    } else if (line.substr(0, 1) == "*") {
        i = 1;
    } else {
        return Marker::None;
    }
    i = skipBlanks(line, i);
    if (!sameIgnoringCase(line.substr(i, 7), "kelvra:")) return Marker::None;
    i = skipBlanks(line, i + 7);
    std::string_view word = line.substr(i);
    if (word == "off") return Marker::Off;
    if (word == "on") return Marker::On;
    if (word == "skip-file") return Marker::SkipFile;
    return Marker::None;
}

bool isAssignment(std::string_view op)
{
    return op == ":=" || op == "=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "%=" ||
           op == "^=" || op == "->";
}

// Whether tokens[i] is code of the statement under way: not a comment, a
// separator or the next statement.
bool inStatement(const Token* tokens, std::size_t size, std::size_t i)
{
    return i < size && tokens[i].isCode() && tokens[i].kind != TokenKind::Separator &&
           tokens[i].kind != TokenKind::Continuation && !tokens[i].has(flag::kStatementStart);
}

// Whether the "(" at tokens[open] and its matching ")" are the whole rest
// of the statement, with a "," at the top level between them:
// the statement is one call with its arguments ("IF( a, b, c )"). A
// condition in parentheses holds no such comma, and one followed by more
// of an expression ("IF ( x ):ok") is no call of the word.
bool wholeCallWithArguments(std::string_view text, const Token* tokens, std::size_t size, std::size_t open)
{
    int depth = 0;
    bool comma = false;
    std::size_t i = open;
    for (; inStatement(tokens, size, i); ++i) {
        if (tokens[i].kind != TokenKind::Operator) continue;
        const std::string_view o = tokens[i].text(text);
        if (o == "(" || o == "[" || o == "{") ++depth;
        if (o == ")" || o == "]" || o == "}") {
            if (--depth == 0) break;
        }
        if (o == "," && depth == 1) comma = true;
    }
    if (depth != 0 || !comma || inStatement(tokens, size, i + 1)) return false;
    // A ";" that continues the statement on the next line: more follows.
    for (std::size_t k = i + 1; k < size; ++k) {
        if (tokens[k].kind == TokenKind::Continuation) return false;
    }
    return true;
}

// Where a token's text is within its line, when the line is not too long
// to say.
bool spanOf(std::size_t lineBegin, std::size_t begin, std::size_t end, WordSpan& span)
{
    if (end - lineBegin > 0xFFFFFFFFu) return false;
    span = {static_cast<std::uint32_t>(begin - lineBegin), static_cast<std::uint32_t>(end - begin)};
    return true;
}

// The head of the statement whose first token is first (last ends the
// line's tokens), on the line that starts at lineBegin.
StatementHead headAt(std::string_view text, const Token* first, const Token* last, std::size_t line,
                     std::size_t lineBegin)
{
    StatementHead h;
    h.line = static_cast<std::uint32_t>(line);
    const Token* tokens = first;
    const std::size_t size = static_cast<std::size_t>(last - first);
    std::size_t i = 0;
    if (tokens[i].kind == TokenKind::Directive) {
        // "#", blanks, the word: the word alone.
        const Token& t = tokens[i];
        std::size_t b = t.offset + 1;
        while (b < t.end() && isBlank(text[b])) ++b;
        if (!spanOf(lineBegin, b, t.end(), h.words[h.count])) return h;
        ++h.count;
        if (i + 1 < size && tokens[i + 1].kind == TokenKind::Word &&
            spanOf(lineBegin, tokens[i + 1].offset, tokens[i + 1].end(), h.words[h.count])) {
            ++h.count;
        }
        return h;
    }
    while (h.count < kPhraseWords && i < size && tokens[i].kind == TokenKind::Word) {
        const Token& w = tokens[i];
        if (!spanOf(lineBegin, w.offset, w.end(), h.words[h.count])) break;
        ++h.count;
        ++i;
        if (h.count == 1 && i < size && tokens[i].kind == TokenKind::Operator) {
            const Token& op = tokens[i];
            const bool touches = op.offset == w.end();
            const std::string_view o = op.text(text);
            const bool wordAfter = i + 1 < size && tokens[i + 1].kind == TokenKind::Word &&
                                   tokens[i + 1].offset == op.end();
            h.call = touches && o == "(";
            // Assigned, sent a message, subscripted, counted up or down
            // ("n++", where "++n" after a keyword is its operand's), called
            // with arguments as the whole statement: a name, no keyword.
            const bool postfix = (o == "++" || o == "--") && !inStatement(tokens, size, i + 1);
            h.name = isAssignment(o) || postfix || (touches && o == "[") || (touches && o == ":" && wordAfter) ||
                     (o == "(" && wholeCallWithArguments(text, tokens, size, i));
            if (h.name) break;
        }
    }
    return h;
}

class Reader {
public:
    Reader(std::string_view text, FileSummary& out, bool off) : text_(text), out_(out), off_(off) {}
    [[nodiscard]] bool off() const { return off_; }

    // The line, whose tokens are first to last.
    void line(LineSummary& line, const Token* first, const Token* last);

private:
    std::string_view text_;
    FileSummary& out_;
    bool off_;
    bool formFeedStatement_ = false;  // the statement under way began on a line with a form feed
};

void Reader::line(LineSummary& line, const Token* first, const Token* last)
{
    const std::string_view whole = text_.substr(line.begin, line.end - line.begin);
    std::size_t b = 0;
    while (b < whole.size() && isBlank(whole[b])) ++b;
    line.indentEnd = line.begin + b;
    line.firstStatement = static_cast<std::uint32_t>(out_.statements.size());

    const std::size_t index = out_.lines.size();
    const Token* firstCode = last;
    for (const Token* t = first; t != last; ++t) {
        if (t->isCode() && firstCode == last) firstCode = t;
        // An empty statement (a ";" where one would start) has no head: the
        // line's level is that of the statement after it.
        if (t->isCode() && t->has(flag::kStatementStart) && t->kind != TokenKind::Separator &&
            line.statements < 0xFFFF) {
            out_.statements.push_back(headAt(text_, t, last, index, line.begin));
            // A directive counts only where it starts the line.
            if (t->kind == TokenKind::Directive && t != firstCode) out_.statements.back().count = 0;
            ++line.statements;
        }
    }
    if (firstCode != last && last - first > 1 && !(last - 1)->isCode()) {
        // A comment after the line's code: where whole-line comments below
        // it may be lined up.
        const Token& c = *(last - 1);
        out_.trailing.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(c.offset - line.begin)});
    }
    if (first == last) {
        line.kind = LineKind::Blank;
    } else if (first->kind == TokenKind::Verbatim) {
        line.kind = LineKind::Verbatim;
    } else if (first->kind == TokenKind::BlockComment && first->has(flag::kContinued)) {
        line.kind = LineKind::InComment;
    } else if (firstCode == last) {
        line.kind = LineKind::Comment;
        const Marker marker = last - first == 1 ? markerOf(first->text(text_)) : Marker::None;
        if (marker == Marker::Off) off_ = true;
        if (marker == Marker::SkipFile && out_.firstLine + index < kSkipFileLines) out_.skipFile = true;
        if (marker == Marker::On && off_) {
            line.keep = true;
            off_ = false;
        }
    } else if (firstCode->kind == TokenKind::Directive) {
        line.kind = LineKind::Directive;
    } else if (firstCode->has(flag::kStatementStart)) {
        line.kind = LineKind::Code;
    } else {
        line.kind = LineKind::Continuation;
    }
    // A form feed in the leading white space stays where it is: the line
    // is kept as read, and so are the lines its statement continues on.
    const bool formFeed = line.indentEnd < line.end && text_[line.indentEnd] == '\f';
    if (line.kind == LineKind::Code || line.kind == LineKind::Directive) {
        formFeedStatement_ = formFeed;
    } else if (line.kind == LineKind::Continuation) {
        line.keep = line.keep || formFeedStatement_;
    }
    line.keep = line.keep || off_ || formFeed;
}

}  // namespace

void summarizeWindow(std::string_view text, const std::vector<Token>& tokens, SummaryCarry& carry,
                     FileSummary& out)
{
    out.text = text;
    out.firstLine = carry.firstLine;
    out.lines.clear();
    out.statements.clear();
    out.trailing.clear();
    out.skipFile = false;
    // Room enough for most files: a line or a statement takes a token or
    // more (a blank line its line end); the pages are only touched as used.
    out.lines.reserve(tokens.size() / 2 + 1);
    out.statements.reserve(tokens.size() / 2 + 1);
    Reader reader(text, out, carry.off);
    const std::size_t dataEnd = std::min(text.find(kCtrlZ), text.size());
    // A byte-order mark is white space to the lexer, and no part of the
    // file's first line.
    out.start = carry.firstLine == 0 && text.substr(0, std::min<std::size_t>(3, dataEnd)) == kByteOrderMark ? 3 : 0;
    const Token* t = tokens.data();
    const Token* const end = t + tokens.size();
    std::size_t pos = 0;
    while (pos < dataEnd) {
        // The line runs to its line end token, or to the end of the data.
        const Token* first = t;
        while (t != end && t->kind != TokenKind::LineEnd && t->kind != TokenKind::Tail) ++t;
        const bool ended = t != end && t->kind == TokenKind::LineEnd;
        const LineSpan span = ended ? LineSpan{t->offset, t->end()} : LineSpan{dataEnd, dataEnd};
        LineSummary line;
        line.begin = pos == 0 ? std::min(out.start, span.end) : pos;
        line.end = span.end;
        reader.line(line, first, t);
        out.lines.push_back(line);
        if (ended) ++t;
        pos = span.next;
    }
    carry.firstLine += out.lines.size();
    carry.off = reader.off();
}

void summarizeTokens(std::string_view text, const std::vector<Token>& tokens, FileSummary& out)
{
    SummaryCarry carry;
    summarizeWindow(text, tokens, carry, out);
}

void summarize(std::string_view text, bool modernComments, FileSummary& out)
{
    std::vector<Token> tokens;
    lexFile(text, LexOptions{modernComments}, tokens);
    summarizeTokens(text, tokens, out);
}

SummaryWindows::SummaryWindows(std::string_view text, bool modernComments, std::size_t windowBytes)
    : text_(text), windowBytes_(std::max<std::size_t>(windowBytes, 1)),
      dataEnd_(std::min(text.find(kCtrlZ), text.size())), lexer_(LexOptions{modernComments})
{
}

bool SummaryWindows::next()
{
    if (done_) return false;
    begin_ = next_;
    tokens_.clear();
    const LinesStop stop{begin_ + windowBytes_, true, begin_ == 0 ? kSkipFileLines : 0, false};
    next_ = lexLines(text_, begin_, dataEnd_, stop, begin_, lexer_, tokens_, nullptr);
    done_ = next_ >= dataEnd_;
    if (done_ && dataEnd_ < text_.size()) {
        tokens_.push_back(makeToken(dataEnd_ - begin_, text_.size() - dataEnd_, TokenKind::Tail));
    }
    summarizeWindow(text_.substr(begin_, (done_ ? text_.size() : next_) - begin_), tokens_, carry_, summary_);
    return true;
}

}  // namespace kelvra::syntax
