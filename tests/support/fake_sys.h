// fake_sys.h - in-process doubles for the system layer.
//
// CapturedOutput collects what the program writes to standard output in a
// string, and can make the system refuse a write after a given number of
// bytes. FakeEnvironment replaces the process environment. Both restore
// the real calls when they go out of scope.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/console.h"
#include "text/sys.h"

namespace kelvra::test {

class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // The bytes written so far, after writing out the console's buffer.
    std::string text();
    // Writes beyond `bytes` in total fail with `error`.
    void failAfter(std::size_t bytes, int error);
    [[nodiscard]] const std::string& errors() const;

private:
    sys::Ops ops_;
    sys::ScopedOps* scope_;
};

class FakeEnvironment {
public:
    explicit FakeEnvironment(std::vector<std::string> entries);
    ~FakeEnvironment();
    FakeEnvironment(const FakeEnvironment&) = delete;
    FakeEnvironment& operator=(const FakeEnvironment&) = delete;

private:
    sys::Ops ops_;
    sys::ScopedOps* scope_;
};

// Runs call, which must end the program with the run-time error report for
// number (exit code 7) and write nothing else.
template <typename Call>
void expectRuntimeError(std::uint16_t number, Call&& call)
{
    CapturedOutput out;
    try {
        call();
        ADD_FAILURE() << "no run-time error " << number;
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, kExitRuntimeError);
    }
    char report[64];
    std::snprintf(report, sizeof report, "\r\nTALIM Runtime: Error #%06u\r\n\r\n", number);
    EXPECT_EQ(out.text(), report);
}

}  // namespace kelvra::test
