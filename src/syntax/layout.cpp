// layout.cpp - the block stack that lays a file out.
//
// One pass over the lines. The stack holds the open blocks, each with the
// level of its opener and the level of its body; a statement stands at the
// body level of the innermost block (0 when none is open). A whole-line
// comment waits for the next line of code, whose level it takes.
#include "syntax/layout.h"

#include <algorithm>

#include "syntax/lexer.h"

namespace kelvra::syntax {

namespace {

struct Frame {
    std::uint16_t entry = 0;
    BlockKind kind = BlockKind::Block;
    std::size_t line = 0;  // where it was opened, 0-based
    int at = 0;            // the level of its opener
    int body = 0;          // the level of the statements inside it
};

// The blocks open at an #if, and the state its first branch ended in.
struct Branches {
    std::vector<Frame> start;
    std::vector<Frame> firstEnd;
    bool haveFirst = false;
};

class Engine {
public:
    Engine(const FileSummary& summary, const BlockTable& table, const LayoutSettings& settings, Layout& out)
        : s_(summary), table_(table), settings_(settings), out_(out)
    {
    }

    void run();

private:
    [[nodiscard]] int current() const { return stack_.empty() ? 0 : stack_.back().body; }
    [[nodiscard]] int depthOf() const { return static_cast<int>(branches_.size()); }
    [[nodiscard]] std::int32_t column(int level) const
    {
        return static_cast<std::int32_t>(std::max(level, 0)) * settings_.tabSize;
    }
    // The level the statement stands at; moves the stack.
    int statement(const StatementHead& head);
    int directive(const StatementHead& head);
    void warnUnclosed(const Frame& frame, std::size_t line);
    // A warning of the routine under way: its blocks do not balance.
    void warn(std::size_t line, std::string text, bool levelKept, std::int64_t opener = -1,
              std::string openerWords = {});
    // The routine under way (or the lines before the first one) ends before
    // line end: its warnings are given, and under keep-routine its lines
    // are kept as read when it had any.
    void endRoutine(std::size_t end);
    // Closes every block above the routine level, warning of each that is
    // not a routine.
    void closeAll(std::size_t line);
    std::string_view word(const StatementHead& head, int i) const
    {
        return s_.text.substr(s_.lines[head.line].begin + head.words[i].offset, head.words[i].size);
    }
    std::string written(const StatementHead& head, int words) const;
    void settleComments(std::int32_t col);

    const FileSummary& s_;
    const BlockTable& table_;
    const LayoutSettings& settings_;
    Layout& out_;
    std::vector<Frame> stack_;
    std::vector<Branches> branches_;
    std::vector<std::size_t> comments_;  // whole-line comments waiting for the next line of code
    // The routine under way: where it starts, its header as written (empty
    // before the first one) and its warnings so far.
    struct Held {
        LayoutWarning warning;
        bool levelKept = false;  // a closer or middle word alone: the level is kept
    };
    std::size_t routineLine_ = 0;
    std::string routineName_;
    std::vector<Held> held_;
};

void Engine::warn(std::size_t line, std::string text, bool levelKept, std::int64_t opener, std::string openerWords)
{
    held_.push_back({{line, std::move(text), opener, std::move(openerWords), {}}, levelKept});
}

void Engine::endRoutine(std::size_t end)
{
    if (held_.empty()) return;
    if (settings_.unbalanced == Unbalanced::Format) {
        for (Held& h : held_) {
            if (h.levelKept) h.warning.text += "; the level is kept";
            out_.warnings.push_back(std::move(h.warning));
        }
        held_.clear();
        return;
    }
    // The comments waiting for the next line of code go with it.
    const std::size_t cut = comments_.empty() ? end : std::min(end, comments_.front());
    for (std::size_t i = routineLine_; i < cut; ++i) out_.columns[i] = kKeepLine;
    LayoutWarning w = std::move(held_.front().warning);
    w.kept = routineName_.empty() ? "lines " + std::to_string(routineLine_ + 1) + " to " + std::to_string(cut) + " are"
                                  : routineName_ + " is";
    w.kept += " kept as read";
    w.text += "; " + w.kept;
    out_.warnings.push_back(std::move(w));
    held_.clear();
}

std::string Engine::written(const StatementHead& head, int words) const
{
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i > 0) text += ' ';
        text += word(head, i);
    }
    return text;
}

void Engine::warnUnclosed(const Frame& frame, std::size_t line)
{
    const std::string& opener = table_.entries()[frame.entry].firstOpener;
    warn(line, "the " + opener + " opened at line " + std::to_string(frame.line + 1) + " is not closed before it",
         false, static_cast<std::int64_t>(frame.line), opener);
}

void Engine::closeAll(std::size_t line)
{
    while (!stack_.empty()) {
        if (stack_.back().kind != BlockKind::Routine) warnUnclosed(stack_.back(), line);
        stack_.pop_back();
    }
}

int Engine::statement(const StatementHead& head)
{
    if (head.count == 0 || head.name) return current();
    std::string_view words[kPhraseWords];
    for (int i = 0; i < head.count; ++i) words[i] = word(head, i);
    PhraseMatch matches[16];
    const int n = table_.match(words, head.count, head.call, matches, 16);
    if (n == 0) return current();

    // A member of the class being declared opens nothing.
    if (!stack_.empty() && stack_.back().kind == BlockKind::Class) {
        for (int i = 0; i < n; ++i) {
            if (matches[i].role == Role::Member && matches[i].entry == stack_.back().entry) return current();
        }
    }
    // A middle or closing word of an open block: the longest phrase, the
    // innermost block among equals. A word that closes any block closes the
    // innermost one that is no routine.
    int bestFrame = -1;
    int bestMatch = -1;
    for (int f = static_cast<int>(stack_.size()) - 1; f >= 0; --f) {
        const Frame& frame = stack_[static_cast<std::size_t>(f)];
        for (int i = 0; i < n; ++i) {
            const PhraseMatch& m = matches[i];
            const bool any = m.role == Role::CloseAny && frame.kind != BlockKind::Routine &&
                             f == static_cast<int>(stack_.size()) - 1;
            if (!any && (m.entry != frame.entry || m.role == Role::Open || m.role == Role::Member ||
                         m.role == Role::CloseAny)) {
                continue;
            }
            if (bestMatch < 0 || m.words > matches[bestMatch].words) {
                bestFrame = f;
                bestMatch = i;
            }
        }
    }
    int bestOpen = -1;
    for (int i = 0; i < n; ++i) {
        if (matches[i].role == Role::Open && (bestOpen < 0 || matches[i].words > matches[bestOpen].words)) {
            bestOpen = i;
        }
    }
    // An opener of more words than the closer is the better reading.
    if (bestMatch >= 0 && (bestOpen < 0 || matches[bestOpen].words <= matches[bestMatch].words)) {
        while (static_cast<int>(stack_.size()) - 1 > bestFrame) {
            warnUnclosed(stack_.back(), head.line);
            stack_.pop_back();
        }
        Frame& frame = stack_.back();
        if (matches[bestMatch].role == Role::Close || matches[bestMatch].role == Role::CloseAny) {
            const int level = frame.at;
            stack_.pop_back();
            return level;
        }
        const bool nested = frame.kind == BlockKind::Case && settings_.caseIndent == CaseIndent::Nested;
        frame.body = frame.at + (nested ? 2 : 1);
        return frame.at + (nested ? 1 : 0);
    }
    if (bestOpen >= 0) {
        const PhraseMatch& m = matches[bestOpen];
        const BlockKind kind = table_.entries()[m.entry].kind;
        Frame frame{m.entry, kind, head.line, current(), current() + 1};
        if (kind == BlockKind::Routine || kind == BlockKind::Class) {
            closeAll(head.line);
            endRoutine(head.line);
            routineLine_ = head.line;
            routineName_ = written(head, std::min<int>(head.count, m.words + 1));
            frame.at = 0;
            frame.body = kind == BlockKind::Routine && !settings_.routineBodiesIndented ? 0 : 1;
        }
        stack_.push_back(frame);
        return frame.at;
    }
    for (int i = 0; i < n; ++i) {
        const Role role = matches[i].role;
        if (role == Role::Close || role == Role::CloseAny || role == Role::Middle) {
            const char* what = role == Role::Middle ? " stands in no open block" : " closes no open block";
            warn(head.line, written(head, matches[i].words) + what, true);
            break;
        }
    }
    return current();
}

int Engine::directive(const StatementHead& head)
{
    const int depth = static_cast<int>(branches_.size());
    if (head.count == 0) return depth;
    const std::string_view w = word(head, 0);
    if (sameIgnoringCase(w, "IF") || sameIgnoringCase(w, "IFDEF") || sameIgnoringCase(w, "IFNDEF")) {
        branches_.push_back({stack_, {}, false});
        return depth;
    }
    if (branches_.empty()) return depth;
    Branches& b = branches_.back();
    if (sameIgnoringCase(w, "ELSE") || sameIgnoringCase(w, "ELIF")) {
        if (!b.haveFirst) {
            b.firstEnd = stack_;
            b.haveFirst = true;
        }
        stack_ = b.start;
        return depth - 1;
    }
    if (sameIgnoringCase(w, "ENDIF")) {
        if (b.haveFirst) stack_ = std::move(b.firstEnd);
        branches_.pop_back();
        return depth - 1;
    }
    return depth;
}

void Engine::settleComments(std::int32_t col)
{
    for (std::size_t line : comments_) out_.columns[line] = col;
    comments_.clear();
}

void Engine::run()
{
    const std::size_t lines = s_.lines.size();
    out_.columns.assign(lines, kKeepLine);
    out_.warnings.clear();
    if (s_.skipFile) return;
    const bool nestedDirectives = settings_.directives == Directives::Nested;
    std::int32_t statementColumn = 0;  // of the line the statement being continued began on
    std::size_t statementWidth = 0;    // that line's leading white space as read
    for (std::size_t i = 0; i < lines; ++i) {
        const LineSummary& line = s_.lines[i];
        std::int32_t col = kKeepLine;
        const StatementHead* heads = s_.statements.data() + line.firstStatement;
        switch (line.kind) {
        case LineKind::Blank: col = 0; break;
        case LineKind::InComment: {
            // Kept as read, but code after the comment's end counts, and
            // the comment stands where that code does.
            int first = current();
            for (std::uint16_t k = 0; k < line.statements; ++k) {
                const int level = statement(heads[k]);
                if (k == 0) first = level;
            }
            if (line.statements > 0) settleComments(column(first + (nestedDirectives ? depthOf() : 0)));
            break;
        }
        case LineKind::Verbatim: break;
        case LineKind::Comment:
            if (!line.keep) comments_.push_back(i);
            break;
        case LineKind::Directive: {
            int depth = line.statements > 0 ? directive(heads[0]) : static_cast<int>(branches_.size());
            col = nestedDirectives ? column(current() + depth) : 0;
            statementColumn = col;
            statementWidth = leadingWidth(s_.text.substr(line.begin, line.indentEnd - line.begin), settings_.tabSize);
            break;
        }
        case LineKind::Code:
        case LineKind::Continuation: {
            int first = current();
            for (std::uint16_t k = 0; k < line.statements; ++k) {
                const int level = statement(heads[k]);
                if (k == 0) first = level;
            }
            const int depth = nestedDirectives ? static_cast<int>(branches_.size()) : 0;
            const std::size_t width =
                leadingWidth(s_.text.substr(line.begin, line.indentEnd - line.begin), settings_.tabSize);
            if (line.kind == LineKind::Code) {
                col = column(first + depth);
                settleComments(col);
                statementColumn = col;
                statementWidth = width;
            } else if (settings_.continuation == Continuation::Indent) {
                col = statementColumn + settings_.tabSize;
            } else {
                const auto offset = static_cast<std::int64_t>(width) - static_cast<std::int64_t>(statementWidth);
                col = static_cast<std::int32_t>(std::max<std::int64_t>(0, statementColumn + offset));
            }
            break;
        }
        }
        out_.columns[i] = line.keep ? kKeepLine : col;
    }
    // Blocks still open at the end of the file end there without a word:
    // a fragment of a program is formatted as it stands.
    settleComments(column(current()));
    endRoutine(lines);
    out_.openAtEnd = 0;
    for (const Frame& f : stack_) out_.openAtEnd += f.kind == BlockKind::Routine ? 0 : 1;
}

}  // namespace

std::size_t leadingWidth(std::string_view indent, std::uint16_t tabSize)
{
    const std::size_t stop = tabSize == 0 ? 8 : tabSize;
    std::size_t width = 0;
    for (char c : indent) width = c == '\t' ? (width / stop + 1) * stop : width + 1;
    return width;
}

void layOut(const FileSummary& summary, const BlockTable& table, const LayoutSettings& settings, Layout& out)
{
    Engine(summary, table, settings, out).run();
}

}  // namespace kelvra::syntax
