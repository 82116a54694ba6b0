// sandbox.h - running the built kelvra as a user would.
//
// A Sandbox is a fresh temporary directory with bin/ (a copy of the
// executable and whichever word sets the test puts there) and work/ (the
// current directory of the run, where the source files go). run() starts
// the program with an argument list and extra environment entries and
// returns the exact bytes it wrote and its exit code.
//
// KELVRA_TEST_EXE replaces the executable under test (a cross-built one,
// say) and KELVRA_TEST_RUNNER names a program to start it with.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::test {

struct RunResult {
    std::string out;
    std::string err;
    int exitCode = -1;  // -1 when a signal ended the program
    int signal = 0;
    long maxRssKb = 0;  // peak resident memory of the program
};

// A program started by Sandbox::start, not yet waited for.
struct Child {
    int pid = -1;
    int outFd = -1;
    int errFd = -1;
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Writes a file below work/ (directories are made as needed).
    void write(const std::string& relative, std::string_view bytes) const;
    void mkdir(const std::string& relative) const;
    // Word sets beside the executable.
    void writeCommands(std::string_view bytes) const;
    void writeFunctions(std::string_view bytes) const;
    void useBundledWordSets() const;
    // The small vocabulary of testCommands() and testFunctions().
    void useTestWordSets() const;

    // Later runs start the program as this unprivileged user (the caller
    // must be root); the sandbox is opened up so that user can reach it.
    void runAsUser(unsigned uid, unsigned gid);

    [[nodiscard]] std::string root() const { return root_; }
    [[nodiscard]] std::string work() const { return root_ + "/work"; }
    [[nodiscard]] std::string bin() const { return root_ + "/bin"; }

    // Later runs append standard output to stdoutPath (as ">>" does)
    // instead of emptying it first (">").
    void appendOutput(bool append) { append_ = append; }

    // Runs bin/kelvra in work/ (or in work/cwd). env entries are "NAME=value",
    // added to the inherited environment less any TALIM variables (and in
    // place of an inherited variable of the same name).
    // stdoutPath, when given, receives standard output instead of a pipe;
    // stdinPath, when given, is standard input instead of /dev/null.
    [[nodiscard]] RunResult run(const std::vector<std::string>& args,
                                const std::vector<std::string>& env = {},
                                const std::string& cwd = "",
                                const std::string& stdoutPath = "",
                                const std::string& stdinPath = "") const;

    // run() in two halves, for a test that acts while the program runs:
    // start() begins it, finish() collects its output and exit. With
    // timeoutMs >= 0 a program still running after that long is killed
    // (SIGKILL, seen in the result's signal).
    [[nodiscard]] Child start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                              const std::string& cwd = "", const std::string& stdoutPath = "",
                              const std::string& stdinPath = "") const;
    static RunResult finish(Child& child, int timeoutMs = -1);
    // Waits until the program stops itself (SIGSTOP); false if it ended.
    static bool waitStopped(const Child& child);

private:
    std::string root_;
    std::string exe_;
    int uid_ = -1;
    int gid_ = -1;
    bool append_ = false;
};

// The bytes of a file whose lines each end with CR LF.
std::string crlfFile(std::initializer_list<std::string_view> lines);
// The bytes of a file whose lines each end with LF.
std::string lines(std::initializer_list<std::string_view> lines);
// The bytes the program writes for these lines: CR LF before each one.
std::string listing(std::initializer_list<std::string_view> lines);
// The bytes of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
// Printable form of bytes for failure messages: CR as \r, LF as \n, FF as \f.
std::string visible(std::string_view bytes);

// Whether KELVRA_TEST_RUNNER starts the program (a Windows one, under Wine).
bool underRunner();
// A message as the program writes it on standard error: under the runner
// it is the Windows program, whose standard error ends lines with CR LF.
std::string message(const std::string& text);

// A small vocabulary for tests: if/function indent, else OutdentIndent,
// endif Outdent, say/replace/with/? none; functions len, trim, str.
std::string testCommands();
std::string testFunctions();

}  // namespace kelvra::test
