// fake_sys.cpp - the doubles.
#include "support/fake_sys.h"

namespace kelvra::test {

namespace {

// An output sink that refuses bytes past a limit, and a system-call table whose environment walk
// reads this shared list.
std::vector<std::string> environment;

void fakeForEachEnvironment(sys::Visitor visit, void* context)
{
    for (const std::string& entry : environment) {
        if (visit(entry, context)) return;
    }
}

}  // namespace

long StringSink::write(const char* data, std::size_t size, int* error)
{
    if (written_.size() >= limit_) {
        *error = error_;
        return -1;
    }
    std::size_t room = limit_ - written_.size();
    // Takes what fits: with limit 10 and 8 held, a write of 5 returns 2 and the next one fails.
    std::size_t n = size < room ? size : room;
    written_.append(data, n);
    return static_cast<long>(n);
}

FakeEnvironment::FakeEnvironment(std::vector<std::string> entries) : ops_(sys::platformOps())
{
    environment = std::move(entries);
    ops_.forEachEnvironment = fakeForEachEnvironment;
}

}  // namespace kelvra::test
