// sandbox.cpp - temporary directories and child processes for the tests.
#include "support/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Builds a throwaway directory tree for a test, runs the program in it and gathers what it wrote.
// The constructor makes the tree and copies the program in; the write helpers then fill bin/ and
// work/. start() forks the program with its standard error, and its standard output unless a path
// was given, going to pipes, and hands their read ends back in a Child. finish() drains the pipes
// to their end and only then reaps the process; run() is the two in a row. The user ids and the
// append flag are kept in the Sandbox and read by each later start(), so they must be set before
// it.
extern char** environ;

namespace kelvra::test {

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset, so an empty value also selects the fallback.
std::string envOr(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? v : fallback;
}

// The one check at the end also catches a failed open, because writing to a stream that did not
// open leaves it failed.
void writeBytes(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

Sandbox::Sandbox()
{
    std::string pattern = (fs::temp_directory_path() / "kelvra-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer with its own terminating
    // zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = buffer.data();
    fs::create_directories(bin());
    fs::create_directories(work());
    fs::path source = envOr("KELVRA_TEST_EXE", KELVRA_EXE);
    // The copy keeps the file name of its source, so a replacement named prog.exe runs as
    // bin/prog.exe.
    exe_ = bin() + "/" + source.filename().string();
    fs::copy_file(source, exe_, fs::copy_options::overwrite_existing);
    fs::permissions(exe_, fs::perms::owner_all, fs::perm_options::add);
    // The block table goes with the program wherever it is installed.
    fs::copy_file(fs::path(KELVRA_SOURCE_DIR) / "data" / "blocks.toml", fs::path(bin()) / "blocks.toml",
                  fs::copy_options::overwrite_existing);
}

Sandbox::~Sandbox()
{
    std::error_code ec;
    // Give back rights a test took away, so the tree can be removed.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // An entry gets its rights back before the iterator steps on, which is what lets it go
        // down into a directory that had been closed. Symbolic links are passed over because the
        // change would land on their target, possibly outside the sandbox. Errors go into ec,
        // since a destructor must not throw.
        if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
}

void Sandbox::runAsUser(unsigned uid, unsigned gid)
{
    uid_ = static_cast<int>(uid);
    gid_ = static_cast<int>(gid);
    for (const std::string& dir : {root_, bin(), work()}) {
        // This gives mode 0755. mkdtemp makes the root with 0700, which another user could not
        // enter. That user can now read and enter these directories but not create files directly
        // in them.
        fs::permissions(dir, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    }
}

void Sandbox::write(const std::string& relative, std::string_view bytes) const
{
    writeBytes(fs::path(work()) / relative, bytes);
}

void Sandbox::mkdir(const std::string& relative) const
{
    fs::create_directories(fs::path(work()) / relative);
}

void Sandbox::writeCommands(std::string_view bytes) const
{
    writeBytes(fs::path(bin()) / "commands.txt", bytes);
}

void Sandbox::writeFunctions(std::string_view bytes) const
{
    writeBytes(fs::path(bin()) / "function.txt", bytes);
}

void Sandbox::useBundledWordSets() const
{
    for (const char* name : {"commands.txt", "function.txt"}) {
        fs::copy_file(fs::path(KELVRA_SOURCE_DIR) / "data" / name, fs::path(bin()) / name,
                      fs::copy_options::overwrite_existing);
    }
}

void Sandbox::useTestWordSets() const
{
    writeCommands(testCommands());
    writeFunctions(testFunctions());
}

RunResult Sandbox::run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& cwd, const std::string& stdoutPath,
                       const std::string& stdinPath) const
{
    Child child = start(args, env, cwd, stdoutPath, stdinPath);
    return finish(child);
}

Child Sandbox::start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const std::string& cwd, const std::string& stdoutPath,
                     const std::string& stdinPath) const
{
    std::vector<std::string> argv;
    std::string runner = envOr("KELVRA_TEST_RUNNER", "");
    // With a runner, the runner is argv[0] and the program's path its first argument; otherwise
    // the program itself is argv[0].
    if (!runner.empty()) argv.push_back(runner);
    argv.push_back(exe_);
    argv.insert(argv.end(), args.begin(), args.end());
    // An entry of env takes the place of the inherited one of its name.
    auto named = [&env](std::string_view entry) {
        // The name is compared with its '=' included, so an entry PATH=x replaces PATH but leaves
        // PATHEXT alone.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& e : env) {
            if (std::string_view(e).substr(0, name.size()) == name) return true;
        }
        return false;
    };
    std::vector<std::string> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (entry.substr(0, 5) == "TALIM" || named(entry)) continue;
        envp.emplace_back(entry);
    }
    envp.insert(envp.end(), env.begin(), env.end());
    std::vector<char*> argvp;
    // These pointers lead into the strings of argv and envp, so neither vector may change between
    // here and the exec.
    for (auto& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);
    std::vector<char*> envpp;
    for (auto& e : envp) envpp.push_back(e.data());
    envpp.push_back(nullptr);
    std::string dir = cwd.empty() ? work() : work() + "/" + cwd;

    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Both redirection paths are opened before the chdir and the change of user. A relative
        // path therefore counts from the test's own directory, and the files are opened with the
        // test's rights.
        int devnull = ::open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
        ::dup2(devnull, STDIN_FILENO);
        if (stdoutPath.empty()) {
            ::dup2(outPipe[1], STDOUT_FILENO);
        } else {
            int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | (append_ ? O_APPEND : O_TRUNC), 0644);
            ::dup2(fd, STDOUT_FILENO);
        }
        ::dup2(errPipe[1], STDERR_FILENO);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        // Failures in the child can only be told through its exit code: 126 for the directory, 125
        // for the user or group, 127 when the exec fails. _exit leaves the stdio buffers copied
        // from the parent unflushed.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        // The group must change first, because after setuid the process no longer has the right to
        // change it.
        if (gid_ >= 0 && ::setgid(static_cast<gid_t>(gid_)) != 0) ::_exit(125);
        if (uid_ >= 0 && ::setuid(static_cast<uid_t>(uid_)) != 0) ::_exit(125);
        if (runner.empty()) {
            ::execve(exe_.c_str(), argvp.data(), envpp.data());
        } else {
            ::execvpe(runner.c_str(), argvp.data(), envpp.data());
        }
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // The parent has closed its write ends by now; if it held them, finish() would never see the
    // end of the output.
    return Child{pid, outPipe[0], errPipe[0]};
}

bool Sandbox::waitStopped(const Child& child)
{
    int status = 0;
    while (::waitpid(child.pid, &status, WUNTRACED) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFSTOPPED(status);
}

// Closes both descriptors and reaps the process, so call it once for each Child.
RunResult Sandbox::finish(Child& child, int timeoutMs)
{
    const pid_t pid = child.pid;
    RunResult result;
    // Both pipes are watched together. Reading one to its end first could leave the program
    // blocked on the other once that pipe is full.
    pollfd fds[2] = {{child.outFd, POLLIN, 0}, {child.errFd, POLLIN, 0}};
    int waited = 0;
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char chunk[65536];
    while (open > 0) {
        int ready = ::poll(fds, 2, timeoutMs < 0 ? -1 : 100);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Time is counted in quiet polls of 100 ms, so a limit of 250 is reached on the third, at
        // 300. After the kill the limit is switched off, and the loop goes on until both pipes
        // close.
        if (ready == 0 && timeoutMs >= 0 && (waited += 100) >= timeoutMs) {
            ::kill(pid, SIGKILL);
            timeoutMs = -1;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up without data must reach read() as well: its result of 0 is what closes the
            // descriptor. poll ignores an entry whose fd is -1.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.maxRssKb = usage.ru_maxrss;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::string crlfFile(std::initializer_list<std::string_view> lines)
{
    std::string out;
    for (std::string_view line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string lines(std::initializer_list<std::string_view> text)
{
    std::string out;
    for (std::string_view line : text) {
        out += line;
        out += '\n';
    }
    return out;
}

// The last line gets no ending: a and b give CR LF a CR LF b.
std::string listing(std::initializer_list<std::string_view> lines)
{
    std::string out;
    for (std::string_view line : lines) {
        out += "\r\n";
        out += line;
    }
    return out;
}

// A line feed is shown as its escape and then really breaks the line, so long output stays
// readable in a failure message.
std::string visible(std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n\n"; break;
        case '\f': out += "\\f"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 32) {
                out += "\\x" + std::to_string(static_cast<unsigned char>(c));
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string testCommands()
{
    return crlfFile({"if,1", "function,1", "else,3", "endif,2", "say", "replace", "with", "?"});
}

std::string testFunctions()
{
    return crlfFile({"len", "trim", "str"});
}

std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool underRunner()
{
    const char* r = std::getenv("KELVRA_TEST_RUNNER");
    return r != nullptr && *r != '\0';
}

std::string message(const std::string& text)
{
    if (!underRunner()) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace kelvra::test
