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

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLetters(std::string_view text, std::string_view lowerWord)
{
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lowerWord[i]) return false;
    }
    return true;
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
    if (!sameLetters(line.substr(i, 7), "kelvra:")) return Marker::None;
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
           op == "^=" || op == "++" || op == "--" || op == "->";
}

// Where a token's text is within its line, when the line is not too long
// to say.
bool spanOf(std::size_t lineBegin, std::size_t begin, std::size_t end, WordSpan& span)
{
    if (end - lineBegin > 0xFFFFFFFFu) return false;
    span = {static_cast<std::uint32_t>(begin - lineBegin), static_cast<std::uint32_t>(end - begin)};
    return true;
}

// The head of the statement whose first token is tokens[first], on the
// line that starts at lineBegin.
StatementHead headAt(std::string_view text, const std::vector<Token>& tokens, std::size_t first, std::size_t line,
                     std::size_t lineBegin)
{
    StatementHead h;
    h.line = static_cast<std::uint32_t>(line);
    std::size_t i = first;
    if (tokens[i].kind == TokenKind::Directive) {
        // "#", blanks, the word: the word alone.
        const Token& t = tokens[i];
        std::size_t b = t.offset + 1;
        while (b < t.end() && isBlank(text[b])) ++b;
        if (!spanOf(lineBegin, b, t.end(), h.words[h.count])) return h;
        ++h.count;
        if (i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::Word &&
            spanOf(lineBegin, tokens[i + 1].offset, tokens[i + 1].end(), h.words[h.count])) {
            ++h.count;
        }
        return h;
    }
    while (h.count < kPhraseWords && i < tokens.size() && tokens[i].kind == TokenKind::Word) {
        const Token& w = tokens[i];
        if (!spanOf(lineBegin, w.offset, w.end(), h.words[h.count])) break;
        ++h.count;
        ++i;
        if (h.count == 1 && i < tokens.size() && tokens[i].kind == TokenKind::Operator) {
            const Token& op = tokens[i];
            const bool touches = op.offset == w.end();
            const std::string_view o = op.text(text);
            const bool wordAfter = i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::Word &&
                                   tokens[i + 1].offset == op.end();
            h.call = touches && o == "(";
            // Assigned, sent a message, subscripted: a name, no keyword.
            h.name = isAssignment(o) || (touches && o == "[") || (touches && o == ":" && wordAfter);
            if (h.name) break;
        }
    }
    return h;
}

class Reader {
public:
    Reader(std::string_view text, bool modern, FileSummary& out)
        : text_(text), lexer_(LexOptions{modern}), out_(out)
    {
    }

    void line(LineSummary& line);

private:
    std::string_view text_;
    Lexer lexer_;
    FileSummary& out_;
    std::vector<Token> tokens_;  // of one line
    bool off_ = false;
};

void Reader::line(LineSummary& line)
{
    const std::string_view whole = text_.substr(line.begin, line.end - line.begin);
    std::size_t b = 0;
    while (b < whole.size() && isBlank(whole[b])) ++b;
    line.indentEnd = line.begin + b;
    line.firstStatement = static_cast<std::uint32_t>(out_.statements.size());
    tokens_.clear();
    lexer_.lexLine(whole, line.begin, tokens_);

    const std::size_t index = out_.lines.size();
    std::size_t firstCode = tokens_.size();
    for (std::size_t i = 0; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        if (t.isCode() && firstCode == tokens_.size()) firstCode = i;
        if (t.isCode() && t.has(flag::kStatementStart) && line.statements < 0xFFFF) {
            out_.statements.push_back(headAt(text_, tokens_, i, index, line.begin));
            ++line.statements;
        }
    }
    if (tokens_.empty()) {
        line.kind = LineKind::Blank;
    } else if (tokens_[0].kind == TokenKind::Verbatim) {
        line.kind = LineKind::Verbatim;
    } else if (tokens_[0].kind == TokenKind::BlockComment && tokens_[0].has(flag::kContinued)) {
        line.kind = LineKind::InComment;
    } else if (firstCode == tokens_.size()) {
        line.kind = LineKind::Comment;
        const Marker marker = tokens_.size() == 1 ? markerOf(tokens_[0].text(text_)) : Marker::None;
        if (marker == Marker::Off) off_ = true;
        if (marker == Marker::SkipFile && index < kSkipFileLines) out_.skipFile = true;
        if (marker == Marker::On && off_) {
            line.keep = true;
            off_ = false;
        }
    } else if (tokens_[firstCode].kind == TokenKind::Directive) {
        line.kind = LineKind::Directive;
    } else if (tokens_[firstCode].has(flag::kStatementStart)) {
        line.kind = LineKind::Code;
    } else {
        line.kind = LineKind::Continuation;
    }
    line.keep = line.keep || off_;
}

}  // namespace

void summarize(std::string_view text, bool modernComments, FileSummary& out)
{
    out.text = text;
    out.lines.clear();
    out.statements.clear();
    out.skipFile = false;
    Reader reader(text, modernComments, out);
    const std::size_t dataEnd = std::min(text.find(kCtrlZ), text.size());
    std::size_t pos = 0;
    while (pos < dataEnd) {
        std::size_t end = pos;
        while (end < dataEnd && text[end] != '\r' && text[end] != '\n') ++end;
        LineSummary line;
        line.begin = pos;
        line.end = end;
        reader.line(line);
        out.lines.push_back(line);
        if (end < dataEnd && text[end++] == '\r') {
            while (end < dataEnd && text[end] == '\n') ++end;
        }
        pos = end;
    }
}

}  // namespace kelvra::syntax
