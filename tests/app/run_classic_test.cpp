// The classic front end in process: its reports, the write failures, and
// two runs at once on two threads, which must not see each other.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "support/fake_sys.h"
#include "support/sandbox.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

// Calls writeClassicReport and runClassic directly and collects their output in memory, so bytes
// and exit codes can be compared without starting a process. Each run gets its own Session and
// sink, while the Ops table is shared. Replaced entries of that table redirect error text into
// errors and supply the environment from examplesPrefix.
TEST(ClassicReport, OfEachKindOfFailure)
{
    Failure runtime;
    runtime.exitCode = kExitRuntimeError;
    Failure message;
    message.exitCode = kExitCantOpen;
    message.message = "Can't open input file x.prg";
    Failure write;
    write.exitCode = kExitWriteError;
    const struct {
        Failure failure;
        std::uint16_t number;
        const char* report;
    } cases[] = {
        {runtime, 7, "\r\nTALIM Runtime: Error #000007\r\n\r\n"},
        {runtime, 0, "\r\nTALIM Runtime: Error #000000\r\n\r\n"},
        {runtime, 303, "\r\nTALIM Runtime: Error #000303\r\n\r\n"},
        {runtime, 65535, "\r\nTALIM Runtime: Error #065535\r\n\r\n"},
        {message, 0, "\r\nCan't open input file x.prg"},
        {write, 0, ""},
    };
    for (auto c : cases) {
        test::CapturedOutput out;
        c.failure.number = c.number;
        writeClassicReport(out.out, c.failure);
        EXPECT_EQ(out.text(), c.report) << c.report;
    }
}

std::string errors;

// The text is appended, so a message that arrives in several pieces is still compared whole. The
// test clears errors before each run.
void captureError(const char* data, std::size_t size)
{
    errors.append(data, size);
}

// One run of the classic command line with argv, into sink.
int runInProcess(const sys::Ops& ops, OutputSink& sink, std::vector<const char*> argv)
{
    Session session(ops, sink);
    return runClassic(session, static_cast<int>(argv.size()), argv.data(), KELVRA_EXE, false);
}

TEST(ClassicRun, RefusedWriteIsCode8WithTheReasonOnStandardError)
{
    sys::Ops ops = sys::platformOps();
    ops.writeError = captureError;
    // A broken pipe means the reader has gone, so that case expects the exit code without a
    // message. The other two errors must be explained.
    const struct {
        int error;
        bool told;
    } cases[] = {{ENOSPC, true}, {EIO, true}, {EPIPE, false}};
    for (const auto& c : cases) {
        errors.clear();
        test::StringSink sink;
        // The sink takes 5 bytes and then fails with the chosen error. The check for exactly 5
        // written bytes shows that nothing more gets through after the refusal.
        sink.failAfter(5, c.error);
        EXPECT_EQ(runInProcess(ops, sink, {"kelvra", "--help"}), kExitWriteError);
        EXPECT_EQ(sink.written().size(), 5u);
        EXPECT_EQ(errors, c.told ? "kelvra: error writing standard output: " + sys::errorText(c.error) + "\n"
                                 : "");
    }
}

// The environment of the concurrent runs: the examples are found under the
// prefix, as the included file is.
std::string examplesPrefix;

// Only this one setting is reported, so the environment of the test process cannot change the
// listings.
void prefixEnvironment(sys::Visitor visit, void* context)
{
    visit(examplesPrefix, context);
}

TEST(ClassicRun, TwoListingsAtOnceGiveTheirSequentialBytes)
{
    const fs::path source = KELVRA_SOURCE_DIR;
    // The prefix must be set before the threads start, because both read it without a lock.
    examplesPrefix = "TALIM_HDR=" + (source / "examples").string() + "/";
    sys::Ops ops = sys::platformOps();
    ops.forEachEnvironment = prefixEnvironment;
    const struct {
        std::vector<const char*> argv;
        std::string expected;
    } runs[] = {
        {{"kelvra", "invoice.prg", "/I", "/P60"}, test::readFile(source / "tests/golden/invoice-i-p60.lst")},
        {{"kelvra", "invoice.prg", "/C0", "/F1", "/V2", "/T4"},
         test::readFile(source / "tests/golden/invoice-c0f1v2t4.lst")},
    };
    constexpr int kRounds = 20;
    // Each thread writes only to its own row, so results and codes need no lock. They are read
    // after both threads have been joined.
    std::string results[2][kRounds];
    int codes[2][kRounds] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while the thread runs; a reference
        // could select the wrong row or outlive the variable.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                test::StringSink sink;
                codes[t][i] = runInProcess(ops, sink, runs[t].argv);
                results[t][i] = sink.written();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(codes[t][i], 0);
            EXPECT_EQ(results[t][i], runs[t].expected) << "run " << t << " round " << i;
        }
    }
}

}  // namespace
}  // namespace kelvra
