// git_files_posix.cpp - starting git on POSIX systems: posix_spawnp with
// standard input on the null device, the stream asked for on a pipe and the
// other one on the null device, in an environment without the variables
// that point git at another repository than the one of the directory given
// (and, for its errors, in the C locale, so its reason reads as git's own).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "cli/git_files.h"

extern char** environ;

namespace kelvra::cli {

namespace {

bool pointsElsewhere(std::string_view entry)
{
    for (std::string_view name : {"GIT_DIR=", "GIT_WORK_TREE=", "GIT_INDEX_FILE=", "GIT_PREFIX=",
                                  "GIT_COMMON_DIR=", "GIT_NAMESPACE="}) {
        if (entry.substr(0, name.size()) == name) return true;
    }
    return false;
}

}  // namespace

int runGit(const std::vector<std::string>& args, GitStream stream, std::string& out)
{
    out.clear();
    std::vector<std::string> argv = {"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    std::vector<char*> envp;
    static char cLocale[] = "LC_ALL=C";
    const bool errors = stream == GitStream::Errors;
    for (char** e = environ; *e != nullptr; ++e) {
        if (pointsElsewhere(*e) || (errors && std::string_view(*e).substr(0, 7) == "LC_ALL=")) continue;
        envp.push_back(*e);
    }
    if (errors) envp.push_back(cLocale);
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int captured = errors ? STDERR_FILENO : STDOUT_FILENO;
    posix_spawn_file_actions_adddup2(&actions, fds[1], captured);
    posix_spawn_file_actions_addopen(&actions, errors ? STDOUT_FILENO : STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return -1;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kelvra::cli
