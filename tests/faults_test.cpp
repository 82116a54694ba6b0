// Faults through the real executable: output that cannot be written,
// input that cannot be read or is not text, and very large input. Each
// ends with its exact message and exit code, and keeps what came before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "support/sandbox.h"

namespace kelvra {
namespace {

using test::crlfFile;
using test::listing;
using test::Sandbox;

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        box.useTestWordSets();
    }
    Sandbox box;
};

TEST_F(Faults, FullDiskEndsWithCode8AndAMessage)
{
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    box.write("p.prg", crlfFile({"a = 1"}));
    auto r = box.run({"p.prg"}, {}, "", "/dev/full");
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.err.rfind("kelvra: error writing standard output: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

TEST_F(Faults, PipeClosedEarlyEndsQuietly)
{
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "x = " + std::to_string(i) + "\r\n";
    box.write("big.prg", big);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_IGN);  // the program must not depend on its parent's setting
        ::dup2(pipeFds[1], STDOUT_FILENO);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(pipeFds[0]);
        if (::chdir(box.work().c_str()) != 0) ::_exit(126);
        std::string exe = box.bin() + "/kelvra";
        ::execl(exe.c_str(), exe.c_str(), "big.prg", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char chunk[100];
    ASSERT_GT(::read(pipeFds[0], chunk, sizeof chunk), 0);
    ::close(pipeFds[0]);  // the reader goes away, as head does
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 8));
}

TEST_F(Faults, UnreadableFile)
{
    // Root reads every file: run the program as an unprivileged user then.
    if (::geteuid() == 0) box.runAsUser(65534, 65534);
    box.write("secret.prg", crlfFile({"a"}));
    ::chmod((box.work() + "/secret.prg").c_str(), 0);
    auto r = box.run({"secret.prg"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, listing({"Can't open input file secret.prg"}));
}

TEST_F(Faults, BinaryFile)
{
    std::string bytes;
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    box.write("bin.prg", bytes);
    auto r = box.run({"bin.prg", "/c0", "/f1", "/v2"});
    // The data ends at its first Ctrl-Z; up to there every line is listed.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_GT(r.out.size(), 2u);
    // Bytes 128 to 255 pass unchanged.
    box.write("high.prg", "\xe4\xf6\xfc = \x80\xff\r\n");
    r = box.run({"high.prg", "/v0"});
    EXPECT_EQ(r.out, listing({"\xe4\xf6\xfc = \x80\xff"}));
}

TEST_F(Faults, ByteZeroEndsTheTextOfItsLine)
{
    box.write("zero.prg", std::string("a = 1\0junk\r\nb = 2\r\n", 19));
    auto r = box.run({"zero.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, listing({"a = 1", "b = 2"}));
}

TEST_F(Faults, LoneCarriageReturns)
{
    box.write("cr.prg", "a = 1\rb = 2\r\rc = 3");
    auto r = box.run({"cr.prg", "/p"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, listing({"\f", "cr.prg Page 1", "1: a = 1", "2: b = 2", "3: ", "4: c = 3", "\f"}));
}

TEST_F(Faults, IncludeCycleThroughThreeFiles)
{
    box.write("a.prg", crlfFile({"#include b.hdr"}));
    box.write("b.hdr", crlfFile({"#include c.hdr"}));
    box.write("c.hdr", crlfFile({"x", "#include a.prg"}));
    auto r = box.run({"a.prg", "/i"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, listing({"#include b.hdr", "#include c.hdr", "x", "#include a.prg",
                              "Can't open input file a.prg (recursive include)"}));
}

// A gigabyte through a FIFO (an eighth of it under the sanitizers): listed in full with the memory of a small file.
TEST_F(Faults, GigabyteThroughAFifoInConstantMemory)
{
    const std::string fifo = box.work() + "/big.prg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string block;
    for (int i = 0; i < 1000; ++i) {
        block += "IF nTotal > LEN(cName) .AND. 'Quoted' == cX  && Comment " + std::to_string(i) + "\r\n";
        block += "   nTotal := nTotal * 2 + Trim(cName)\r\n";
        block += "ENDIF\r\n";
    }
#if defined(KELVRA_SANITIZED)
    const std::size_t total = 1ull << 27;  // the sanitizers are slow; the memory is what counts
#else
    const std::size_t total = 1ull << 30;
#endif
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        std::size_t sent = 0;
        while (sent < total) {
            ssize_t n = ::write(fd, block.data(), block.size());
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    auto r = box.run({"big.prg", "/c0"}, {}, "", "/dev/null");
    writer.join();
    EXPECT_EQ(r.exitCode, 0);
#if !defined(KELVRA_SANITIZED)
    EXPECT_LT(r.maxRssKb, 8 * 1024) << "peak resident memory in KiB";
#endif
    // A small file for comparison.
    box.write("small.prg", block);
    auto small = box.run({"small.prg", "/c0"}, {}, "", "/dev/null");
    EXPECT_LT(r.maxRssKb, small.maxRssKb + 1024);
}

}  // namespace
}  // namespace kelvra
