// message_reader.h - the framing of the editor protocol: messages of the
// form "Content-Length: N\r\n\r\n" and N bytes of JSON, cut from a stream
// that arrives in pieces of any size.
//
// The reader keeps the bytes of an unfinished message and no more. A header
// block without a usable Content-Length (missing, not a number, too large)
// is reported and skipped together with whatever follows it up to the next
// "Content-Length" (a body without a header ends where the next header
// begins), so one bad message never stops the ones after it. Other header fields (Content-Type) are
// ignored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvra::lsp {

class MessageReader {
public:
    enum class Next {
        Message,     // body holds a message's bytes
        BadHeader,   // problem says what was wrong; the header was skipped
        Incomplete,  // more bytes are needed
    };

    // The largest body taken; a larger Content-Length is a bad header.
    static constexpr std::size_t kLargestBody = std::size_t{1} << 28;
    // The longest header block; one that goes on is a bad header.
    static constexpr std::size_t kLongestHeader = 4096;

    void feed(std::string_view bytes) { buffer_.append(bytes); }

    // The next message, or why there is none yet.
    Next next(std::string& body, std::string& problem);

    // Bytes held, not yet given out as a message.
    [[nodiscard]] std::size_t pending() const { return buffer_.size() - start_; }

private:
    void consume(std::size_t count);
    // Drops bytes up to the next "Content-Length", or all that cannot
    // begin one.
    void resynchronize();

    std::string buffer_;
    std::size_t start_ = 0;         // first byte not yet taken
    bool resynchronizing_ = false;  // looking for the next header after a bad one
};

}  // namespace kelvra::lsp
