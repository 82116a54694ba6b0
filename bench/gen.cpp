// gen.cpp - writes a deterministic, realistic TALIM program for the benchmarks,
// and the small include files its #include directives name, beside it.
//
//   gen [-s SIZE | -n LINES] [--seed N] [--data DIR] [OUTPUT]
//   gen --tree DIR --files N [-s SIZE] [--seed N] [--data DIR]
//
// SIZE is a byte count with an optional K, M or G suffix (powers of 1024);
// the default is 64M. The program ends with the procedure that reaches the
// size, so it is a little longer. With -n the program has exactly LINES
// lines (blocks may then be left open). OUTPUT defaults to big.prg; the
// include files are written into the directory of OUTPUT.
//
// With --tree, gen writes a code base instead of one program: N programs of
// about SIZE bytes in all, each of its own seed and of a size between a
// quarter and seven quarters of the mean, spread over nested directories of up to
// 40 files (d00/s0/, d00/s1/, ...), named in the mixed extensions of real
// trees (.prg, .PRG, .hdr). No include files: a tree is formatted, or
// listed, one file at a time.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        "       gen --tree DIR --files N [-s SIZE] [--seed N] [--data DIR]\n"
        "  -s, --size SIZE   target size in bytes, K/M/G suffix allowed (default 64M)\n"
        "  -n, --lines N     exactly N lines instead of a size\n"
        "      --seed N      random seed (default 1)\n"
        "      --data DIR    directory of commands.txt and function.txt\n"
        "  OUTPUT            program file (default big.prg); include files go beside it\n"
        "      --tree DIR    write N programs of SIZE bytes in all under DIR\n"
        "      --files N     the number of programs of --tree\n",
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

// A fixed 64-bit mix (splitmix64): the n-th number of a seed, the same on
// every platform.
std::uint64_t mix(std::uint64_t seed, std::uint64_t n)
{
    std::uint64_t z = seed * 0x9e3779b97f4a7c15ull + n + 1;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// The --tree mode: files programs of total bytes in all under dir.
int writeTree(const kelvra_bench::Vocabulary& vocabulary, const std::string& dir, std::uint64_t files,
              std::uint64_t total, std::uint64_t seed)
{
    namespace fs = std::filesystem;
    const std::uint64_t mean = total / files;
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::uint64_t planned = 0;  // the sizes drawn so far
    std::error_code ec;
    for (std::uint64_t i = 0; i < files; ++i) {
        const std::uint64_t r = mix(seed, i);
        char sub[64];
        std::snprintf(sub, sizeof sub, "d%02llu/s%llu", static_cast<unsigned long long>(i / 400),
                      static_cast<unsigned long long>(i / 40 % 10));
        const char* ext = r % 10 == 0 ? ".hdr" : r % 10 < 3 ? ".PRG" : ".prg";
        char name[64];
        std::snprintf(name, sizeof name, "/f%05llu%s", static_cast<unsigned long long>(i), ext);
        const std::string folder = dir + "/" + sub;
        fs::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "gen: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
            return 1;
        }
        kelvra_bench::GenOptions options;
        options.seed = seed * 1000003 + i;
        // Each program ends with the procedure that passes its size: what the
        // programs so far wrote beyond theirs is taken off the next one.
        const std::uint64_t size = mean / 4 + (r >> 16) % (mean * 3 / 2 + 1);
        planned += size;
        const std::uint64_t over = bytes + size > planned ? bytes + size - planned : 0;
        options.targetBytes = std::max<std::uint64_t>(mean / 8 + 1, size > over ? size - over : 0);
        const std::string path = folder + name;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            std::fprintf(stderr, "gen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        kelvra_bench::GenResult result = kelvra_bench::generateProgram(vocabulary, options, out);
        if (std::fclose(out) != 0) {
            std::fprintf(stderr, "gen: error writing %s\n", path.c_str());
            return 1;
        }
        bytes += result.bytes;
        lines += result.lines;
    }
    std::fprintf(stderr, "gen: wrote %llu programs under %s: %llu bytes, %llu lines\n",
                 static_cast<unsigned long long>(files), dir.c_str(), static_cast<unsigned long long>(bytes),
                 static_cast<unsigned long long>(lines));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    kelvra_bench::GenOptions options;
    std::string output = "big.prg";
    std::string dataDir = KELVRA_BENCH_DATA_DIR;
    bool outputGiven = false;
    std::string tree;
    std::uint64_t files = 0;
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
        } else if (a == "--tree") {
            tree = value("--tree");
        } else if (a == "--files") {
            if (!parseSize(value("--files"), &files) || files == 0) {
                std::fprintf(stderr, "gen: bad file count\n");
                return 2;
            }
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

    if (!tree.empty() || files != 0) {
        if (tree.empty() || files == 0 || outputGiven || options.lines != 0) {
            usage(stderr);
            return 2;
        }
        return writeTree(vocabulary, tree, files, options.targetBytes, options.seed);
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
