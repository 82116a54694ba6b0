// output.cpp - the buffer and its writes.
#include "text/output.h"

#include <cerrno>
#include <cstring>

#include "text/failure.h"

namespace kelvra {

// Text may be split across blocks: with 65530 bytes used, 10 more go in as 6, a flush, then 4 at
// the start. A buffer filled exactly waits for the next call.
void Output::put(std::string_view text)
{
    if (failed_) raiseWriteError(error_);
    while (!text.empty()) {
        std::size_t room = kSize - used_;
        if (room == 0) {
            if (!flush()) raiseWriteError(error_);
            room = kSize;
        }
        std::size_t n = text.size() < room ? text.size() : room;
        std::memcpy(buffer_.get() + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

bool Output::flush()
{
    if (failed_) return false;
    const char* data = buffer_.get();
    std::size_t size = used_;
    used_ = 0;
    while (size > 0) {
        int error = 0;
        long n = sink_.write(data, size, &error);
        if (n <= 0) {
            failed_ = true;
            // A write that takes zero bytes would otherwise repeat without end, so it counts as a
            // failure, reported as EIO.
            error_ = n == 0 ? EIO : error;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kelvra
