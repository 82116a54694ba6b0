// file_io_test.cpp - a file replaced while the write, the flush, the
// rename, keeping the owner or the attributes fails, or whose name holds
// another file by then, stays as it was, and no temporary file is left.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/file_io.h"
#include "cli/file_walk.h"
#include "support/sandbox.h"

namespace kelvra::test {
namespace {

namespace fs = std::filesystem;

// Stands in for a full disk. This and the next functions have the signatures of the entries of
// fileio::Ops that they replace: they return false and leave an errno value in error, from which
// the caller builds its message.
bool failWrite(fileio::Handle, const char*, std::size_t, int* error)
{
    *error = ENOSPC;
    return false;
}
// A failed flush must stop the replace even though the write before it succeeded, since the new
// text may not have reached the disk.
bool failFlush(fileio::Handle, int* error)
{
    *error = EIO;
    return false;
}
// EXDEV is what a rename across file systems gives. By this step the temporary file is complete,
// so the test also covers its removal at the latest point.
bool failRename(const std::string&, const std::string&, int* error)
{
    *error = EXDEV;
    return false;
}
bool failOwner(const fileio::FileStatus&, fileio::Handle, int* error)
{
    *error = EPERM;
    return false;
}
// Also hands back the name of the attribute, which the expected message repeats.
bool failAttributes(fileio::Handle, fileio::Handle, std::string* name, int* error)
{
    *name = "user.note";
    *error = ENOTSUP;
    return false;
}
// The name holds another file by the time of the replace.
bool otherFile(const std::string&, fileio::FileStatus& out, int*)
{
    // Every field but regular is at its default, so the status can't match the file that was read,
    // while the file still counts as a regular one. The refusal therefore has to come from the
    // comparison. It returns true because the lookup itself succeeds.
    out = fileio::FileStatus{};
    out.regular = true;
    return true;
}

// Breaks one step at a time, and after each refusal checks the reason, the bytes of the original
// and the number of files in the directory.
TEST(FileReplace, FailedStepLeavesTheOriginal)
{
    struct Fault {
        const char* step;
        fileio::Ops ops;
        std::string reason;
    };
    // Each table is a copy of the real one with a single entry changed, so the steps before the
    // fault really run on the disk.
    fileio::Ops w = fileio::platformOps();
    w.write = failWrite;
    fileio::Ops f = fileio::platformOps();
    f.flush = failFlush;
    fileio::Ops r = fileio::platformOps();
    r.rename = failRename;
    fileio::Ops o = fileio::platformOps();
    o.copyOwner = failOwner;
    fileio::Ops a = fileio::platformOps();
    a.copyAttributes = failAttributes;
    fileio::Ops c = fileio::platformOps();
    c.statusOf = otherFile;
    const Fault faults[] = {
        {"write", w, "cannot write the temporary file: " + fileio::errorText(ENOSPC)},
        {"flush", f, "cannot flush the temporary file: " + fileio::errorText(EIO)},
        {"rename", r, "cannot rename the temporary file: " + fileio::errorText(EXDEV)},
        {"owner", o, "cannot give the file's owner and group to the temporary file: " + fileio::errorText(EPERM)},
        {"attributes", a,
         "cannot copy the extended attribute user.note to the temporary file: " + fileio::errorText(ENOTSUP)},
        {"changed", c, "changed during the run; the file is left as it is"},
    };
    for (const Fault& fault : faults) {
        Sandbox box;
        box.write("a.prg", "IF x\n");
        std::string reason;
        std::string note;
        fileio::Source source;
        std::string before;
        // The read uses the same faulty table and must succeed, so the failure can only come from
        // the replace.
        ASSERT_TRUE(fileio::readSource(fault.ops, box.work() + "/a.prg", source, before, reason)) << reason;
        EXPECT_FALSE(fileio::replaceSource(fault.ops, source, "if x\n", reason, note)) << fault.step;
        // The source is closed after a failed replace as well as after a good one; replaceSource
        // leaves that to its caller.
        fileio::closeSource(fault.ops, source);
        EXPECT_EQ(reason, fault.reason);
        std::ifstream in(box.work() + "/a.prg", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        EXPECT_EQ(bytes.str(), "IF x\n") << fault.step;
        // The sandbox's work directory holds only a.prg, so a count of 2 would mean that a
        // temporary file was left, whatever its name.
        int entries = 0;
        for (const auto& e : fs::directory_iterator(box.work())) {
            (void)e;
            ++entries;
        }
        EXPECT_EQ(entries, 1) << fault.step << ": the temporary file was left";
    }
}

TEST(FileReplace, KeepsPermissionBits)
{
    Sandbox box;
    box.write("a.prg", "IF x\n");
    // The execute bit is one that a newly created file would not normally have, so it survives
    // only if the mode is carried over to the replacement.
    fs::permissions(box.work() + "/a.prg", fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    std::string reason;
    std::string note;
    fileio::Source source;
    std::string before;
    const fileio::Ops& ops = fileio::platformOps();
    ASSERT_TRUE(fileio::readSource(ops, box.work() + "/a.prg", source, before, reason)) << reason;
    ASSERT_TRUE(fileio::replaceSource(ops, source, "if x\n", reason, note)) << reason;
    fileio::closeSource(ops, source);
    EXPECT_EQ(fs::status(box.work() + "/a.prg").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
}

// A single * or ? stops at a slash and ** crosses it. So "*.prg" fails on "d/a.prg" where "**.prg"
// matches, and "a?c" takes "abc" but not "a/c".
TEST(Glob, Matches)
{
    EXPECT_TRUE(cli::globMatch("*.prg", "a.prg"));
    EXPECT_FALSE(cli::globMatch("*.prg", "d/a.prg"));
    EXPECT_TRUE(cli::globMatch("**.prg", "d/a.prg"));
    EXPECT_TRUE(cli::globMatch("vendor/*", "vendor/x"));
    EXPECT_TRUE(cli::globMatch("a?c", "abc"));
    EXPECT_FALSE(cli::globMatch("a?c", "a/c"));
}

}  // namespace
}  // namespace kelvra::test
