// output.h - the listing's output channel: one buffer per run, written out
// in large blocks to a sink.
//
// printLine writes CR LF before its text, never after, so a listing begins
// with CR LF and its last line has no line break. A write that the sink
// refuses throws a Failure with exit code 8 and the system's error number;
// the output is then closed, and nothing more is written.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "text/sys.h"

namespace kelvra {

// Where the bytes of a run go.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes up to size bytes; the count written, or -1 with *error set.
    virtual long write(const char* data, std::size_t size, int* error) = 0;
};

// Standard output through the system-call table.
class StdoutSink final : public OutputSink {
public:
    explicit StdoutSink(const sys::Ops& ops) : ops_(ops) {}
    long write(const char* data, std::size_t size, int* error) override
    {
        return ops_.writeOut(data, size, error);
    }

private:
    const sys::Ops& ops_;
};

class Output {
public:
    static constexpr std::size_t kSize = 1 << 16;

    explicit Output(OutputSink& sink) : sink_(sink), buffer_(new char[kSize]) {}

    void printLine(std::string_view text)
    {
        if (!failed_ && kSize - used_ >= text.size() + 2) {
            char* out = buffer_.get() + used_;
            out[0] = '\r';
            out[1] = '\n';
            std::memcpy(out + 2, text.data(), text.size());
            used_ += text.size() + 2;
            return;
        }
        put("\r\n");
        put(text);
    }
    // CR LF, then a, then b: a line in two parts, without joining them first.
    void printLine(std::string_view a, std::string_view b)
    {
        if (!failed_ && kSize - used_ >= a.size() + b.size() + 2) {
            char* out = buffer_.get() + used_;
            out[0] = '\r';
            out[1] = '\n';
            std::memcpy(out + 2, a.data(), a.size());
            std::memcpy(out + 2 + a.size(), b.data(), b.size());
            used_ += a.size() + b.size() + 2;
            return;
        }
        put("\r\n");
        put(a);
        put(b);
    }
    void printText(std::string_view text) { put(text); }

    // Writes out what the buffer holds. False when the output failed, now
    // or earlier; error() then tells the system's reason.
    bool flush();
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] int error() const { return error_; }

private:
    void put(std::string_view text);

    OutputSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;  // a write was refused; nothing more is written
    int error_ = 0;
};

}  // namespace kelvra
