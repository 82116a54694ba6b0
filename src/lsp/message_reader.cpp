// message_reader.cpp - header lines end in CR LF, or LF alone as some
// clients send them; field names are matched in any letter case.
#include "lsp/message_reader.h"

#include <algorithm>

namespace kelvra::lsp {

namespace {

// Kept in lower case because startsWithField lowers only the text it is given, not the field.
constexpr std::string_view kLengthField = "content-length";

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The match is a prefix match: text may go on after field. A caller that needs the whole name to
// match must compare the sizes as well, as next does.
bool startsWithField(std::string_view text, std::string_view field)
{
    if (text.size() < field.size()) return false;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (lowered(text[i]) != field[i]) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

void MessageReader::consume(std::size_t count)
{
    // Taken bytes are mostly just stepped over. The front is erased only once it is at least 64
    // KiB and half of the buffer, so an erase never moves more bytes than it drops.
    start_ += count;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ >= (std::size_t{1} << 16) && start_ * 2 >= buffer_.size()) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
}

// Looks for the field name at each offset, not only at line starts, since a body without a usable
// header may run straight into the next header. Near the end of the buffer only the bytes at hand
// are compared: of "xyzCont" the "Cont" is kept and the search stays on, so the next call tries
// again from there with more bytes.
void MessageReader::resynchronize()
{
    std::string_view rest(buffer_.data() + start_, buffer_.size() - start_);
    for (std::size_t at = 0; at < rest.size(); ++at) {
        std::string_view tail = rest.substr(at);
        std::size_t n = std::min(tail.size(), kLengthField.size());
        if (startsWithField(tail.substr(0, n), kLengthField.substr(0, n))) {
            // A whole field name, or the start of one that more bytes may complete.
            consume(at);
            resynchronizing_ = n < kLengthField.size();
            return;
        }
    }
    consume(rest.size());
}

// An unfinished message leaves its bytes in the buffer, and the next call parses its header again
// from the first byte. Callers feed and then call this until it returns Incomplete.
MessageReader::Next MessageReader::next(std::string& body, std::string& problem)
{
    if (resynchronizing_) {
        resynchronize();
        if (resynchronizing_) return Next::Incomplete;
    }
    // Line ends between messages are skipped.
    std::size_t skip = 0;
    while (start_ + skip < buffer_.size() &&
           (buffer_[start_ + skip] == '\r' || buffer_[start_ + skip] == '\n'))
        ++skip;
    // Must come before rest is taken, because consume may clear or shift the buffer that rest
    // points into.
    consume(skip);
    std::string_view rest(buffer_.data() + start_, buffer_.size() - start_);
    // The header block ends at the first empty line.
    std::size_t pos = 0;
    std::size_t length = 0;
    bool haveLength = false;
    std::string bad;
    for (;;) {
        std::size_t lf = rest.find('\n', pos);
        if (lf == std::string_view::npos) {
            if (rest.size() > kLongestHeader) {
                // Giving up one byte ensures progress: a search from the same place could find
                // this very header again.
                consume(1);
                resynchronizing_ = true;
                resynchronize();
                problem = "header block too long";
                return Next::BadHeader;
            }
            return Next::Incomplete;
        }
        std::string_view line = rest.substr(pos, lf - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = lf + 1;
        if (line.empty()) break;
        if (pos > kLongestHeader) {
            bad = "header block too long";
            break;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            bad = "header line without a colon";
            continue;
        }
        if (trimmed(line.substr(0, colon)).size() != kLengthField.size() ||
            !startsWithField(trimmed(line.substr(0, colon)), kLengthField)) {
            continue;
        }
        std::string_view value = trimmed(line.substr(colon + 1));
        std::size_t n = 0;
        // Ten digits are more than kLargestBody (268435456) needs. For a longer value ok is
        // already false, so it does not matter if n wraps in the loop.
        bool ok = !value.empty() && value.size() <= 10;
        for (char c : value) {
            if (c < '0' || c > '9')
                ok = false;
            else
                n = n * 10 + static_cast<std::size_t>(c - '0');
        }
        if (!ok || n > kLargestBody) {
            bad = "bad Content-Length '" + std::string(value.substr(0, 40)) + "'";
        } else {
            length = n;
            haveLength = true;
        }
    }
    if (bad.empty() && !haveLength) bad = "no Content-Length header";
    if (!bad.empty()) {
        // The next message may begin inside what was taken for this header.
        consume(1);
        resynchronizing_ = true;
        resynchronize();
        problem = bad;
        return Next::BadHeader;
    }
    // pos is at most rest.size() here, so the subtraction cannot wrap.
    if (rest.size() - pos < length) return Next::Incomplete;
    // Copied before consume, which may invalidate rest.
    body.assign(rest.substr(pos, length));
    consume(pos + length);
    return Next::Message;
}

}  // namespace kelvra::lsp
