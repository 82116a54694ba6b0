// indenter.cpp - the five steps of indenting a line, in their order, on
// unsigned 16-bit numbers.
//
//   None           the line at I, the lines after at I
//   Indent         the line at I, the lines after at I + t
//   Outdent        the line at I - t, the lines after there too
//   OutdentIndent  the line at I - t, the lines after at I
//   Extra          the line at I + t, the lines after at I
//
// An outdent never goes below 0.
#include "format/indenter.h"

#include <cstring>

#include "text/console.h"
#include "text/string_ops.h"
#include "wordsets/command_set.h"

namespace kelvra {

std::uint16_t Indenter::lineIndentation(std::uint16_t tabSize) const
{
    std::uint16_t i = indentation_;
    if ((pending_ == kTabOutdent || pending_ == kTabOutdentIndent) && i >= tabSize) {
        i = static_cast<std::uint16_t>(i - tabSize);
    }
    if (pending_ == kTabExtra) i = static_cast<std::uint16_t>(i + tabSize);
    return i;
}

void Indenter::apply(Str& line, std::uint16_t tabSize)
{
    const std::uint16_t t = tabSize;
    if ((pending_ == kTabOutdent || pending_ == kTabOutdentIndent) && indentation_ >= t) {
        indentation_ = static_cast<std::uint16_t>(indentation_ - t);
    }
    if (pending_ == kTabExtra) indentation_ = static_cast<std::uint16_t>(indentation_ + t);
    if (indentation_ > 0) {
        std::size_t n = indentation_;
        if (n + line.size() >= Str::kCapacity) runtimeError(kErrorStringTooLong);
        std::memmove(line.data() + n, line.data(), line.size());
        std::memset(line.data(), ' ', n);
        line.resize(line.size() + n);
    }
    if (pending_ == kTabExtra && indentation_ >= t) {
        indentation_ = static_cast<std::uint16_t>(indentation_ - t);
    }
    if (pending_ == kTabIndent || pending_ == kTabOutdentIndent) {
        indentation_ = static_cast<std::uint16_t>(indentation_ + t);
    }
    pending_ = kTabNone;
}

}  // namespace kelvra
