// fake_sys.h - in-process doubles for the system layer.
//
// CapturedOutput collects what the program writes to standard output in a
// string, and can make the system refuse a write after a given number of
// bytes. FakeEnvironment replaces the process environment. Both restore
// the real calls when they go out of scope.
#pragma once

#include <string>
#include <vector>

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

}  // namespace kelvra::test
