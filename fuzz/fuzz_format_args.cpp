// fuzz_format_args.cpp - the format mode's command line and kelvra.toml,
// run in process.
//
// Input: one control byte, then sections separated by the line "~~~" (the
// bytes LF ~ ~ ~ LF): the arguments after the mode, one a line; kelvra.toml
// (left out when the section is empty); main.prg, which is also standard
// input; commands.txt, the file a command-words key may name.
//   control bits 0-1  the mode: --stdin, --check, --diff, --stdin
//
// The files lie in a scratch directory of their own, the current directory
// of the run, with the bundled word sets beside the program's path there;
// an argument holding "/" or ".." is dropped, so no other file is read, and a
// kelvra.toml holding bytes 128 to 255 is not run (see below). The mode
// runs through runFormatMode with standard input, output and error on
// files. Checked: it returns 0, 1 or 2, and only --check or --diff returns
// 1; a 2 comes with a message; every line on standard error begins with
// "kelvra: " or is the "Try 'kelvra ..." hint; and when --stdin succeeds
// with every letter case (the commands' and variables' kept) and the tab size given on
// the command line, no kelvra.toml and the model's word sets, standard
// output of the same run in the classic style is the model's formatted file.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/format_mode.h"
#include "fuzz_support.h"
#include "support/memory_fs.h"
#include "support/reference_model.h"

namespace {

constexpr const char* kCommands = "if,1\r\nelse,3\r\nendif,2\r\ncase,4\r\nsay\r\n";
constexpr const char* kFunctions = "len\r\ntrim\r\n";

void put(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The scratch directory, made once; the current directory of each run.
const std::string& directory()
{
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kelvra-args.XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        put(pattern + "/commands.txt", kCommands);
        put(pattern + "/function.txt", kFunctions);
        return pattern;
    }();
    return dir;
}

// Points descriptor fd at path for the run; gives back the old one.
int redirect(int fd, const std::string& path, int flags)
{
    int saved = ::dup(fd);
    int file = ::open(path.c_str(), flags, 0600);
    FUZZ_CHECK(saved >= 0 && file >= 0 && ::dup2(file, fd) == fd);
    ::close(file);
    return saved;
}

void restore(int fd, int saved)
{
    FUZZ_CHECK(::dup2(saved, fd) == fd);
    ::close(saved);
}

// The letter case an option names, or -1.
int caseOf(std::string_view value)
{
    static constexpr std::string_view kNames[] = {"upper", "capitalize", "lower", "keep"};
    for (int i = 0; i < 4; ++i) {
        if (value == kNames[i] || (value.size() == 1 && value[0] == '0' + i)) return i;
    }
    return -1;
}

// The settings when the arguments are only options the model knows, every
// letter case and the tab size among them; false otherwise.
bool knownSettings(const std::vector<std::string>& args, kelvra::reference::Options& o)
{
    int given = 0;
    for (const std::string& a : args) {
        std::string_view v(a);
        auto value = [&](std::string_view key) { return v.substr(key.size()); };
        if (v.rfind("--commands=", 0) == 0 && caseOf(value("--commands=")) >= 0) {
            o.commandCase = static_cast<std::uint16_t>(caseOf(value("--commands=")));
            given |= 1;
        } else if (v.rfind("--functions=", 0) == 0 && caseOf(value("--functions=")) >= 0) {
            o.functionCase = static_cast<std::uint16_t>(caseOf(value("--functions=")));
            given |= 2;
        } else if (v.rfind("--variables=", 0) == 0 && caseOf(value("--variables=")) >= 0) {
            o.variableCase = static_cast<std::uint16_t>(caseOf(value("--variables=")));
            given |= 4;
        } else if (v.size() == 12 && v.rfind("--tab-size=", 0) == 0 && v[11] >= '0' && v[11] <= '9') {
            o.tabSize = static_cast<std::uint16_t>(v[11] - '0');
            given |= 8;
        } else if (v == "--classic-comments") {
            o.modernComments = false;
        } else if (v != "--no-config" && v != "--quiet") {
            return false;
        }
    }
    return given == 15;
}

// Runs the mode with these arguments in dir, standard input from main.prg,
// standard output and error to files there; the mode's exit code.
int runMode(const std::string& dir, const std::string& mode, const std::vector<std::string>& args)
{
    std::vector<const char*> argv = {"kelvra", mode.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    const int home = ::open(".", O_RDONLY | O_DIRECTORY);
    FUZZ_CHECK(home >= 0 && ::chdir(dir.c_str()) == 0);
    const int in = redirect(0, dir + "/main.prg", O_RDONLY);
    const int out = redirect(1, dir + "/stdout", O_WRONLY | O_CREAT | O_TRUNC);
    const int err = redirect(2, dir + "/stderr", O_WRONLY | O_CREAT | O_TRUNC);
    const int code = kelvra::cli::runFormatMode(static_cast<int>(argv.size()) - 1, argv.data(), dir + "/kelvra");
    restore(2, err);
    restore(1, out);
    restore(0, in);
    FUZZ_CHECK(::fchdir(home) == 0);
    ::close(home);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 1 || size > 4096) return 0;
    const std::string& dir = directory();
    static constexpr const char* kModes[] = {"--stdin", "--check", "--diff", "--stdin"};
    const std::string mode = kModes[bytes[0] & 3];
    const std::vector<std::string_view> section =
        kelvra::fuzz::sections(std::string_view(reinterpret_cast<const char*>(bytes) + 1, size - 1));

    std::vector<std::string> args;
    std::string_view rest = section[0];
    while (!rest.empty() && args.size() < 16) {
        std::size_t end = rest.find('\n');
        std::string arg(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (arg.find_first_of(std::string_view("/\0", 2)) == std::string::npos && arg.find("..") == std::string::npos) {
            args.push_back(arg);
        }
    }
    // toml++ 3.3.0 reaches __builtin_unreachable for some characters from
    // U+00A1 on where it looks for whitespace (regressions/fuzz_format_args/
    // toml_non_ascii): such configurations wait for a fixed library.
    for (char c : section[1]) {
        if (static_cast<unsigned char>(c) >= 0x80) return 0;
    }
    ::unlink((dir + "/kelvra.toml").c_str());
    if (!section[1].empty()) put(dir + "/kelvra.toml", section[1]);
    put(dir + "/main.prg", section[2]);
    put(dir + "/words.txt", section[3]);

    const int code = runMode(dir, mode, args);

    const std::string said = slurp(dir + "/stderr");
    FUZZ_CHECK(code == 0 || code == 1 || code == 2);
    FUZZ_CHECK(code != 1 || mode != "--stdin");
    FUZZ_CHECK(code != 2 || !said.empty());
    std::size_t pos = 0;
    while (pos < said.size()) {
        std::size_t end = said.find('\n', pos);
        FUZZ_CHECK(end != std::string::npos);
        std::string_view line(said.data() + pos, end - pos);
        if (line.rfind("kelvra: ", 0) != 0 && line.rfind("Try 'kelvra ", 0) != 0) {
            std::fprintf(stderr, "stray line on standard error: %s\n", std::string(line).c_str());
            FUZZ_CHECK(false);
        }
        pos = end + 1;
    }

    kelvra::reference::Options options;
    options.modernComments = true;
    // The model's case rules are the listing's, which find command words
    // wherever they stand and recase every other name; the format mode's
    // recase a command word only where it stands as one, and only names the
    // file declares or assigns. So only runs that keep both are compared.
    // The classic style refuses a file holding a byte 0, which its lines
    // cannot hold.
    if (mode == "--stdin" && code == 0 && section[1].empty() && knownSettings(args, options) &&
        options.commandCase == 3 && options.variableCase == 3 &&
        section[2].find('\0') == std::string_view::npos) {
        kelvra::test::MemoryFs fs("/proj");
        fs.writeFile("commands.txt", kCommands);
        fs.writeFile("function.txt", kFunctions);
        kelvra::reference::WordSets sets;
        FUZZ_CHECK(kelvra::reference::loadWordSets(fs, "", sets).code == 0);
        kelvra::reference::Formatter lines(options, sets);
        const kelvra::reference::FileResult expected = kelvra::reference::formatFile(section[2], lines);
        // The model lays lines out by the word sets' tab commands, as the
        // classic style does.
        std::vector<std::string> classic = args;
        classic.push_back("--style=classic");
        FUZZ_CHECK(runMode(dir, mode, classic) == 0);
        const std::string got = slurp(dir + "/stdout");
        FUZZ_CHECK(expected.ok);
        if (got != expected.out) kelvra::fuzz::showDifference(got, expected.out);
        FUZZ_CHECK(got == expected.out);
    }
    return 0;
}
