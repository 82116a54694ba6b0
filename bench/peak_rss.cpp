// peak_rss.cpp - runs one command and reports its peak resident set size.
//
//   peak_rss [-i INPUT] [-o OUTPUT] [-r REPORT] [-f FAULTS] -- COMMAND [ARGS...]
//
// The command's standard input is INPUT (default: inherited) and its
// standard output OUTPUT (default /dev/null; "-" keeps peak_rss's own).
// Writes the peak resident set size of the command in KiB (getrusage of
// the child) to REPORT (default: standard output), with -f its count of
// minor page faults to FAULTS, and exits with the command's exit code.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// Writes the number and a newline to the file at path.
static bool writeNumber(const char* path, long value)
{
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr || std::fprintf(f, "%ld\n", value) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "peak_rss: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    const char* input = nullptr;
    const char* output = "/dev/null";
    const char* report = nullptr;
    const char* faults = nullptr;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "-i" && i + 1 < argc) {
            input = argv[++i];
        } else if (a == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (a == "-r" && i + 1 < argc) {
            report = argv[++i];
        } else if (a == "-f" && i + 1 < argc) {
            faults = argv[++i];
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::fputs("usage: peak_rss [-i INPUT] [-o OUTPUT] [-r REPORT] [-f FAULTS] -- COMMAND [ARGS...]\n", stderr);
        return 2;
    }

    pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("peak_rss: fork");
        return 2;
    }
    if (pid == 0) {
        if (input != nullptr) {
            int fd = ::open(input, O_RDONLY);
            if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) _exit(126);
            ::close(fd);
        }
        if (std::strcmp(output, "-") != 0) {
            int fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            ::close(fd);
        }
        ::execvp(argv[i], argv + i);
        std::fprintf(stderr, "peak_rss: cannot run %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("peak_rss: wait4");
            return 2;
        }
    }
#if defined(__APPLE__)
    long kib = usage.ru_maxrss / 1024;  // bytes there
#else
    long kib = usage.ru_maxrss;  // KiB on Linux and the BSDs
#endif
    if (report != nullptr) {
        if (!writeNumber(report, kib)) return 2;
    } else {
        std::printf("%ld\n", kib);
    }
    if (faults != nullptr && !writeNumber(faults, usage.ru_minflt)) return 2;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
