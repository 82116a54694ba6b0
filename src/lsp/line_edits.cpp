// line_edits.cpp - the pairwise comparison by hand, the general case
// through dtl's shortest edit script.
#include "lsp/line_edits.h"

#include <dtl/dtl.hpp>

namespace kelvra::lsp {

namespace {

// Turns two texts into edits by cutting both into lines, marking each old line as kept or removed
// and each new one as added, and passing these marks in order to EditBuilder, which joins
// neighbours into one ByteEdit. The extra offset at the end of start makes start[i + n] the end of
// a run of n lines, even for the last line. Line views point into the caller's texts, while the
// edits own their text and give offsets in the old one.
struct Lines {
    std::vector<std::string_view> text;
    std::vector<std::size_t> start;  // byte offset of each line, and one for the end
};

// The line end stays part of its line, so a change of line end alone is a difference. "a\r\nb"
// gives two lines with starts 0, 3 and 4; an empty text gives no lines and the single start 0.
Lines splitLines(std::string_view text)
{
    Lines lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        if (end < text.size())
            end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        lines.text.push_back(text.substr(pos, end - pos));
        lines.start.push_back(pos);
        pos = end;
    }
    lines.start.push_back(text.size());
    return lines;
}

// Gathers each run of removed old lines and the new lines that replace
// them into one edit; keeps those that reach into old lines first to last.
class EditBuilder {
public:
    EditBuilder(const Lines& before, const Lines& after, std::size_t first, std::size_t last,
                std::vector<ByteEdit>& out)
        : before_(before), after_(after), first_(first), last_(last), out_(out)
    {
    }
    // Old line oldLine is kept.
    void keep(std::size_t oldLine)
    {
        flush();
        nextOld_ = oldLine + 1;
    }
    void remove(std::size_t oldLine)
    {
        open(oldLine);
        ++removed_;
        nextOld_ = oldLine + 1;
    }
    void add(std::size_t newLine)
    {
        // An added line has no old line of its own, so a run that begins with one is anchored at
        // the line after the last kept or removed.
        open(nextOld_);
        if (added_ == 0) firstNew_ = newLine;
        ++added_;
    }
    void flush()
    {
        if (!open_) return;
        open_ = false;
        // An insertion between two lines belongs to the line after it.
        std::size_t lastOld = removed_ == 0 ? firstOld_ : firstOld_ + removed_ - 1;
        if (lastOld < first_ || firstOld_ > last_) {
            removed_ = added_ = 0;
            return;
        }
        ByteEdit e;
        e.from = before_.start[firstOld_];
        // Without removed lines this equals from, which makes the edit a pure insertion.
        e.to = before_.start[firstOld_ + removed_];
        if (added_ > 0) {
            std::size_t a = after_.start[firstNew_];
            std::size_t b = after_.start[firstNew_ + added_];
            // The added lines of a run are neighbours in one text, so a single copy from the first
            // one's data takes them all.
            e.text.assign(after_.text[firstNew_].data(), b - a);
        }
        out_.push_back(std::move(e));
        removed_ = added_ = 0;
    }

private:
    void open(std::size_t oldLine)
    {
        if (open_) return;
        open_ = true;
        firstOld_ = oldLine;
    }

    const Lines& before_;
    const Lines& after_;
    std::size_t first_, last_;
    std::vector<ByteEdit>& out_;
    bool open_ = false;
    std::size_t firstOld_ = 0, removed_ = 0, firstNew_ = 0, added_ = 0, nextOld_ = 0;
};

}  // namespace

std::vector<ByteEdit> lineEdits(std::string_view before, std::string_view after, std::size_t first,
                                std::size_t last)
{
    std::vector<ByteEdit> edits;
    if (before == after) return edits;
    Lines a = splitLines(before);
    Lines b = splitLines(after);
    EditBuilder builder(a, b, first, last, edits);
    if (a.text.size() == b.text.size()) {
        for (std::size_t i = 0; i < a.text.size(); ++i) {
            // Changed lines outside first to last pass as kept, so on this path a run is cut at
            // the limits.
            if (a.text[i] == b.text[i] || i < first || i > last) {
                builder.keep(i);
            } else {
                builder.remove(i);
                builder.add(i);
            }
        }
        builder.flush();
        return edits;
    }
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a.text, b.text);
    diff.onHuge();
    diff.compose();
    std::size_t oldLine = 0;
    std::size_t newLine = 0;
    for (const auto& e : diff.getSes().getSequence()) {
        switch (e.second.type) {
            case dtl::SES_COMMON:
                builder.keep(oldLine++);
                ++newLine;
                break;
            case dtl::SES_DELETE:
                builder.remove(oldLine++);
                break;
            case dtl::SES_ADD:
                builder.add(newLine++);
                break;
        }
    }
    // A run that reaches the last line has no kept line after it to close it.
    builder.flush();
    return edits;
}

}  // namespace kelvra::lsp
