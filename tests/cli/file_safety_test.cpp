// file_safety_test.cpp - the format mode writes only the file it read,
// through the real executable: backups that never write over a name,
// files changed or swapped for a link during the run, owner, group,
// attributes and access lists, read-only files, hard links, links with
// long paths, FIFOs and devices, and the temporary files a signal leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

namespace fs = std::filesystem;


// The temporary files of the program left in a directory.
std::vector<std::string> tempFiles(const std::string& dir)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.find(".kelvra-") != std::string::npos) found.push_back(name);
    }
    return found;
}

int sh(const std::string& command)
{
    return std::system(command.c_str());
}

const std::vector<std::string> kStop = {"KELVRA_TEST_STOP_BEFORE_REPLACE=1"};

TEST(FileSafety, BackupNeverWritesThroughOrOverAnExistingName)
{
    if (underRunner()) GTEST_SKIP() << "POSIX links";
    struct Planted {
        const char* name;
        void (*plant)(const Sandbox& box);
    };
    const Planted cases[] = {
        {"link", [](const Sandbox& box) { fs::create_symlink("other.txt", box.work() + "/a.prg.bak"); }},
        {"dangling link", [](const Sandbox& box) { fs::create_symlink("nowhere.txt", box.work() + "/a.prg.bak"); }},
        {"file", [](const Sandbox& box) { box.write("a.prg.bak", "kept\n"); }},
    };
    for (const Planted& c : cases) {
        Sandbox box;
        box.useTestWordSets();
        box.write("a.prg", " IF x\n");
        box.write("other.txt", "other\n");
        c.plant(box);
        RunResult r = box.run({"--write", "--backup", "--quiet", "a.prg"});
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_EQ(r.err, "kelvra: a.prg: no backup written: a.prg.bak already exists; it is not overwritten; "
                         "the file is left as it is\n")
            << c.name;
        EXPECT_EQ(readFile(box.work() + "/a.prg"), " IF x\n") << c.name;
        EXPECT_EQ(readFile(box.work() + "/other.txt"), "other\n") << c.name;
        EXPECT_FALSE(fs::exists(box.work() + "/nowhere.txt")) << c.name;
        if (!fs::is_symlink(box.work() + "/a.prg.bak")) {
            EXPECT_EQ(readFile(box.work() + "/a.prg.bak"), "kept\n");
        }
        EXPECT_TRUE(tempFiles(box.work()).empty()) << c.name;
    }
    // Through a link to the file, the backup lies beside the file replaced.
    Sandbox box;
    box.useTestWordSets();
    box.write("d/real.prg", " IF x\n");
    fs::create_symlink("d/real.prg", box.work() + "/l.prg");
    RunResult r = box.run({"--write", "--backup", "--quiet", "l.prg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(box.work() + "/d/real.prg.bak"), " IF x\n");
    EXPECT_EQ(readFile(box.work() + "/d/real.prg"), "IF x\n");
    EXPECT_TRUE(fs::is_symlink(box.work() + "/l.prg"));
}

// The program stops itself before the replace; the test changes the file
// as another program would, then lets it go on.
TEST(FileSafety, FileChangedOrSwappedDuringTheRunIsLeft)
{
    if (underRunner()) GTEST_SKIP() << "the stop before the replace is a POSIX signal";
    struct Change {
        const char* name;
        void (*change)(const Sandbox& box);
        std::string bigAfter;  // what big.prg then holds; empty: a link to other.txt
    };
    const Change cases[] = {
        {"appended", [](const Sandbox& box) { sh("printf 'SAY more\\n' >> '" + box.work() + "/big.prg'"); },
         " IF x\nSAY more\n"},
        {"editor's save", [](const Sandbox& box) {
             box.write("big.prg.new", "IF saved\n");
             fs::rename(box.work() + "/big.prg.new", box.work() + "/big.prg");
         }, "IF saved\n"},
        {"swapped for a link", [](const Sandbox& box) {
             fs::remove(box.work() + "/big.prg");
             fs::create_symlink("other.txt", box.work() + "/big.prg");
         }, ""},
    };
    for (const Change& c : cases) {
        Sandbox box;
        box.useTestWordSets();
        box.write("big.prg", " IF x\n");
        box.write("other.txt", "other\n");
        Child child = box.start({"--write", "--backup", "--jobs=1", "big.prg"}, kStop);
        ASSERT_TRUE(Sandbox::waitStopped(child)) << c.name;
        c.change(box);
        ::kill(child.pid, SIGCONT);
        RunResult r = Sandbox::finish(child, 20000);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_EQ(r.err, "kelvra: big.prg: changed during the run; the file is left as it is\n"
                         "kelvra: 0 changed, 0 unchanged, 1 failed\n")
            << c.name;
        if (c.bigAfter.empty()) {
            EXPECT_TRUE(fs::is_symlink(box.work() + "/big.prg")) << c.name;
        } else {
            EXPECT_EQ(readFile(box.work() + "/big.prg"), c.bigAfter) << c.name;
        }
        EXPECT_EQ(readFile(box.work() + "/other.txt"), "other\n") << c.name;
        EXPECT_TRUE(tempFiles(box.work()).empty()) << c.name;
        EXPECT_FALSE(fs::exists(box.work() + "/big.prg.bak")) << c.name << ": the backup of a failed replace";
    }
}

// A signal while the new text waits in its temporary file: the file is
// removed, the program ends by that signal, the original is untouched.
TEST(FileSafety, SignalsRemoveTheTemporaryFiles)
{
    if (underRunner()) GTEST_SKIP() << "POSIX signals";
    for (int signal : {SIGINT, SIGTERM, SIGPIPE, SIGHUP}) {
        Sandbox box;
        box.useTestWordSets();
        box.write("a.prg", " IF x\n");
        Child child = box.start({"--write", "--jobs=1", "a.prg"}, kStop);
        ASSERT_TRUE(Sandbox::waitStopped(child)) << signal;
        EXPECT_EQ(tempFiles(box.work()).size(), 1u) << signal << ": the test needs one in flight";
        // To the thread that waits to replace, so the handler surely runs
        // while the name is in flight (the process's own signal may reach
        // another thread, and the job replace the file first: also right).
        // One job runs in the main thread; more in threads of their own.
        std::vector<long> threads;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(child.pid) + "/task")) {
            threads.push_back(std::stol(task.path().filename().string()));
        }
        for (long tid : threads) {
            if (tid != child.pid || threads.size() == 1) ::syscall(SYS_tgkill, child.pid, tid, signal);
        }
        ::kill(child.pid, SIGCONT);
        RunResult r = Sandbox::finish(child, 20000);
        EXPECT_EQ(r.signal, signal);
        EXPECT_TRUE(tempFiles(box.work()).empty()) << signal;
        EXPECT_EQ(readFile(box.work() + "/a.prg"), " IF x\n");
    }
}

// A name near the system's limit of 255 bytes still gets a temporary file
// beside it: its name is cut (never inside a UTF-8 character) to make room
// for the suffix, and is still one a walk skips and a signal removes.
TEST(FileSafety, LongNamesAreReplacedThroughAShorterTemporaryName)
{
    if (underRunner()) GTEST_SKIP() << "POSIX names and signals";
    const std::string e = "\xc3\xa9";
    std::string accents;
    while (accents.size() < 250) accents += e;  // 250 bytes and ".prg": 254
    for (const std::string& name : {std::string(247, 'a') + ".prg", std::string(251, 'b') + ".prg", accents + ".prg"}) {
        Sandbox box;
        box.useTestWordSets();
        box.write("d/" + name, " IF x\n");
        RunResult r = box.run({"--write", "--quiet", "d"});
        EXPECT_EQ(r.exitCode, 0) << name.size() << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(box.work() + "/d/" + name), "IF x\n") << name.size();

        box.write("d/" + name, " IF x\n");
        Child child = box.start({"--write", "--jobs=1", "d"}, kStop);
        ASSERT_TRUE(Sandbox::waitStopped(child)) << name.size();
        const std::vector<std::string> temps = tempFiles(box.work() + "/d");
        ASSERT_EQ(temps.size(), 1u) << name.size();
        const std::string& temp = temps.front();
        EXPECT_LE(temp.size(), 255u);
        const std::size_t mark = temp.rfind(".kelvra-");
        ASSERT_NE(mark, std::string::npos);
        EXPECT_EQ(temp.size() - mark, 14u) << temp;
        EXPECT_EQ(name.compare(0, mark, temp, 0, mark), 0) << temp;  // the name's first bytes
        EXPECT_NE(static_cast<unsigned char>(name[mark]) & 0xC0, 0x80) << "cut inside a character: " << temp;
        RunResult walk = box.run({"--check", "d"});
        EXPECT_EQ(walk.err, "kelvra: d/" + temp + ": skipped, a temporary file left by an interrupted run\n"
                            "kelvra: 1 would change, 0 unchanged, 0 failed\n");
        ::kill(child.pid, SIGTERM);
        ::kill(child.pid, SIGCONT);
        r = Sandbox::finish(child, 20000);
        EXPECT_TRUE(tempFiles(box.work() + "/d").empty()) << name.size();
        EXPECT_EQ(readFile(box.work() + "/d/" + name), " IF x\n") << name.size();
    }
}

TEST(FileSafety, OwnerGroupAttributesAndAccessListAreKept)
{
    if (underRunner() || ::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file another owner";
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", " IF x\n");
    const std::string a = box.work() + "/a.prg";
    ASSERT_EQ(::chown(a.c_str(), 12345, 12346), 0);
    ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
    bool attributes = sh("setfattr -n user.note -v kept '" + a + "' 2>/dev/null") == 0 &&
                      sh("setfacl -m u:12347:r '" + a + "' 2>/dev/null") == 0;
    const std::string dump = "getfattr -d -m - --absolute-names '" + a + "' > '" + box.root() + "/attrs' 2>&1";
    if (attributes) {
        ASSERT_EQ(sh(dump), 0);
    }
    const std::string attrsBefore = readFile(box.root() + "/attrs");

    RunResult r = box.run({"--write", "--quiet", "a.prg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(a), "IF x\n");
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 12346u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (!attributes) GTEST_SKIP() << "the file system takes no extended attributes";
    ASSERT_EQ(sh(dump), 0);
    EXPECT_EQ(readFile(box.root() + "/attrs"), attrsBefore);
    EXPECT_NE(attrsBefore.find("user.note=\"kept\""), std::string::npos) << attrsBefore;
    EXPECT_NE(attrsBefore.find("system.posix_acl_access"), std::string::npos) << attrsBefore;
}

// As a user who may not give files away or write the directory: each
// refusal names its own cause.
TEST(FileSafety, UnprivilegedRefusalsNameTheirCause)
{
    if (underRunner() || ::geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    struct Case {
        const char* name;
        unsigned owner;
        fs::perms directory;
        std::string err;
    };
    const Case cases[] = {
        {"another owner", 12345, fs::perms::all,
         "kelvra: a.prg: cannot give the file's owner and group to the temporary file: Operation not permitted\n"},
        {"directory not writable", 65534, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec,
         "kelvra: a.prg: cannot create a temporary file beside it: Permission denied\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.useTestWordSets();
        box.runAsUser(65534, 65534);
        box.write("a.prg", " IF x\n");
        fs::permissions(box.work(), c.directory);
        const std::string a = box.work() + "/a.prg";
        ASSERT_EQ(::chown(a.c_str(), c.owner, 65534), 0);
        ASSERT_EQ(::chmod(a.c_str(), 0666), 0);
        RunResult r = box.run({"--write", "--quiet", "a.prg"});
        EXPECT_EQ(r.exitCode, 2) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(readFile(a), " IF x\n") << c.name;
        EXPECT_TRUE(tempFiles(box.work()).empty()) << c.name;
    }
}

// A mode without the owner's write bit is refused whoever runs the program,
// root too; the message names the file's own state, not a temporary file.
TEST(FileSafety, ReadOnlyAndImmutableFilesAreRefusedWithTheirCause)
{
    if (underRunner()) GTEST_SKIP() << "POSIX modes";
    Sandbox box;
    box.useTestWordSets();
    box.write("ro.prg", " IF x\n");
    box.write("rw.prg", " IF x\n");
    ASSERT_EQ(::chmod((box.work() + "/ro.prg").c_str(), 0444), 0);
    RunResult r = box.run({"--write", "--backup", "ro.prg", "rw.prg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(fs::exists(box.work() + "/ro.prg.bak"));
    EXPECT_EQ(readFile(box.work() + "/rw.prg.bak"), " IF x\n");
    EXPECT_EQ(r.err, "kelvra: ro.prg: the file is read-only; it is left as it is\n"
                     "kelvra: 1 changed, 0 unchanged, 1 failed\n");
    EXPECT_EQ(readFile(box.work() + "/ro.prg"), " IF x\n");
    EXPECT_EQ(readFile(box.work() + "/rw.prg"), "IF x\n");

    box.write("im.prg", " IF x\n");
    const std::string im = box.work() + "/im.prg";
    if (::geteuid() != 0 || sh("chattr +i '" + im + "' 2>/dev/null") != 0) {
        GTEST_SKIP() << "no immutable files here";
    }
    r = box.run({"--write", "--quiet", "im.prg"});
    sh("chattr -i '" + im + "'");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "kelvra: im.prg: the file cannot be written: Operation not permitted\n");
    EXPECT_EQ(readFile(im), " IF x\n");
}

TEST(FileSafety, HardLinkedFileIsReplacedWithAWarning)
{
    if (underRunner()) GTEST_SKIP() << "POSIX hard links";
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", " IF x\n");
    fs::create_hard_link(box.work() + "/a.prg", box.work() + "/b.prg");
    RunResult r = box.run({"--write", "a.prg"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "kelvra: a.prg: the file had 2 names (hard links); only this one holds the new text, "
                     "the others keep the old\nkelvra: 1 changed, 0 unchanged, 0 failed\n");
    EXPECT_EQ(readFile(box.work() + "/a.prg"), "IF x\n");
    EXPECT_EQ(readFile(box.work() + "/b.prg"), " IF x\n");
}

// The whole path a link leads to is longer than PATH_MAX; each step of it
// is not. The link stays a link, the file it leads to is formatted.
TEST(FileSafety, LinkWithALongResolvedPathStaysALink)
{
    if (underRunner()) GTEST_SKIP() << "POSIX links";
    Sandbox box;
    box.useTestWordSets();
    std::string deep;  // 2,000 bytes, and as much again in the link
    for (int i = 0; i < 10; ++i) deep += (i > 0 ? "/" : "") + std::string(199, static_cast<char>('a' + i));
    std::string far;
    for (int i = 0; i < 12; ++i) far += std::string(199, static_cast<char>('k' + i)) + "/";
    ASSERT_EQ(sh("cd '" + box.work() + "' && mkdir -p '" + deep + "' && cd '" + deep + "' && mkdir -p '" + far +
                 "' && printf ' IF x\\n' > '" + far + "f.prg' && ln -s '" + far + "f.prg' link.prg"),
              0);
    RunResult r = box.run({"--write", "--quiet", "--no-config", "link.prg"}, {}, deep);
    int code = sh("cd '" + box.work() + "/" + deep + "' && test -L link.prg && test \"$(cat link.prg)\" = 'IF x'");
    sh("rm -rf '" + box.work() + "/a" + std::string(198, 'a') + "'");  // past what the sandbox can remove
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(code, 0) << "the link was replaced, or its file not formatted";
}

// Nothing that is not a regular file is read, and nothing blocks on one.
TEST(FileSafety, NonRegularFilesAreRefusedWithoutBlocking)
{
    if (underRunner()) GTEST_SKIP() << "POSIX FIFOs and devices";
    Sandbox box;
    box.useTestWordSets();
    box.write("a.prg", "IF x\n");
    ASSERT_EQ(::mkfifo((box.work() + "/fifo.prg").c_str(), 0600), 0);
    box.write("w/kelvra.toml", "command-words = \"../fifo.prg\"\n");
    box.write("w/b.prg", "IF x\n");
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{"--check", "fifo.prg"}, "kelvra: fifo.prg: not a regular file\nkelvra: 0 would change, 0 unchanged, 1 failed\n", 2},
        {{"--write", "--quiet", "fifo.prg"}, "kelvra: fifo.prg: not a regular file\n", 2},
        {{"--check", "-q", "/dev/zero"}, "kelvra: /dev/zero: not a regular file\n", 2},
        {{"--check", "--config=fifo.prg", "a.prg"}, "kelvra: fifo.prg: not a regular file\n", 2},
        {{"--check", "--config=/dev/zero", "a.prg"}, "kelvra: /dev/zero: not a regular file\n", 2},
        {{"--check", "w/b.prg"}, "", 2},
        {{"--html", "fifo.prg"}, "", -1},
        {{"--html", "w/b.prg"}, "", -1},
    };
    for (const Case& c : cases) {
        Child child = box.start(c.args);
        RunResult r = Sandbox::finish(child, 10000);
        EXPECT_EQ(r.signal, 0) << c.args[1] << " " << c.args.back() << ": blocked or crashed";
        if (c.exitCode >= 0) {
            EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        } else {
            EXPECT_NE(r.exitCode, 0) << c.args.back();
        }
        EXPECT_EQ(r.out, "") << c.args.back();
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err) << c.args.back();
        }
        EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << c.args.back() << ": " << r.err;
    }
}

// Files that never end (a FIFO nobody writes to, a file of the kernel's
// whose size reads 0) are refused wherever a file is read, and no read goes
// past the limit for one file.
TEST(FileSafety, FilesWithoutAnEndAreRefused)
{
    if (underRunner()) GTEST_SKIP() << "POSIX FIFOs and /proc";
    const std::string pagemap = "/proc/self/pagemap";
    if (::access(pagemap.c_str(), R_OK) != 0) GTEST_SKIP() << "no " << pagemap;
    Sandbox box;
    box.useTestWordSets();
    ASSERT_EQ(::mkfifo((box.work() + "/fifo.ch").c_str(), 0600), 0);
    box.write("a.prg", "#include \"" + pagemap + "\"\n#include \"fifo.ch\"\nIF X\n");
    box.write("d/kelvra.toml", "include-dirs = [\"/proc/self\"]\n");
    box.write("d/b.prg", "#include \"pagemap\"\nIF X\n");
    ASSERT_EQ(::symlink(pagemap.c_str(), (box.work() + "/e/kelvra.toml").c_str()) == 0 ||
                  (::mkdir((box.work() + "/e").c_str(), 0700) == 0 &&
                   ::symlink(pagemap.c_str(), (box.work() + "/e/kelvra.toml").c_str()) == 0),
              true);
    box.write("e/c.prg", "IF X\n");
    const std::string endless = "a file of the system's that does not end\n";
    const std::string checked = "kelvra: 0 would change, 1 unchanged, 0 failed\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{"--check", "--variables=lower", "a.prg"},
         "kelvra: a.prg: header " + pagemap + ": a file of the system's that does not end; words in capitals "
         "keep their case\n"
         "kelvra: a.prg: header fifo.ch: not a regular file; words in capitals keep their case\n" + checked, 0},
        {{"--check", "--variables=lower", "d/b.prg"},
         "kelvra: d/b.prg: header pagemap: a file of the system's that does not end; words in capitals keep "
         "their case\n" + checked, 0},
        {{"--check", "--config=" + pagemap, "a.prg"}, "kelvra: " + pagemap + ": " + endless, 2},
        {{"--check", "--block-table=" + pagemap, "a.prg"}, "kelvra: " + pagemap + ": " + endless, 2},
        {{"--check", "e/c.prg"}, "kelvra: " + box.work() + "/e/kelvra.toml: " + endless, 2},
        {{"--check", pagemap}, "kelvra: " + pagemap + ": " + endless + "kelvra: 0 would change, 0 unchanged, 1 failed\n", 2},
    };
    for (const Case& c : cases) {
        Child child = box.start(c.args);
        RunResult r = Sandbox::finish(child, 20000);
        EXPECT_EQ(r.signal, 0) << c.args.back() << ": blocked or crashed";
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << " " << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.args[1] << " " << c.args.back();
    }

    // The listing under /I, and the HTML page's: the lines before the
    // include, then its classic error.
    for (const std::string& name : {std::string("fifo.ch"), pagemap}) {
        box.write("l.prg", "? 1\n#include \"" + name + "\"\n? 2\n");
        const std::string reason = name == pagemap ? endless : "not a regular file\n";
        Child child = box.start({"l.prg", "/I"});
        RunResult r = Sandbox::finish(child, 20000);
        EXPECT_EQ(r.signal, 0) << name << ": blocked or crashed";
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.out, "\r\n? 1\r\n#include \"" + name + "\"\r\nCan't open input file " + name) << name;
        EXPECT_EQ(r.err, "kelvra: l.prg: line 2: " + name + ": " + reason) << name;
        child = box.start({"--html", "--include", "l.prg"});
        r = Sandbox::finish(child, 20000);
        EXPECT_EQ(r.signal, 0) << name << ": blocked or crashed";
        EXPECT_NE(r.exitCode, 0) << name;
        EXPECT_EQ(r.err, "kelvra: l.prg: line 2: " + name + ": " + reason) << name;
    }
}

// Standard input takes no more than a file may hold; a filter gives such
// an input back whole, as it gives back any input it cannot format.
TEST(FileSafety, StandardInputOverTheLimitIsRefused)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("big.prg", "IF x\n");
    const std::size_t size = (std::size_t{256} << 20) + 70000;
    std::filesystem::resize_file(box.work() + "/big.prg", size);
    const std::string refused = message("kelvra: -: standard input is larger than 256 MiB, the limit for one file\n");
    RunResult r = box.run({"--check", "-"}, {}, "", "", box.work() + "/big.prg");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty()) << r.out.size();
    EXPECT_EQ(r.err, refused);
    r = box.run({"--stdin"}, {}, "", "", box.work() + "/big.prg");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, refused);
    ASSERT_EQ(r.out.size(), size);
    EXPECT_EQ(r.out.substr(0, 5), "IF x\n");
    EXPECT_EQ(r.out.find_first_not_of('\0', 5), std::string::npos);
}

}  // namespace
}  // namespace kelvra::test
