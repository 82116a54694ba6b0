// line_summary.cpp - one pass over the lines, with the state that crosses
// them: a block comment, a text block, foreign code, a statement continued
// with ";", a region the markers keep.
#include "syntax/line_summary.h"

#include <algorithm>

#include "format/comment_scan.h"
#include "text/line_reader.h"

namespace kelvra::syntax {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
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

std::size_t wordEnd(std::string_view text, std::size_t i)
{
    while (i < text.size() && isWordChar(text[i])) ++i;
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

class Reader {
public:
    Reader(std::string_view text, bool modern, FileSummary& out) : text_(text), modern_(modern), out_(out) {}

    void line(LineSummary& line);

private:
    // The statements of the code from from to the line's end; the first one
    // is a statement's start unless the line continues one. Notes whether
    // the code ends in ";".
    void statements(LineSummary& line, std::string_view code, std::size_t from, bool continues);
    void head(LineSummary& line, std::string_view code, std::size_t from, std::size_t to);
    // Whether the trimmed line holds nothing but comments; notes a block
    // comment left open.
    bool onlyComments(std::string_view trimmed);
    void directive(LineSummary& line, std::string_view trimmed);

    std::string_view text_;
    bool modern_;
    FileSummary& out_;
    bool inBlock_ = false;
    bool inText_ = false;
    bool inDump_ = false;
    bool continues_ = false;           // the last statement ended in ";"
    bool directiveContinues_ = false;  // the last directive did
    bool off_ = false;
};

void Reader::head(LineSummary& line, std::string_view code, std::size_t from, std::size_t to)
{
    std::size_t i = skipBlanks(code, from);
    if (i >= to) return;
    StatementHead h;
    h.line = out_.lines.size();
    while (h.count < kPhraseWords && i < to && isWordChar(code[i])) {
        std::size_t e = std::min(wordEnd(code, i), to);
        h.words[h.count++] = {line.begin + i, static_cast<std::uint32_t>(e - i)};
        if (h.count == 1) {
            const char c = e < to ? code[e] : '\0';
            const char d = e + 1 < to ? code[e + 1] : '\0';
            const std::size_t k = skipBlanks(code, e);
            const char n = k < to ? code[k] : '\0';
            const char m = k + 1 < to ? code[k + 1] : '\0';
            h.call = c == '(';
            // Assigned, sent a message, subscripted: a name, no keyword.
            h.name = (n == ':' && (m == '=' || m == ':')) || (n == '=' && m != '=') ||
                     ((n == '+' || n == '-' || n == '*' || n == '/' || n == '^' || n == '%') && m == '=') ||
                     (n == '+' && m == '+') || (n == '-' && (m == '-' || m == '>')) || c == '[' ||
                     (c == ':' && isWordChar(d));
            if (h.name) break;
        }
        i = skipBlanks(code, e);
    }
    out_.statements.push_back(h);
    ++line.statements;
}

void Reader::statements(LineSummary& line, std::string_view code, std::size_t from, bool continues)
{
    line.firstStatement = static_cast<std::uint32_t>(out_.statements.size());
    std::size_t segment = from;
    std::size_t pos = from;
    std::size_t codeEnd = code.size();
    bool continued = continues;  // the first segment ends a statement begun before
    bool endsInSemicolon = false;
    ScannedPiece piece;
    for (;;) {
        const bool found = nextPiece(code, pos, piece);
        const std::size_t gapEnd = found ? piece.begin : code.size();
        for (std::size_t i = pos; i < gapEnd; ++i) {
            if (code[i] == ';') {
                if (!continued) head(line, code, segment, i);
                continued = false;
                segment = i + 1;
                endsInSemicolon = true;
            } else if (!isBlank(code[i])) {
                endsInSemicolon = false;
            }
        }
        if (!found) break;
        // Under the classic rules "//" and "/*" are code.
        if (!modern_ && code[piece.begin] == '/') {
            endsInSemicolon = false;
            pos = piece.begin + 1;
            continue;
        }
        if (piece.kind == PieceKind::LineComment) {
            codeEnd = piece.begin;
            break;
        }
        if (piece.kind == PieceKind::String) endsInSemicolon = false;
        if (piece.kind == PieceKind::BlockComment && piece.open) {
            inBlock_ = true;
            codeEnd = piece.begin;
            break;
        }
        pos = piece.end;
    }
    if (!continued && !endsInSemicolon) head(line, code, segment, codeEnd);
    continues_ = endsInSemicolon;
}

bool Reader::onlyComments(std::string_view trimmed)
{
    std::size_t pos = 0;
    ScannedPiece piece;
    while (nextPiece(trimmed, pos, piece)) {
        if (piece.kind == PieceKind::String || skipBlanks(trimmed, pos) < piece.begin) return false;
        if (piece.kind == PieceKind::BlockComment && piece.open) {
            inBlock_ = true;
            return true;
        }
        pos = piece.end;
        if (piece.kind == PieceKind::LineComment) return true;
    }
    return skipBlanks(trimmed, pos) >= trimmed.size();
}

void Reader::directive(LineSummary& line, std::string_view trimmed)
{
    line.kind = LineKind::Directive;
    line.firstStatement = static_cast<std::uint32_t>(out_.statements.size());
    StatementHead h;
    h.line = out_.lines.size();
    const std::size_t offset = line.indentEnd - line.begin;
    std::size_t i = skipBlanks(trimmed, 1);
    std::size_t e = wordEnd(trimmed, i);
    h.words[0] = {line.begin + offset + i, static_cast<std::uint32_t>(e - i)};
    h.count = e > i ? 1 : 0;
    const std::size_t j = skipBlanks(trimmed, e);
    const std::size_t f = wordEnd(trimmed, j);
    if (h.count == 1 && f > j) h.words[h.count++] = {line.begin + offset + j, static_cast<std::uint32_t>(f - j)};
    if (h.count == 2 && sameLetters(trimmed.substr(i, e - i), "pragma")) {
        const std::string_view what = trimmed.substr(j, f - j);
        if (sameLetters(what, "begindump")) inDump_ = true;
        if (sameLetters(what, "enddump")) inDump_ = false;
    }
    out_.statements.push_back(h);
    line.statements = 1;
    // A directive goes on after a ";" at its end, with no comment of its own.
    directiveContinues_ = trimmed.back() == ';';
}

void Reader::line(LineSummary& line)
{
    const std::string_view whole = text_.substr(line.begin, line.end - line.begin);
    std::size_t b = skipBlanks(whole, 0);
    std::size_t e = whole.size();
    while (e > b && isBlank(whole[e - 1])) --e;
    line.indentEnd = line.begin + b;
    const std::string_view trimmed = whole.substr(b, e - b);
    line.firstStatement = static_cast<std::uint32_t>(out_.statements.size());

    if (inBlock_) {
        line.kind = LineKind::InComment;
        const std::size_t close = blockCommentEnd(whole, 0);
        if (close != std::string_view::npos) inBlock_ = endsInBlockComment(whole, close);
        line.keep = off_;
        return;
    }
    if (inText_) {
        if (!closesTextBlock(trimmed)) {
            line.kind = LineKind::Verbatim;
            return;
        }
        inText_ = false;
    }
    if (inDump_) {
        line.kind = LineKind::Verbatim;
        if (!trimmed.empty() && trimmed[0] == '#') {
            LineSummary probe = line;
            directive(probe, trimmed);
            if (!inDump_) line = probe;
            else out_.statements.resize(line.firstStatement);
        }
        line.keep = off_;
        return;
    }
    if (trimmed.empty()) {
        line.kind = LineKind::Blank;
        continues_ = directiveContinues_ = false;
        line.keep = off_;
        return;
    }
    if (directiveContinues_) {
        line.kind = LineKind::Continuation;
        directiveContinues_ = trimmed.back() == ';';
        line.keep = off_;
        return;
    }
    if (continues_) {
        line.kind = LineKind::Continuation;
        statements(line, whole, b, true);
        line.keep = off_;
        return;
    }
    const bool classicComment = trimmed[0] == '*' || trimmed.substr(0, 2) == "&&" ||
                                (sameLetters(trimmed.substr(0, 4), "note") &&
                                 (trimmed.size() == 4 || isBlank(trimmed[4])));
    if (classicComment || (modern_ && trimmed[0] == '/' && onlyComments(trimmed))) {
        line.kind = LineKind::Comment;
        const Marker marker = markerOf(trimmed);
        if (marker == Marker::Off) off_ = true;
        if (marker == Marker::SkipFile && out_.lines.size() < kSkipFileLines) out_.skipFile = true;
        line.keep = off_;
        if (marker == Marker::On) {
            line.keep = off_;
            off_ = false;
        }
        return;
    }
    if (trimmed[0] == '#') {
        directive(line, trimmed);
        line.keep = off_;
        return;
    }
    line.kind = LineKind::Code;
    statements(line, whole, b, false);
    if (opensTextBlock(trimmed)) inText_ = true;
    line.keep = off_;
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
