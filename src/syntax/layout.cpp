// layout.cpp - the block stack that lays a file out.
//
// One pass over the lines. The stack holds the open blocks, each with the
// level of its opener and the level of its body; a statement stands at the
// body level of the innermost block (0 when none is open). A whole-line
// comment waits for the next line of code; then where it stood as read
// beside that line and the code line before it says where it goes. A block
// comment's lines follow its first line once the pass is done.
#include "syntax/layout.h"

#include <algorithm>
#include <utility>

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

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The last line of code before the whole-line comments waiting: its
// indentation as read and as laid out.
struct Previous {
    bool have = false;
    std::size_t width = 0;       // as read
    std::int32_t col = 0;        // as laid out
    std::int32_t body = 0;       // where a statement after it would stand
    bool opened = false;         // body is deeper than the statement it ends: it opened a block
    std::size_t trailing = kNone;  // the column as read of the comment after its code
    std::size_t trailingOut = 0;   // and as laid out, its tabs counted from the new indentation
};

// The blocks open at an #if, and the state its first branch ended in.
struct Branches {
    std::vector<Frame> start;
    std::vector<Frame> firstEnd;
    bool haveFirst = false;
    bool followed = true;  // false past kDeepestBranches: the branches are read one after the other
};

}  // namespace

class Engine {
public:
    Engine(const BlockTable& table, const LayoutSettings& settings)
        : table_(table), settings_(settings), open_(table.entries().size(), 0)
    {
    }

    void window(const FileSummary& summary, Layout& out, bool last);

private:
    // The line of a statement in the file.
    [[nodiscard]] std::size_t lineOf(const StatementHead& head) const { return s_->firstLine + head.line; }
    [[nodiscard]] int current() const { return stack_.empty() ? 0 : stack_.back().body; }
    [[nodiscard]] int depthOf() const { return static_cast<int>(branches_.size()); }
    // The column of a level, or kKeepLine past kDeepestColumn.
    [[nodiscard]] std::int32_t column(int level) const
    {
        const std::int64_t col = static_cast<std::int64_t>(std::max(level, 0)) * settings_.tabSize;
        return col > kDeepestColumn ? kKeepLine : static_cast<std::int32_t>(col);
    }
    // A line of code laid out at col: a warning where lines start to be
    // too deep to indent, once for each run of them.
    void noteDepth(std::int32_t col, std::size_t line);
    // The level the statement stands at; moves the stack. first: it is
    // the first statement its line holds.
    int statement(const StatementHead& head, bool first);
    int directive(const StatementHead& head);
    void warnUnclosed(const Frame& frame, std::size_t line);
    // A warning of the routine under way: its blocks do not balance.
    void warn(std::size_t line, std::string text, bool levelKept, std::int64_t opener = -1,
              std::string openerWords = {});
    // The routine under way (or the lines before the first one) ends before
    // line end: its warnings are given, and under keep-routine its lines
    // are kept as read when it had any. Through end, and the comments
    // waiting with it, when a new routine starts after a statement of the
    // old one on line end.
    void endRoutine(std::size_t end, bool throughEnd = false);
    // Closes every block above the routine level, warning of each that is
    // not a routine.
    void closeAll(std::size_t line);
    std::string_view word(const StatementHead& head, int i) const
    {
        return s_->text.substr(s_->lines[head.line].begin + head.words[i].offset, head.words[i].size);
    }
    std::string written(const StatementHead& head, int words) const;
    [[nodiscard]] std::size_t widthOf(std::size_t line) const
    {
        const LineSummary& l = s_->lines[line];
        return leadingWidth(s_->text.substr(l.begin, l.indentEnd - l.begin), settings_.tabSize);
    }
    // The trailing comment of a line of code: its column as read and as
    // laid out at col (kNone for both when it has none). next: the first
    // of the window's trailing comments that may stand on line or later,
    // moved on past those before line (the lines are asked in order).
    [[nodiscard]] std::pair<std::size_t, std::size_t> trailingColumns(std::size_t line, std::int32_t col,
                                                                      std::size_t& next) const;
    // Where a whole-line comment indented width as read goes, after p and
    // before a line of code at nextCol indented nextWidth as read (kNone:
    // no such line).
    [[nodiscard]] static std::int32_t commentColumn(const Previous& p, std::size_t width, std::int32_t nextCol,
                                                    std::size_t nextWidth);
    // The whole-line comment's column; for the first line of a block
    // comment, one all its lines can move to, else kKeepLine.
    [[nodiscard]] std::int32_t settledColumn(const Previous& previous, std::size_t line, std::int32_t nextCol,
                                             std::size_t nextWidth) const;
    // The lines after line that start inside the block comment it opens
    // (blank lines among them): one past the last, or line + 1 for none.
    [[nodiscard]] std::size_t blockCommentEnd(std::size_t line) const;
    // Whether the lines of the block comment after line can all move by delta.
    [[nodiscard]] bool canShift(std::size_t line, std::size_t end, std::int64_t delta) const;
    [[nodiscard]] bool blanksOnly(std::size_t line) const { return s_->lines[line].indentEnd == s_->lines[line].end; }
    void settleComments(std::int32_t col, std::size_t width);
    // The comments waiting are those before the header of the routine that
    // starts on this line, at col.
    void noteHeaderComments(std::int32_t col)
    {
        for (std::size_t line : comments_) headerComments_.push_back(s_->firstLine + line);
        headerAbove_ = commentsAbove_;
        headerPrevious_ = previous_;
        headerColumn_ = col;
    }
    // The lines of each block comment shifted as its first line is.
    void shiftBlockComments();
    // What is done once a window's lines are laid out: the first line kept
    // beside a byte-order mark, the block comments shifted.
    void finishWindow();
    void push(const Frame& frame)
    {
        stack_.push_back(frame);
        ++open_[frame.entry];
    }
    void pop()
    {
        --open_[stack_.back().entry];
        stack_.pop_back();
    }
    void recount()
    {
        std::fill(open_.begin(), open_.end(), 0);
        for (const Frame& f : stack_) ++open_[f.entry];
    }

    const FileSummary* s_ = nullptr;  // the window being laid out
    const BlockTable& table_;
    const LayoutSettings& settings_;
    Layout* out_ = nullptr;
    std::vector<Frame> stack_;
    std::vector<std::uint32_t> open_;  // for each entry of the table, its blocks on the stack
    std::vector<Branches> branches_;
    std::vector<std::size_t> comments_;  // whole-line comments waiting for the next line of code
    Previous previous_;
    bool deep_ = false;                 // the last line of code was too deep to indent
    std::int32_t statementColumn_ = 0;  // of the line the statement being continued began on
    std::size_t statementWidth_ = 0;    // that line's leading white space as read
    bool statementAsRead_ = false;      // that line stays as read beside a byte-order mark, and so its statement
    bool directiveGoesOn_ = false;      // the statement being continued is a preprocessor line
    bool splitLine_ = false;            // a routine starts on the line after a statement of the one before
    bool routineOnLine_ = false;        // a routine starts with the line's first statement
    // The routine under way: where it starts, its header as written (empty
    // before the first one) and its warnings so far.
    struct Held {
        LayoutWarning warning;
        bool levelKept = false;  // a closer or middle word alone: the level is kept
    };
    std::size_t routineLine_ = 0;
    // The whole-line comments waiting for its header (lines of the file),
    // the first of them right above it, the line of code before them and
    // the header's column.
    std::vector<std::size_t> headerComments_;
    std::size_t headerAbove_ = 0;
    Previous headerPrevious_;
    std::int32_t headerColumn_ = 0;
    std::size_t commentsAbove_ = 0;  // of the comments waiting, those a directive or verbatim line follows
    std::string routineName_;
    std::vector<Held> held_;
};

void Engine::warn(std::size_t line, std::string text, bool levelKept, std::int64_t opener, std::string openerWords)
{
    held_.push_back({{line, std::move(text), opener, std::move(openerWords), {}}, levelKept});
}

void Engine::endRoutine(std::size_t end, bool throughEnd)
{
    if (held_.empty()) return;
    if (settings_.unbalanced == Unbalanced::Format) {
        for (Held& h : held_) {
            if (h.levelKept) h.warning.text += "; the level is kept";
            out_->warnings.push_back(std::move(h.warning));
        }
        held_.clear();
        return;
    }
    // The comments waiting for the next line of code are placed with it,
    // beside the routine's last line as it stays: as read. Lines of the
    // file, of which this window's are laid out here: the part of a routine
    // in an earlier window was laid out with it.
    const std::size_t first = s_->firstLine;
    const std::size_t cut = throughEnd ? end + 1 : comments_.empty() ? end : std::min(end, first + comments_.front());
    for (std::size_t i = std::max(routineLine_, first); i < cut; ++i) out_->columns[i - first] = kKeepLine;
    // The comments before its header went by the header's column, which it
    // does not take: those right above it stay as read with it, any
    // before a directive go as before any line kept as read.
    for (std::size_t k = 0; k < headerComments_.size(); ++k) {
        const std::size_t line = headerComments_[k];
        if (line < first) continue;
        out_->columns[line - first] =
            k >= headerAbove_ ? kKeepLine : settledColumn(headerPrevious_, line - first, headerColumn_, kNone);
    }
    if (throughEnd) {
        comments_.clear();
        commentsAbove_ = 0;
    }
    previous_.col = static_cast<std::int32_t>(previous_.width);
    previous_.opened = false;
    previous_.trailingOut = previous_.trailing;
    LayoutWarning w = std::move(held_.front().warning);
    w.kept = (routineName_.empty() ? std::string("the lines before the first routine are") : routineName_ + " is") +
             " kept as read";
    w.text += "; " + w.kept;
    out_->warnings.push_back(std::move(w));
    held_.clear();
}

void Engine::noteDepth(std::int32_t col, std::size_t line)
{
    const bool deep = col == kKeepLine;
    if (deep && !deep_) {
        out_->warnings.push_back({line,
                                 "nested too deep to indent within " + std::to_string(kDeepestColumn) +
                                     " columns; kept as read, with the lines after it as deep",
                                 -1, {}, {}});
    }
    deep_ = deep;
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
        pop();
    }
}

int Engine::statement(const StatementHead& head, bool first)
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
    // innermost block among equals. The search goes down the stack only
    // while a longer phrase of a block that is open may come, so a
    // statement costs the blocks it closes, not the depth. A word that
    // closes any block closes the innermost one that is no routine.
    const bool innermostIsNoRoutine = !stack_.empty() && stack_.back().kind != BlockKind::Routine;
    std::uint8_t longest = 0;
    for (int i = 0; i < n; ++i) {
        const PhraseMatch& m = matches[i];
        const bool any = m.role == Role::CloseAny && innermostIsNoRoutine;
        const bool own = m.role != Role::Open && m.role != Role::Member && m.role != Role::CloseAny && open_[m.entry] > 0;
        if (any || own) longest = std::max(longest, m.words);
    }
    int bestFrame = -1;
    int bestMatch = -1;
    for (int f = static_cast<int>(stack_.size()) - 1; f >= 0 && longest > 0; --f) {
        if (bestMatch >= 0 && matches[bestMatch].words >= longest) break;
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
            warnUnclosed(stack_.back(), lineOf(head));
            pop();
        }
        Frame& frame = stack_.back();
        if (matches[bestMatch].role == Role::Close || matches[bestMatch].role == Role::CloseAny) {
            const int level = frame.at;
            pop();
            return level;
        }
        const bool nested = frame.kind == BlockKind::Case && settings_.caseIndent == CaseIndent::Nested;
        frame.body = frame.at + (nested ? 2 : 1);
        return frame.at + (nested ? 1 : 0);
    }
    if (bestOpen >= 0) {
        const PhraseMatch& m = matches[bestOpen];
        const BlockKind kind = table_.entries()[m.entry].kind;
        Frame frame{m.entry, kind, lineOf(head), current(), current() + 1};
        if (kind == BlockKind::Routine || kind == BlockKind::Class) {
            closeAll(lineOf(head));
            splitLine_ = splitLine_ || !first;
            routineOnLine_ = routineOnLine_ || first;
            endRoutine(lineOf(head), !first);
            headerComments_.clear();
            routineLine_ = lineOf(head);
            routineName_ = written(head, std::min<int>(head.count, m.words + 1));
            frame.at = 0;
            frame.body = kind == BlockKind::Routine && !settings_.routineBodiesIndented ? 0 : 1;
        }
        push(frame);
        return frame.at;
    }
    for (int i = 0; i < n; ++i) {
        const Role role = matches[i].role;
        if (role == Role::Close || role == Role::CloseAny || role == Role::Middle) {
            const char* what = role == Role::Middle ? " stands in no open block" : " closes no open block";
            warn(lineOf(head), written(head, matches[i].words) + what, true);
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
        // Each level keeps a copy of the open blocks: past the deepest one
        // followed, none, so #ifs nested without bound inside blocks nested
        // without bound do not cost the product of the two.
        if (branches_.size() >= kDeepestBranches) {
            if (branches_.size() == kDeepestBranches) {
                out_->warnings.push_back({lineOf(head),
                                         "#if nested deeper than " + std::to_string(kDeepestBranches) +
                                             " levels: the blocks of its branches are read one after the other",
                                         -1, {}, {}});
            }
            branches_.push_back({{}, {}, false, false});
        } else {
            branches_.push_back({stack_, {}, false, true});
        }
        return depth;
    }
    if (branches_.empty()) return depth;
    Branches& b = branches_.back();
    if (!b.followed) {
        if (sameIgnoringCase(w, "ENDIF")) branches_.pop_back();
        return sameIgnoringCase(w, "ENDIF") || sameIgnoringCase(w, "ELSE") || sameIgnoringCase(w, "ELIF") ? depth - 1
                                                                                                          : depth;
    }
    if (sameIgnoringCase(w, "ELSE") || sameIgnoringCase(w, "ELIF")) {
        if (!b.haveFirst) {
            b.firstEnd = stack_;
            b.haveFirst = true;
        }
        stack_ = b.start;
        recount();
        return depth - 1;
    }
    if (sameIgnoringCase(w, "ENDIF")) {
        if (b.haveFirst) {
            stack_ = std::move(b.firstEnd);
            recount();
        }
        branches_.pop_back();
        return depth - 1;
    }
    return depth;
}

std::pair<std::size_t, std::size_t> Engine::trailingColumns(std::size_t line, std::int32_t col,
                                                            std::size_t& next) const
{
    const std::vector<TrailingComment>& trailing = s_->trailing;
    while (next < trailing.size() && trailing[next].line < line) ++next;
    if (next == trailing.size() || trailing[next].line != line) return {kNone, kNone};
    const TrailingComment* found = &trailing[next];
    const LineSummary& l = s_->lines[line];
    const std::string_view code = s_->text.substr(l.indentEnd, l.begin + found->offset - l.indentEnd);
    return {leadingWidth(s_->text.substr(l.begin, found->offset), settings_.tabSize),
            advance(static_cast<std::size_t>(std::max(col, 0)), code, settings_.tabSize)};
}

// In order: a comment at the next line's indentation goes with it; one
// lined up under the previous line's trailing comment stays under it; one
// at the previous line's indentation stays with that line; one deeper than
// a line that opened a block is in that block's body, unless the next line
// is in the body too and the comment deeper still; one deeper than both
// lines keeps its offset from the one laid out deeper. Any other goes with
// the next line. Which line is in a body is told by the layout, not by the
// indentation as read, so a second run puts each comment where the first
// did.
std::int32_t Engine::commentColumn(const Previous& p, std::size_t width, std::int32_t nextCol, std::size_t nextWidth)
{
    const bool haveNext = nextWidth != kNone;
    if (!p.have || (haveNext && width == nextWidth)) return nextCol;
    auto offset = [](std::int32_t col, std::size_t from, std::size_t to) {
        return static_cast<std::int32_t>(col + static_cast<std::int64_t>(to - from));
    };
    if (p.trailing != kNone && width == p.trailing) return static_cast<std::int32_t>(p.trailingOut);
    if (width == p.width) return p.col;
    if (width < p.width) return nextCol;
    const bool deeperThanNext = !haveNext || width > nextWidth;
    if (p.opened && !(haveNext && nextCol >= p.body && deeperThanNext)) return p.body;
    if (!deeperThanNext) return nextCol;
    return haveNext && nextCol > p.col ? offset(nextCol, nextWidth, width) : offset(p.col, p.width, width);
}

std::size_t Engine::blockCommentEnd(std::size_t line) const
{
    std::size_t end = line + 1;
    for (std::size_t j = line + 1; j < s_->lines.size(); ++j) {
        const LineKind kind = s_->lines[j].kind;
        if (kind == LineKind::InComment) {
            end = j + 1;
        } else if (kind != LineKind::Blank) {
            break;
        }
    }
    return end;
}

// A line of blanks alone stays as it is (it would be another comment
// without them), and so does a line kept as read.
bool Engine::canShift(std::size_t line, std::size_t end, std::int64_t delta) const
{
    for (std::size_t j = line + 1; j < end; ++j) {
        if (s_->lines[j].kind != LineKind::InComment || blanksOnly(j)) continue;
        if ((s_->lines[j].keep && delta != 0) || static_cast<std::int64_t>(widthOf(j)) + delta < 0) return false;
    }
    return true;
}

// When the block comment cannot go where its first line would, it is
// placed as a second run would place it, from its neighbours as laid out
// (a second run must find it in place); failing that, it stays.
std::int32_t Engine::settledColumn(const Previous& previous, std::size_t line, std::int32_t nextCol,
                                   std::size_t nextWidth) const
{
    const std::size_t width = widthOf(line);
    std::int32_t col = commentColumn(previous, width, nextCol, nextWidth);
    const std::size_t end = blockCommentEnd(line);
    if (end == line + 1) return col;
    auto delta = [&](std::int32_t c) { return static_cast<std::int64_t>(c) - static_cast<std::int64_t>(width); };
    if (canShift(line, end, delta(col))) return col;
    Previous laidOut = previous;
    laidOut.width = static_cast<std::size_t>(std::max(laidOut.col, 0));
    if (laidOut.trailing != kNone) laidOut.trailing = laidOut.trailingOut;
    col = commentColumn(laidOut, width, nextCol, nextWidth == kNone ? kNone : static_cast<std::size_t>(nextCol));
    return canShift(line, end, delta(col)) ? col : kKeepLine;
}

void Engine::settleComments(std::int32_t col, std::size_t width)
{
    for (std::size_t line : comments_) out_->columns[line] = settledColumn(previous_, line, col, width);
    comments_.clear();
    commentsAbove_ = 0;
}

// A block comment runs from the line it opens on through the lines that
// start inside it. When its first line moves, the others move by as much;
// a whole-line comment's column was chosen so they can. When they cannot
// (its first line holds code, which takes its level all the same), or it
// does not move, they stay byte for byte, and so does a first line that
// is a comment.
void Engine::shiftBlockComments()
{
    const std::size_t n = s_->lines.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (s_->lines[i].kind == LineKind::InComment || s_->lines[i + 1].kind != LineKind::InComment) continue;
        const std::size_t end = blockCommentEnd(i);
        const std::int32_t first = out_->columns[i];
        const std::int64_t delta = first == kKeepLine ? 0 : first - static_cast<std::int64_t>(widthOf(i));
        if (delta != 0 && canShift(i, end, delta)) {
            for (std::size_t j = i + 1; j < end; ++j) {
                if (s_->lines[j].kind == LineKind::InComment && !blanksOnly(j)) {
                    out_->columns[j] = static_cast<std::int32_t>(static_cast<std::int64_t>(widthOf(j)) + delta);
                }
            }
        } else if (s_->lines[i].kind == LineKind::Comment) {
            out_->columns[i] = kKeepLine;
        }
        i = end - 1;
    }
}

void Engine::window(const FileSummary& summary, Layout& out, bool last)
{
    s_ = &summary;
    out_ = &out;
    const std::size_t lines = s_->lines.size();
    out_->columns.assign(lines, kKeepLine);
    if (s_->skipFile) return;
    const bool nestedDirectives = settings_.directives == Directives::Nested;
    std::int32_t& statementColumn = statementColumn_;
    std::size_t& statementWidth = statementWidth_;
    bool& statementAsRead = statementAsRead_;
    const bool besideMark = blanksBesideMark(*s_);
    std::size_t nextTrailing = 0;  // the first trailing comment not on a line before i
    for (std::size_t i = 0; i < lines; ++i) {
        const LineSummary& line = s_->lines[i];
        std::int32_t col = kKeepLine;
        const StatementHead* heads = s_->statements.data() + line.firstStatement;
        // The comments before a region kept as read go as before the end of
        // the file: a line kept as read is no guide to where they go.
        if (line.keep && !comments_.empty()) settleComments(column(current() + (nestedDirectives ? depthOf() : 0)), kNone);
        switch (line.kind) {
        case LineKind::Blank: col = 0; break;
        case LineKind::InComment: {
            // Kept as read, but code after the comment's end counts, and
            // the comment stands where that code does.
            int first = current();
            for (std::uint16_t k = 0; k < line.statements; ++k) {
                const int level = statement(heads[k], k == 0);
                if (k == 0) first = level;
            }
            splitLine_ = false;
            if (line.statements > 0) {
                // Its code is not where the line starts: the comments go
                // with it whatever their indentation.
                const std::int32_t col = column(first + (nestedDirectives ? depthOf() : 0));
                if (std::exchange(routineOnLine_, false)) noteHeaderComments(col);
                for (std::size_t c : comments_) out_->columns[c] = col;
                comments_.clear();
                commentsAbove_ = 0;
                previous_.have = false;
            }
            break;
        }
        case LineKind::Verbatim: commentsAbove_ = comments_.size(); break;
        case LineKind::Comment:
            if (!line.keep) comments_.push_back(i);
            break;
        case LineKind::Directive: {
            commentsAbove_ = comments_.size();
            int depth = line.statements > 0 ? directive(heads[0]) : static_cast<int>(branches_.size());
            statementWidth = widthOf(i);
            col = nestedDirectives                               ? column(current() + depth)
                  : settings_.directives == Directives::Keep ? static_cast<std::int32_t>(statementWidth)
                                                             : 0;
            noteDepth(col, s_->firstLine + i);
            statementColumn = i == 0 && besideMark ? kKeepLine : col;
            directiveGoesOn_ = true;
            previous_.have = false;
            break;
        }
        case LineKind::Code:
        case LineKind::Continuation: {
            const int before = current();
            int first = before;
            for (std::uint16_t k = 0; k < line.statements; ++k) {
                const int level = statement(heads[k], k == 0 && line.kind == LineKind::Code);
                if (k == 0) first = level;
            }
            const int depth = nestedDirectives ? static_cast<int>(branches_.size()) : 0;
            const std::size_t width = widthOf(i);
            // A line that ends one routine and starts the next has no one
            // level: it stays as read, with the rest of its statement, and
            // the comments before it go as before any line kept as read.
            const bool split = std::exchange(splitLine_, false);
            if (split) settleComments(column(before + depth), kNone);
            if (line.kind == LineKind::Code) {
                statementAsRead = (i == 0 && besideMark) || split;
                directiveGoesOn_ = false;
                col = column(first + depth);
                noteDepth(col, s_->firstLine + i);
                if (std::exchange(routineOnLine_, false)) noteHeaderComments(col);
                settleComments(col, width);
                // Kept beside the mark, its continuation lines are kept
                // too, and a block comment opened on one of them stays.
                statementColumn = statementAsRead ? kKeepLine : col;
                statementWidth = width;
                if (split) col = kKeepLine;
            } else if (statementColumn == kKeepLine || split) {
                statementAsRead = statementAsRead || split;
                statementColumn = kKeepLine;
                col = kKeepLine;  // the statement's first line is kept as read
            } else if (settings_.continuation == Continuation::Indent) {
                col = statementColumn + settings_.tabSize;
            } else {
                const auto offset = static_cast<std::int64_t>(width) - static_cast<std::int64_t>(statementWidth);
                col = static_cast<std::int32_t>(std::max<std::int64_t>(0, statementColumn + offset));
            }
            const std::int32_t body = column(current() + depth);
            const auto [trailing, trailingOut] = trailingColumns(i, col, nextTrailing);
            // A line kept as read (too deep to indent among them) is no
            // guide to where a comment goes, nor is a preprocessor line or
            // one it goes on to.
            const bool asRead = line.keep || statementAsRead || col == kKeepLine ||
                                (line.kind == LineKind::Continuation && directiveGoesOn_);
            previous_ = {!asRead, width, col, body, body > statementColumn, trailing, trailingOut};
            break;
        }
        }
        out_->columns[i] = line.keep ? kKeepLine : col;
    }
    if (!last) {
        finishWindow();
        return;
    }
    // Blocks still open at the end of the file end there without a word:
    // a fragment of a program is formatted as it stands.
    settleComments(column(current() + (settings_.directives == Directives::Nested ? depthOf() : 0)), kNone);
    endRoutine(s_->firstLine + lines);
    finishWindow();
    out_->openAtEnd = 0;
    for (const Frame& f : stack_) out_->openAtEnd += f.kind == BlockKind::Routine ? 0 : 1;
}

void Engine::finishWindow()
{
    if (blanksBesideMark(*s_)) out_->columns[0] = kKeepLine;
    shiftBlockComments();
}

bool blanksBesideMark(const FileSummary& summary)
{
    if (summary.lines.empty() || summary.firstLine != 0) return false;
    const LineSummary& line = summary.lines[0];
    return summary.start > 0 ? line.indentEnd > line.begin
                             : summary.text.substr(line.indentEnd, 3) == "\xEF\xBB\xBF";
}

std::size_t advance(std::size_t column, std::string_view text, std::uint16_t tabSize)
{
    const std::size_t stop = tabSize == 0 ? 8 : tabSize;
    for (char c : text) column = c == '\t' ? (column / stop + 1) * stop : column + 1;
    return column;
}

std::size_t leadingWidth(std::string_view indent, std::uint16_t tabSize)
{
    return advance(0, indent, tabSize);
}

void layOut(const FileSummary& summary, const BlockTable& table, const LayoutSettings& settings, Layout& out)
{
    out.warnings.clear();
    LayoutStream(table, settings).window(summary, out, true);
}

LayoutStream::LayoutStream(const BlockTable& table, const LayoutSettings& settings)
    : engine_(std::make_unique<Engine>(table, settings))
{
}

LayoutStream::~LayoutStream() = default;

void LayoutStream::window(const FileSummary& summary, Layout& out, bool last)
{
    engine_->window(summary, out, last);
}

}  // namespace kelvra::syntax
