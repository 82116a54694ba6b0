// unified_diff.cpp - the shortest edit script over lines, found a pass at a
// time, and the hunks written by hand so that every byte of a line goes out
// unchanged.
//
// The edit script is the O(NP) comparison of Wu, Manber and Myers as dtl
// composes it, so the diff is the one dtl gave of the whole texts: the text
// with fewer lines (the new one when they have as many) is A, the other B;
// a pass follows the edit paths from its start until the furthest path on
// the diagonal of the two ends reaches the end, or until it has made
// kMaxPoints points; then the script up to that path's end is written and
// the next pass starts there. Only the points of the current pass are
// kept, 4 bytes and a bit each: a point's predecessor is found again from
// the order in which the diagonals are visited. Lines are not indexed: a
// path's end keeps its byte offsets in both texts, and a small table the
// ends of the lines met lately. The hunks are grouped
// as dtl groups them (a change's lines removed before its lines added, 3
// lines of context, a hunk closed at 3 common lines unless a change follows
// within the next 3), and a hunk is kept as runs of one kind of line until
// it closes and is written.
#include "cli/unified_diff.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cli/quoted_name.h"

namespace kelvra::cli {

namespace {

constexpr long long kContext = 3;                  // common lines around a change
constexpr std::size_t kMaxPoints = 2000000;        // of one pass's edit paths
constexpr std::size_t kPiece = std::size_t{1} << 16;  // bytes handed to the sink at once

// Where the line that starts at pos ends: after its LF, or at the text's end.
std::size_t lineEnd(std::string_view text, std::size_t pos)
{
    if (pos >= text.size()) return text.size();
    const void* lf = std::memchr(text.data() + pos, '\n', text.size() - pos);
    if (lf == nullptr) return text.size();
    return static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
}

long long countLines(std::string_view text)
{
    const auto lfs = std::count(text.begin(), text.end(), '\n');
    return static_cast<long long>(lfs) + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// "--- a/PATH" or "+++ b/PATH". Unquoted, patch reads a name up to a tab
// (or else the first blank), so a name holding a blank is ended by one.
void appendHeader(std::string_view mark, std::string_view side, std::string_view path, std::string& out)
{
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    const std::string name = quotedName(std::string(side) + std::string(path));
    out.append(mark);
    out += ' ';
    out += name;
    if (name.front() != '"' && name.find(' ') != std::string::npos) out += '\t';
    out += '\n';
}

enum class Edit : unsigned char { Common, Delete, Add };

// The ends of the lines of one text, looked up by line number: the paths
// of a pass come back to the same lines again and again, so the last line
// seen at each number modulo the table's size is remembered.
class LineEnds {
public:
    LineEnds(std::string_view text, long long lines)
        : text_(text), slots_(std::bit_ceil(static_cast<std::size_t>(std::clamp(lines, 1LL, kMostSlots))))
    {
    }

    // The end of line number line (0-based, in the whole text), which starts at pos.
    std::size_t at(std::size_t line, std::size_t pos)
    {
        if (text_.size() >= UINT32_MAX) return lineEnd(text_, pos);  // too large to note
        Slot& slot = slots_[line & (slots_.size() - 1)];
        const auto key = static_cast<std::uint32_t>(line + 1);
        if (slot.line != key) {
            slot.line = key;
            slot.end = static_cast<std::uint32_t>(lineEnd(text_, pos));
        }
        return slot.end;
    }

private:
    static constexpr long long kMostSlots = 1LL << 16;
    struct Slot {
        std::uint32_t line = 0;  // its number + 1; 0: none
        std::uint32_t end = 0;
    };
    std::string_view text_;
    std::vector<Slot> slots_;
};

// The hunks of an edit script given one edit at a time, written to the
// sink as each closes.
class HunkWriter {
public:
    HunkWriter(std::string_view before, std::string_view after, DiffSink& sink)
        : before_(before), after_(after), sink_(sink)
    {
    }

    // The file's header lines.
    std::string& text() { return text_; }

    // The next edit of the script: a hunk is closed knowing the two edits
    // after it.
    void push(Edit e)
    {
        queued_[queuedCount_++] = e;
        if (queuedCount_ == 3) take(false);
    }

    // No edits after those pushed.
    void finish()
    {
        while (queuedCount_ > 0) take(queuedCount_ == 1);
        flush();
    }

private:
    // A hunk's lines after its leading context: so many of one kind.
    struct Run {
        std::uint32_t count : 30;
        std::uint32_t kind : 2;
    };

    void take(bool last)
    {
        int commons = 0;
        for (int i = 0; i < queuedCount_; ++i) commons += queued_[i] == Edit::Common ? 1 : 0;
        const Edit e = queued_[0];
        queued_[0] = queued_[1];
        queued_[1] = queued_[2];
        --queuedCount_;
        step(e, last, commons);
    }

    // One edit; commonsAhead counts the common lines among it and the two
    // edits after it.
    void step(Edit e, bool last, int commonsAhead)
    {
        switch (e) {
        case Edit::Add:
        case Edit::Delete:
            middle_ = 0;
            if (!inChange_) {
                inChange_ = true;
                changeBefore_ = beforePos_;
                changeAfter_ = afterPos_;
            }
            if (e == Edit::Add) {
                ++adds_;
                ++d_;
                afterPos_ = lineEnd(after_, afterPos_);
                ++afterLine_;
            } else {
                ++deletes_;
                ++b_;
                beforePos_ = lineEnd(before_, beforePos_);
                ++beforeLine_;
            }
            if (last) {
                join();
                closing_ = true;
            }
            break;
        case Edit::Common:
            ++b_;
            ++d_;
            if (runs_.empty() && adds_ == 0 && deletes_ == 0) leadingContext();
            if (inChange_ && !closing_) {
                ++middle_;
                join();
                addRun(Edit::Common, 1);
                if (middle_ >= kContext || last) closing_ = true;
            }
            beforePos_ = lineEnd(before_, beforePos_);
            afterPos_ = lineEnd(after_, afterPos_);
            ++beforeLine_;
            ++afterLine_;
            break;
        }
        if (!closing_ || runs_.empty()) return;
        if (commonsAhead < kContext && !last) {
            // Another change follows within the context: the same hunk.
            middle_ = 0;
            closing_ = false;
            return;
        }
        writeHunk();
    }

    // A common line before any change of the hunk: the last 3 are its
    // leading context.
    void leadingContext()
    {
        if (contextCount_ < kContext) {
            if (a_ == 0 && c_ == 0) {
                a_ = beforeLine_;
                c_ = afterLine_;
            }
            ++contextCount_;
            if (contextCount_ == 1) contextPos_ = beforePos_;
            return;
        }
        contextPos_ = lineEnd(before_, contextPos_);
        ++a_;
        ++c_;
        --b_;
        --d_;
    }

    // The lines removed, then the lines added, since the last common line.
    void join()
    {
        if (deletes_ > 0) addRun(Edit::Delete, deletes_);
        if (adds_ > 0) addRun(Edit::Add, adds_);
        deletes_ = 0;
        adds_ = 0;
    }

    void addRun(Edit kind, long long count)
    {
        const auto k = static_cast<std::uint32_t>(kind);
        if (!runs_.empty() && runs_.back().kind == k) {
            runs_.back().count += static_cast<std::uint32_t>(count);
        } else {
            runs_.push_back(Run{static_cast<std::uint32_t>(count), k});
        }
    }

    // The line of text at pos, marked, onto the text to write; pos moves past it.
    void line(char mark, std::string_view text, std::size_t& pos)
    {
        const std::size_t end = lineEnd(text, pos);
        text_ += mark;
        text_.append(text.substr(pos, end - pos));
        if (end == pos || text[end - 1] != '\n') text_ += "\n\\ No newline at end of file\n";
        pos = end;
        if (text_.size() >= kPiece) flush();
    }

    void flush()
    {
        if (text_.empty()) return;
        sink_.write(text_);
        text_.clear();
    }

    void writeHunk()
    {
        // A hunk at the very start has no context: its lines count from 1.
        if (a_ == 0) ++a_;
        if (c_ == 0) ++c_;
        text_ += "@@ -" + std::to_string(a_) + "," + std::to_string(b_) + " +" + std::to_string(c_) + "," +
                 std::to_string(d_) + " @@\n";
        std::size_t pos = contextPos_;
        for (long long i = 0; i < contextCount_; ++i) line(' ', before_, pos);
        std::size_t b = changeBefore_;
        std::size_t a = changeAfter_;
        for (const Run& run : runs_) {
            for (std::uint32_t i = 0; i < run.count; ++i) {
                switch (static_cast<Edit>(run.kind)) {
                case Edit::Common:
                    line(' ', before_, b);
                    a = lineEnd(after_, a);
                    break;
                case Edit::Delete: line('-', before_, b); break;
                case Edit::Add: line('+', after_, a); break;
                }
            }
        }
        inChange_ = false;
        closing_ = false;
        contextCount_ = 0;
        runs_.clear();
        a_ = b_ = c_ = d_ = middle_ = 0;
    }

    std::string_view before_;
    std::string_view after_;
    DiffSink& sink_;
    std::string text_;  // written, not yet handed to the sink

    Edit queued_[3] = {};
    int queuedCount_ = 0;

    // Where the next edit's lines are: byte offsets and 1-based numbers.
    std::size_t beforePos_ = 0;
    std::size_t afterPos_ = 0;
    long long beforeLine_ = 1;
    long long afterLine_ = 1;

    // The hunk being made: @@ -a,b +c,d @@, its leading context (lines of
    // before from contextPos_), where its changes start and its runs.
    long long a_ = 0, b_ = 0, c_ = 0, d_ = 0;
    long long contextCount_ = 0;
    std::size_t contextPos_ = 0;
    std::size_t changeBefore_ = 0;
    std::size_t changeAfter_ = 0;
    std::vector<Run> runs_;
    long long deletes_ = 0;  // since the last common line
    long long adds_ = 0;
    long long middle_ = 0;   // common lines since the last change
    bool inChange_ = false;
    bool closing_ = false;
};

// The edit script from before to after, pass by pass, onto a HunkWriter.
class EditScript {
public:
    EditScript(std::string_view before, long long beforeLines, std::string_view after, long long afterLines,
               HunkWriter& out)
        : out_(out), swapped_(!(beforeLines < afterLines)), a_(swapped_ ? after : before),
          b_(swapped_ ? before : after), m_(swapped_ ? afterLines : beforeLines),
          n_(swapped_ ? beforeLines : afterLines), endsA_(a_, m_), endsB_(b_, n_)
    {
    }

    void run()
    {
        for (;;) {
            const long long delta = n_ - m_;
            neg_.clear();
            pos_.clear();
            xs_.clear();
            fromAbove_.clear();
            reservePoints(delta);
            long long p = -1;
            do {
                ++p;
                neg_.resize(static_cast<std::size_t>(p) + 1);
                pos_.resize(static_cast<std::size_t>(delta + p) + 2);
                for (long long k = -p; k <= delta - 1; ++k) snake(k);
                for (long long k = delta + p; k >= delta + 1; --k) snake(k);
                snake(delta);
            } while (at(delta).y != n_ && xs_.size() < kMaxPoints);
            record(p, delta);
            const Diagonal& end = at(delta);
            if (end.y == n_) break;
            // Out of points short of the end: the next pass starts where
            // the path on the diagonal of the ends got to.
            baseA_ = end.posA;
            baseB_ = end.posB;
            lineA_ += end.y - delta;
            lineB_ += end.y;
            m_ -= end.y - delta;
            n_ -= end.y;
        }
    }

private:
    // The furthest point of the paths on one diagonal (y - x = k): its y
    // (-1: none yet), and where the lines of A and B after it start and end.
    struct Diagonal {
        long long y = -1;
        std::size_t posA = 0;
        std::size_t endA = 0;
        std::size_t posB = 0;
        std::size_t endB = 0;
    };

    // The ends of the lines at x in A and y in B of the pass, starting at pos.
    std::size_t endA(long long x, std::size_t pos)
    {
        return x >= m_ ? a_.size() : endsA_.at(lineA_ + static_cast<std::size_t>(x), pos);
    }
    std::size_t endB(long long y, std::size_t pos)
    {
        return y >= n_ ? b_.size() : endsB_.at(lineB_ + static_cast<std::size_t>(y), pos);
    }

    Diagonal& at(long long k)
    {
        return k < 0 ? neg_[static_cast<std::size_t>(-k - 1)] : pos_[static_cast<std::size_t>(k)];
    }

    // Extends diagonal k from the better of its neighbours and along the
    // lines that are the same in A and B.
    void snake(long long k)
    {
        const Diagonal& lower = at(k - 1);
        const Diagonal& upper = at(k + 1);
        const long long above = lower.y + 1;
        const long long below = upper.y;
        const bool fromLower = above > below;
        long long y = std::max(above, below);
        long long x = y - k;
        std::size_t pa = 0;
        std::size_t ea = 0;
        std::size_t pb = 0;
        std::size_t eb = 0;
        if (!fromLower) {
            pa = upper.endA;
            ea = endA(x, pa);
            pb = upper.posB;
            eb = upper.endB;
        } else if (lower.y < 0) {
            pa = baseA_;  // the start of the pass
            ea = endA(x, pa);
            pb = baseB_;
            eb = endB(y, pb);
        } else {
            pa = lower.posA;
            ea = lower.endA;
            pb = lower.endB;
            eb = endB(y, pb);
        }
        while (x < m_ && y < n_ && ea - pa == eb - pb && std::memcmp(a_.data() + pa, b_.data() + pb, ea - pa) == 0) {
            pa = ea;
            pb = eb;
            ++x;
            ++y;
            ea = endA(x, pa);
            eb = endB(y, pb);
        }
        Diagonal& d = at(k);
        d.y = y;
        d.posA = pa;
        d.endA = ea;
        d.posB = pb;
        d.endB = eb;
        xs_.push_back(static_cast<std::uint32_t>(x));
        fromAbove_.push_back(fromLower);
    }

    // Where diagonal k comes in the visits of step p, and the number of
    // points made before step p.
    static long long order(long long p, long long delta, long long k)
    {
        if (k < delta) return k + p;
        if (k > delta) return p + delta + (delta + p - k);
        return 2 * p + delta;
    }
    static long long pointsBefore(long long p, long long delta) { return p * p + p * delta; }
    static bool visited(long long p, long long delta, long long k) { return p >= 0 && k >= -p && k <= delta + p; }

    // Room for the most points the pass can make, so the store never grows
    // by copying: up to the step that passes kMaxPoints, and no more than
    // m_ + 1 steps (by then every line of A is removed and every line of B
    // added).
    void reservePoints(long long delta)
    {
        long long steps = 1;
        while (steps <= m_ && pointsBefore(steps, delta) < static_cast<long long>(kMaxPoints)) ++steps;
        const auto most = static_cast<std::size_t>(pointsBefore(steps, delta));
        xs_.reserve(most);
        fromAbove_.reserve(most);
    }

    // The edits of the path that ends on diagonal delta at step p.
    void record(long long p, long long delta)
    {
        // Back from the end: a point's predecessor is the last point made
        // on the neighbouring diagonal it came from.
        chain_.clear();
        long long q = p;
        long long k = delta;
        for (;;) {
            const auto index = static_cast<std::size_t>(pointsBefore(q, delta) + order(q, delta, k));
            const long long x = xs_[index];
            chain_.push_back({x, x + k});
            const long long from = fromAbove_[index] ? k - 1 : k + 1;
            if (visited(q, delta, from) && order(q, delta, from) < order(q, delta, k)) {
                k = from;
            } else if (visited(q - 1, delta, from)) {
                k = from;
                --q;
            } else {
                break;
            }
        }
        long long px = 0;
        long long py = 0;
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            while (px < it->x || py < it->y) {
                if (it->y - it->x > py - px) {
                    out_.push(swapped_ ? Edit::Delete : Edit::Add);
                    ++py;
                } else if (it->y - it->x < py - px) {
                    out_.push(swapped_ ? Edit::Add : Edit::Delete);
                    ++px;
                } else {
                    out_.push(Edit::Common);
                    ++px;
                    ++py;
                }
            }
        }
    }

    struct Point {
        long long x;
        long long y;
    };

    HunkWriter& out_;
    bool swapped_ = false;
    std::string_view a_;
    std::string_view b_;
    long long m_ = 0;  // lines of A and B from the start of the pass
    long long n_ = 0;
    std::size_t baseA_ = 0;  // byte offsets of the start of the pass
    std::size_t baseB_ = 0;
    std::size_t lineA_ = 0;  // its line numbers
    std::size_t lineB_ = 0;
    LineEnds endsA_;
    LineEnds endsB_;
    std::vector<Diagonal> neg_;  // diagonals -1, -2, ...
    std::vector<Diagonal> pos_;  // diagonals 0, 1, ...
    std::vector<std::uint32_t> xs_;  // each point's x, in the order made
    std::vector<bool> fromAbove_;    // each point's predecessor on its diagonal - 1
    std::vector<Point> chain_;
};

// Appends to a string.
class StringSink : public DiffSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void write(std::string_view text) override { out_.append(text); }

private:
    std::string& out_;
};

}  // namespace

void writeUnifiedDiff(std::string_view path, std::string_view before, std::string_view after, DiffSink& sink)
{
    if (before == after) return;
    HunkWriter hunks(before, after, sink);
    appendHeader("---", "a/", path, hunks.text());
    appendHeader("+++", "b/", path, hunks.text());
    EditScript script(before, countLines(before), after, countLines(after), hunks);
    script.run();
    hunks.finish();
}

void appendUnifiedDiff(std::string_view path, std::string_view before, std::string_view after,
                       std::string& out)
{
    StringSink sink(out);
    writeUnifiedDiff(path, before, after, sink);
}

}  // namespace kelvra::cli
