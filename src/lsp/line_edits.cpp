// line_edits.cpp - the pairwise comparison by hand, the general case
// through dtl's shortest edit script.
#include "lsp/line_edits.h"

#include <dtl/dtl.hpp>

namespace kelvra::lsp {

namespace {

// The lines of a text, each with its line end; an empty last line (after
// the last line end) is none.
class Lines {
public:
    Lines(std::string_view text, const LineStarts& starts)
        : text_(text), starts_(starts),
          count_(starts.count() - (starts.start(starts.count() - 1) == text.size() ? 1 : 0))
    {
    }
    [[nodiscard]] std::size_t count() const { return count_; }
    // Where line i starts; count() gives the end of the text.
    [[nodiscard]] std::size_t start(std::size_t i) const { return i < count_ ? starts_.start(i) : text_.size(); }
    [[nodiscard]] std::string_view line(std::size_t i) const { return text_.substr(start(i), start(i + 1) - start(i)); }
    [[nodiscard]] std::vector<std::string_view> all() const
    {
        std::vector<std::string_view> lines;
        lines.reserve(count_);
        for (std::size_t i = 0; i < count_; ++i) lines.push_back(line(i));
        return lines;
    }

private:
    std::string_view text_;
    const LineStarts& starts_;
    std::size_t count_;
};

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
        e.from = before_.start(firstOld_);
        e.to = before_.start(firstOld_ + removed_);
        if (added_ > 0) {
            std::size_t a = after_.start(firstNew_);
            std::size_t b = after_.start(firstNew_ + added_);
            e.text.assign(after_.line(firstNew_).data(), b - a);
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

std::vector<ByteEdit> lineEdits(std::string_view before, const LineStarts& beforeLines, std::string_view after,
                                const LineStarts& afterLines, std::size_t first, std::size_t last)
{
    std::vector<ByteEdit> edits;
    Lines a(before, beforeLines);
    Lines b(after, afterLines);
    EditBuilder builder(a, b, first, last, edits);
    if (a.count() == b.count()) {
        for (std::size_t i = first; i < a.count() && i <= last; ++i) {
            if (a.line(i) == b.line(i)) {
                builder.keep(i);
            } else {
                builder.remove(i);
                builder.add(i);
            }
        }
        builder.flush();
        return edits;
    }
    const std::vector<std::string_view> oldLines = a.all();
    const std::vector<std::string_view> newLines = b.all();
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(oldLines, newLines);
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
    builder.flush();
    return edits;
}

std::vector<ByteEdit> lineEdits(std::string_view before, std::string_view after, std::size_t first, std::size_t last)
{
    return lineEdits(before, LineStarts(before), after, LineStarts(after), first, last);
}

}  // namespace kelvra::lsp
