// The line reader on byte sequences: line ends, Ctrl-Z, byte 0, the
// 255-byte budget, and its run-time errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_sys.h"
#include "support/sandbox.h"
#include "text/line_reader.h"

namespace kelvra {
namespace {

namespace fs = std::filesystem;

// Writes files byte for byte, reads them back through LineReader and compares the lines, then
// covers block boundaries, opening by name, the limit on open readers and refused system calls.
// TempDir owns the files: write returns a path, which most tests hand to readAll or to open, and
// the destructor deletes the whole tree. Every LineReader is made on a ReaderTable, which holds
// the system calls and the count of open readers. The tests of refused calls therefore change a
// copy of the platform's calls before they build the table.
class TempDir {
public:
    TempDir()
    {
        // The process id keeps test programs that run at the same time apart. Two TempDirs alive
        // in one process would share this directory, and the first to go would delete the other's
        // files.
        path_ = fs::temp_directory_path() / ("kelvra-reader-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string write(const std::string& name, std::string_view bytes) const
    {
        fs::path p = path_ / name;
        // The name may hold directories, as in "Sub/DEFS.HDR".
        fs::create_directories(p.parent_path());
        // Binary mode keeps "\n" from being translated. The stream is a temporary, so the file is
        // written and closed before the path is returned, and an older file of that name is
        // replaced.
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    [[nodiscard]] std::string path(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Reads the whole file as the listing does: atEnd before every readLine.
// A false read is shown as "<false>".
std::vector<std::string> readAll(const std::string& path)
{
    ReaderTable table(sys::platformOps());
    LineReader reader(table);
    EXPECT_TRUE(reader.open(path));
    std::vector<std::string> lines;
    Str line;
    while (!reader.atEnd()) {
        // An empty file takes the other branch: atEnd is still false before the first read, and
        // the read then fails, which gives the one entry "<false>".
        if (reader.readLine(line)) {
            lines.emplace_back(line.view());
        } else {
            EXPECT_TRUE(line.empty());
            lines.emplace_back("<false>");
        }
    }
    reader.close();
    return lines;
}

std::string rep(char c, std::size_t n)
{
    return std::string(n, c);
}

TEST(LineReader, ByteTable)
{
    using V = std::vector<std::string>;
    // The longest line the reader returns in one piece. With 256 letters the last one becomes a
    // line of its own, while a line end right after 255 letters still belongs to them and gives no
    // extra empty line.
    const std::string L255 = rep('x', 255);
    // LFs that follow a CR are swallowed with it, so "abc\r\n\n\nd" has two lines, but an LF
    // without a CR ends a line by itself. Byte 0 drops the rest of its line, and Ctrl-Z ends the
    // file. In "ten LFs" the 260 bytes before the CR exceed the budget, yet the 250 letters come
    // whole, so earlier line ends do not count against them. Literals with byte 0 state their
    // length, or the string would stop there, and "\x1a" is split from the letters a hex escape
    // would absorb.
    const struct {
        const char* what;
        std::string bytes;
        V lines;
    } cases[] = {
        {"CR LF lines", "abc\r\ndef\r\n", V{"abc", "def"}},
        {"last line without CR", "abc\r\ndef", V{"abc", "def"}},
        {"one line", "abc", V{"abc"}},
        {"empty file", "", V{"<false>"}},
        {"CR LF alone", "\r\n", V{""}},
        {"empty second line", "abc\r\n\r\n", V{"abc", ""}},
        {"CR only", "a\rb\rc\r", V{"a", "b", "c"}},
        {"two CRs", "a\r\rb", V{"a", "", "b"}},
        {"CR LF LF LF", "abc\r\n\n\nd", V{"abc", "d"}},
        {"Ctrl-Z in a line", "ab\x1a" "cd\r\nef", V{"ab"}},
        {"Ctrl-Z after the last line", "abc\r\n\x1a", V{"abc"}},
        {"Ctrl-Z first", "\x1a" "abc\r\n", V{"<false>"}},
        {"byte 0", std::string("a\0b\r\n", 5), V{"a"}},
        {"byte 0 then next line", std::string("a\0bc\r\nd", 7), V{"a", "d"}},
        {"bytes 128 to 255", "\x80\xff\r\n", V{"\x80\xff"}},
        // LF-only text files.
        {"LF lines", "abc\ndef\n", V{"abc", "def"}},
        {"leading LFs", "\n\nabc", V{"", "", "abc"}},
        {"LF inside", "a\nb\r\nc", V{"a", "b", "c"}},
        {"ten LFs", rep('\n', 10) + rep('y', 250) + "\r\n",
         V{"", "", "", "", "", "", "", "", "", "", rep('y', 250)}},
        // The 255-byte budget.
        {"255 then CR LF", L255 + "\r\nnext", V{L255, "next"}},
        {"255 then LF", L255 + "\nnext", V{L255, "next"}},
        {"255 then CR CR", L255 + "\r\rnext", V{L255, "", "next"}},
        {"256 then CR LF", rep('x', 256) + "\r\n", V{L255, "x"}},
        {"255 at the end", L255, V{L255}},
        {"255 then Ctrl-Z", L255 + "\x1a", V{L255}},
        {"255 then CR LF at the end", L255 + "\r\n", V{L255}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string path = dir.write("case.txt", c.bytes);
        EXPECT_EQ(readAll(path), c.lines) << c.what;
    }
}

// The reader fetches the file in blocks of 64 KiB: a line end split
// across two blocks, and a Ctrl-Z as the second block's first byte.
TEST(LineReader, AtTheBlockBoundary)
{
    constexpr std::size_t kBlock = 1 << 16;
    // Lines of 99 letters and CR LF, then letters up to the given size.
    auto upTo = [](std::size_t size) {
        std::string bytes;
        std::vector<std::string> lines;
        // A full line takes 101 bytes. For 65535 that makes 648 lines, or 65448 bytes, and leaves
        // 87 letters for the last line, well under the 255-byte budget.
        while (bytes.size() + 101 <= size) {
            lines.push_back(rep('a', 99));
            bytes += lines.back() + "\r\n";
        }
        lines.push_back(rep('b', size - bytes.size()));
        bytes += lines.back();
        return std::make_pair(bytes, lines);
    };
    TempDir dir;
    struct Case {
        const char* what;
        std::string after;                // the bytes from the block's last one on
        std::vector<std::string> tail;    // the lines they give
    };
    const Case cases[] = {
        {"CR LF split", "\r\nnext", {"next"}},
        {"CR LF LF split", "\r\n\nnext", {"next"}},
        {"CR CR split", "\r\rnext", {"", "next"}},
        {"LF then LF", "\n\nnext", {"", "next"}},
        {"Ctrl-Z first in the second block", "x\x1amore\r\n", {}},
    };
    for (const Case& c : cases) {
        auto [bytes, lines] = upTo(kBlock - 1);
        // Puts the first byte of "after" at offset 65535, the last of the first block, and its
        // second byte at the start of the next one.
        ASSERT_EQ(bytes.size(), kBlock - 1);
        bytes += c.after;
        std::vector<std::string> expected = lines;
        // This x is no line end, so it joins the unfinished line of b's before Ctrl-Z ends the
        // file.
        if (c.after[0] == 'x') expected.back() += "x";
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(readAll(dir.write("block.txt", bytes)), expected) << c.what;
    }
}

TEST(LineReader, LinesAcrossManyBlocks)
{
    TempDir dir;
    std::string bytes;
    std::vector<std::string> expected;
    // About 1.5 MB, or some 24 blocks. The varying lengths move the line ends around relative to
    // the block edges, and the longest line has 49 bytes, so the budget plays no part.
    for (int i = 0; i < 50000; ++i) {
        std::string line = "line " + std::to_string(i) + rep('.', static_cast<std::size_t>(i % 40));
        bytes += line + (i % 3 == 0 ? "\n" : "\r\n");
        expected.push_back(line);
    }
    EXPECT_EQ(readAll(dir.write("big.txt", bytes)), expected);
}

TEST(LineReader, AfterTheEndEveryReadIsFalse)
{
    TempDir dir;
    ReaderTable table(sys::platformOps());
    LineReader reader(table);
    ASSERT_TRUE(reader.open(dir.write("a.txt", "abc")));
    Str line;
    EXPECT_TRUE(reader.readLine(line));
    EXPECT_TRUE(reader.atEnd());
    // Old content shows that a failed read empties the line and does not just leave it alone.
    line = "junk";
    EXPECT_FALSE(reader.readLine(line));
    EXPECT_TRUE(line.empty());
    reader.close();
    // A reader that was open once answers quietly after close; one that never opened raises 304
    // instead, as a later test shows.
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.readLine(line));
}

TEST(LineReader, OpenFindsOtherLetterCaseButNeverADirectory)
{
    TempDir dir;
    dir.write("Sub/DEFS.HDR", "x\r\n");
    ReaderTable table(sys::platformOps());
    LineReader reader(table);
    // The directory's name is matched without regard to case as well: "sub" finds "Sub".
    EXPECT_TRUE(reader.open(dir.path("sub/defs.hdr")));
    reader.close();
    EXPECT_FALSE(reader.open(dir.path("sub")));
    EXPECT_FALSE(reader.open(dir.path("sub/missing.hdr")));
}

TEST(LineReader, ExactSpellingWinsThenByteOrder)
{
    TempDir dir;
    // The three names differ in case alone, so the test needs a file system that keeps them apart.
    dir.write("c/abc.txt", "lower\r\n");
    dir.write("c/ABC.txt", "upper\r\n");
    dir.write("c/Abc.txt", "mixed\r\n");
    EXPECT_EQ(readAll(dir.path("c/Abc.txt")), std::vector<std::string>{"mixed"});
    // "ABC.txt" < "Abc.txt" < "abc.txt" in byte order.
    EXPECT_EQ(readAll(dir.path("c/aBC.TXT")), std::vector<std::string>{"upper"});
}

TEST(LineReader, ReaderThatNeverOpenedIsRuntimeError304)
{
    ReaderTable table(sys::platformOps());
    LineReader reader(table);
    // A failed open leaves the reader as if open had not been called.
    EXPECT_FALSE(reader.open("/nonexistent/file"));
    test::expectRuntimeError(304, [&] { (void)reader.atEnd(); });
    Str line;
    test::expectRuntimeError(304, [&] { reader.readLine(line); });
}

TEST(LineReader, HundredAndFirstOpenReaderIsRuntimeError263)
{
    TempDir dir;
    std::string path = dir.write("f.txt", "x");
    ReaderTable table(sys::platformOps());
    std::vector<std::unique_ptr<LineReader>> readers;
    // The readers stay open in the vector, which fills the table. Closing the last one below makes
    // room for extra.
    for (int i = 0; i < kMaxOpenReaders; ++i) {
        readers.push_back(std::make_unique<LineReader>(table));
        ASSERT_TRUE(readers.back()->open(path));
    }
    LineReader extra(table);
    test::expectRuntimeError(263, [&] { extra.open(path); });
    readers.back()->close();
    EXPECT_TRUE(extra.open(path));
    // Another run's table is not affected by this one's.
    ReaderTable other(sys::platformOps());
    LineReader elsewhere(other);
    EXPECT_TRUE(elsewhere.open(path));
}

// Stands in for the system's read: -1 reports the failure and the reason goes out through error.
long failingRead(sys::Handle, char*, std::size_t, int* error)
{
    *error = EIO;
    return -1;
}

bool failingClose(sys::Handle handle, int* error)
{
    // The real close may set its own error, which is dropped so that the caller sees EBADF.
    int ignored = 0;
    sys::platformOps().close(handle, &ignored);  // the file is closed all the same
    *error = EBADF;
    return false;
}

TEST(LineReader, RefusedCloseIsRuntimeErrorWithTheSystemsNumber)
{
    TempDir dir;
    std::string path = dir.write("f.txt", "abc\r\n");
    sys::Ops ops = sys::platformOps();
    // Set on the copy before the table is built from it; the platform's own calls stay as they
    // are.
    ops.close = failingClose;
    ReaderTable table(ops);
    LineReader reader(table);
    ASSERT_TRUE(reader.open(path));
    test::expectRuntimeError(EBADF, [&] { reader.close(); });
    // The slot is free again: the table is not left full of dead readers.
    LineReader again(table);
    EXPECT_TRUE(again.open(path));
}

TEST(LineReader, RefusedReadIsRuntimeErrorWithTheSystemsNumber)
{
    TempDir dir;
    std::string path = dir.write("f.txt", "abc\r\n");
    sys::Ops ops = sys::platformOps();
    ops.read = failingRead;
    ReaderTable table(ops);
    LineReader reader(table);
    // Opening succeeds even though reads are refused; the error comes with the first readLine.
    ASSERT_TRUE(reader.open(path));
    Str line;
    test::expectRuntimeError(EIO, [&] { reader.readLine(line); });
}

}  // namespace
}  // namespace kelvra
