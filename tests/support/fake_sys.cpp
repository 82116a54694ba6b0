// fake_sys.cpp - the doubles; one of each may be active at a time.
#include "support/fake_sys.h"

#include "text/console.h"

namespace kelvra::test {

namespace {

struct OutputState {
    std::string written;
    std::string errors;
    std::size_t limit = static_cast<std::size_t>(-1);
    int error = 0;
};
OutputState output;

long fakeWriteOut(const char* data, std::size_t size, int* error)
{
    if (output.written.size() >= output.limit) {
        *error = output.error;
        return -1;
    }
    std::size_t room = output.limit - output.written.size();
    std::size_t n = size < room ? size : room;
    output.written.append(data, n);
    return static_cast<long>(n);
}

void fakeWriteError(const char* data, std::size_t size)
{
    output.errors.append(data, size);
}

std::vector<std::string> environment;

void fakeForEachEnvironment(sys::Visitor visit, void* context)
{
    for (const std::string& entry : environment) {
        if (visit(entry, context)) return;
    }
}

}  // namespace

CapturedOutput::CapturedOutput() : ops_(sys::ops())
{
    output = OutputState{};
    resetConsole();
    ops_.writeOut = fakeWriteOut;
    ops_.writeError = fakeWriteError;
    scope_ = new sys::ScopedOps(ops_);
}

CapturedOutput::~CapturedOutput()
{
    resetConsole();
    delete scope_;
}

std::string CapturedOutput::text()
{
    flushOutput();
    return output.written;
}

void CapturedOutput::failAfter(std::size_t bytes, int error)
{
    output.limit = bytes;
    output.error = error;
}

const std::string& CapturedOutput::errors() const
{
    return output.errors;
}

FakeEnvironment::FakeEnvironment(std::vector<std::string> entries) : ops_(sys::ops())
{
    environment = std::move(entries);
    ops_.forEachEnvironment = fakeForEachEnvironment;
    scope_ = new sys::ScopedOps(ops_);
}

FakeEnvironment::~FakeEnvironment()
{
    delete scope_;
}

}  // namespace kelvra::test
