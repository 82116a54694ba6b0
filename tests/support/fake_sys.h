// fake_sys.h - in-process doubles for the system layer.
//
// StringSink collects what a run writes to its output in a string, and can
// refuse a write after a given number of bytes; CapturedOutput is an Output
// over one. FakeEnvironment is a system-call table whose environment is a
// given list. expectRuntimeError checks that a call raises a run-time error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/failure.h"
#include "text/output.h"
#include "text/sys.h"

namespace kelvra::test {

class StringSink final : public OutputSink {
public:
    long write(const char* data, std::size_t size, int* error) override;
    // Writes beyond `bytes` in total fail with `error`.
    void failAfter(std::size_t bytes, int error)
    {
        limit_ = bytes;
        error_ = error;
    }
    [[nodiscard]] const std::string& written() const { return written_; }

private:
    std::string written_;
    std::size_t limit_ = static_cast<std::size_t>(-1);
    int error_ = 0;
};

class CapturedOutput {
public:
    // The bytes written so far, after writing out the buffer.
    std::string text()
    {
        out.flush();
        return sink.written();
    }
    void failAfter(std::size_t bytes, int error) { sink.failAfter(bytes, error); }

    StringSink sink;
    Output out{sink};
};

// The platform's calls, but for an environment of exactly these entries.
// One at a time: the entries are the test's.
class FakeEnvironment {
public:
    explicit FakeEnvironment(std::vector<std::string> entries);
    FakeEnvironment(const FakeEnvironment&) = delete;
    FakeEnvironment& operator=(const FakeEnvironment&) = delete;

    [[nodiscard]] const sys::Ops& ops() const { return ops_; }

private:
    sys::Ops ops_;
};

// Runs call, which must raise run-time error number.
template <typename Call>
void expectRuntimeError(std::uint16_t number, Call&& call)
{
    try {
        call();
        ADD_FAILURE() << "no run-time error " << number;
    } catch (const Failure& e) {
        EXPECT_EQ(e.exitCode, kExitRuntimeError);
        EXPECT_EQ(e.number, number);
    }
}

}  // namespace kelvra::test
