// gen.cpp - writes a deterministic, realistic TALIM program for the benchmarks,
// and the small include files its #include directives name, beside it.
//
//   gen [-s SIZE | -n LINES] [--seed N] [--data DIR] [OUTPUT]
//
// SIZE is a byte count with an optional K, M or G suffix (powers of 1024);
// the default is 64M. The program ends with the procedure that reaches the
// size, so it is a little longer. With -n the program has exactly LINES
// lines (blocks may then be left open). OUTPUT defaults to big.prg; the
// include files are written into the directory of OUTPUT.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "program_gen.h"

#ifndef KELVRA_BENCH_DATA_DIR
#define KELVRA_BENCH_DATA_DIR "data"
#endif

namespace {

void usage(std::FILE* to)
{
    std::fputs(
        "usage: gen [-s SIZE | -n LINES] [--seed N] [--data DIR] [OUTPUT]\n"
        "  -s, --size SIZE   target size in bytes, K/M/G suffix allowed (default 64M)\n"
        "  -n, --lines N     exactly N lines instead of a size\n"
        "      --seed N      random seed (default 1)\n"
        "      --data DIR    directory of commands.txt and function.txt\n"
        "  OUTPUT            program file (default big.prg); include files go beside it\n",
        to);
}

bool parseSize(const char* text, std::uint64_t* out)
{
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text) return false;
    std::uint64_t scale = 1;
    if (*end == 'k' || *end == 'K') scale = 1ull << 10;
    if (*end == 'm' || *end == 'M') scale = 1ull << 20;
    if (*end == 'g' || *end == 'G') scale = 1ull << 30;
    if (scale != 1) ++end;
    if (*end == 'b' || *end == 'B') ++end;
    if (*end != '\0') return false;
    *out = static_cast<std::uint64_t>(v) * scale;
    return true;
}

std::string directoryOf(const std::string& path)
{
    std::size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    kelvra_bench::GenOptions options;
    std::string output = "big.prg";
    std::string dataDir = KELVRA_BENCH_DATA_DIR;
    bool outputGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gen: %s needs a value\n", what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "-s" || a == "--size") {
            if (!parseSize(value("--size"), &options.targetBytes) || options.targetBytes == 0) {
                std::fprintf(stderr, "gen: bad size\n");
                return 2;
            }
        } else if (a == "-n" || a == "--lines") {
            if (!parseSize(value("--lines"), &options.lines) || options.lines == 0) {
                std::fprintf(stderr, "gen: bad line count\n");
                return 2;
            }
        } else if (a == "--seed") {
            if (!parseSize(value("--seed"), &options.seed)) {
                std::fprintf(stderr, "gen: bad seed\n");
                return 2;
            }
        } else if (a == "--data") {
            dataDir = value("--data");
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "gen: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        } else if (!outputGiven) {
            output = a;
            outputGiven = true;
        } else {
            usage(stderr);
            return 2;
        }
    }

    kelvra_bench::Vocabulary vocabulary;
    std::string error;
    if (!vocabulary.load(dataDir, &error)) {
        std::fprintf(stderr, "gen: %s (use --data DIR)\n", error.c_str());
        return 1;
    }
    // The block words the program is built of must be in the vocabulary,
    // or the listing would not indent the way real code does.
    for (const char* word : {"if", "else", "elseif", "endif", "while", "enddo", "for", "next", "case",
                             "otherwise", "endcase", "begin", "recover", "end", "procedure",
                             "function", "#include"}) {
        if (!vocabulary.hasCommand(word)) {
            std::fprintf(stderr, "gen: warning: command word \"%s\" is not in commands.txt\n", word);
        }
    }

    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "gen: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
        return 1;
    }
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    kelvra_bench::GenResult result = kelvra_bench::generateProgram(vocabulary, options, out);
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "gen: error writing %s\n", output.c_str());
        return 1;
    }

    std::string dir = directoryOf(output);
    std::string names;
    for (const auto& [name, text] : kelvra_bench::includeFiles()) {
        if (!writeFile(dir + name, text)) {
            std::fprintf(stderr, "gen: cannot write %s%s\n", dir.c_str(), name.c_str());
            return 1;
        }
        names += " " + name;
    }
    std::fprintf(stderr, "gen: wrote %s: %llu bytes, %llu lines, %llu include directives; include files:%s\n",
                 output.c_str(), static_cast<unsigned long long>(result.bytes),
                 static_cast<unsigned long long>(result.lines),
                 static_cast<unsigned long long>(result.includes), names.c_str());
    return 0;
}
