// fuzz_program.cpp - the whole program on an arbitrary source file, command
// tail and word sets.
//
// Input: one control byte, then sections separated by the line "~~~" (the
// bytes LF ~ ~ ~ LF):
//   1  the command tail, as typed after the program name (byte 0 removed)
//   2  commands.txt        3  function.txt
//   4  main.prg            5  DEFS.HDR            6  inc/Other.hdr
// Control bits: 0 hands the tail over as a list of arguments split at
// blanks (otherwise as one raw text); 1-2 the environment: none,
// "TALIM.HDR=inc/", "TALIM_HDR=inc/" or "TALIM.HDR=INC/"; 3 and 4 leave
// commands.txt and function.txt out.
//
// The files are written into a temporary directory made once per process;
// the program's path lies in it, and relative names are taken relative to
// it (names with ".." and absolute ones elsewhere do not open). Output is
// dropped. Checked: the run ends by returning or with exit code 0 to 8, and
// every file it opened is closed again.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_tail.h"
#include "app/startup.h"
#include "fuzz_support.h"
#include "text/failure.h"
#include "text/session.h"
#include "text/string_ops.h"

namespace {

using kelvra::sys::Handle;

constexpr std::string_view kMarker = "\n~~~\n";
constexpr const char* kFiles[] = {"commands.txt", "function.txt", "main.prg", "DEFS.HDR", "inc/Other.hdr"};

std::string root;  // the temporary directory, without a trailing "/"
int openHandles = 0;
std::vector<std::string> environment;

void removeAll()
{
    for (const char* name : kFiles) std::remove((root + "/" + name).c_str());
    ::rmdir((root + "/inc").c_str());
    ::rmdir(root.c_str());
}

void makeRoot()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kelvra-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) kelvra::fuzz::checkFailed("mkdtemp", __FILE__, __LINE__);
    root = pattern;
    if (::mkdir((root + "/inc").c_str(), 0700) != 0) kelvra::fuzz::checkFailed("mkdir", __FILE__, __LINE__);
    std::atexit(removeAll);
}

void writeFile(const char* name, std::string_view content, bool present)
{
    std::string path = root + "/" + name;
    if (!present) {
        std::remove(path.c_str());
        return;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(std::fwrite(content.data(), 1, content.size(), f) == content.size());
    FUZZ_CHECK(std::fclose(f) == 0);
}

// A relative path taken relative to the temporary directory; false for a
// path that could reach outside it.
bool confined(const char* path, std::string& out)
{
    std::string_view p(path);
    if (p.find("..") != std::string_view::npos) return false;
    if (!p.empty() && p[0] == '/') {
        if (p.substr(0, root.size() + 1) != root + "/") return false;
        out = p;
    } else {
        out = root + "/" + std::string(p);
    }
    return true;
}

Handle confinedOpenRead(const char* path, int* error)
{
    std::string real;
    if (!confined(path, real)) {
        *error = ENOENT;
        return kelvra::sys::kNoHandle;
    }
    Handle h = kelvra::sys::platformOps().openRead(real.c_str(), error);
    if (h != kelvra::sys::kNoHandle) ++openHandles;
    return h;
}

bool confinedCanOpenRead(const char* path)
{
    std::string real;
    return confined(path, real) && kelvra::sys::platformOps().canOpenRead(real.c_str());
}

bool countedClose(Handle handle, int* error)
{
    --openHandles;
    return kelvra::sys::platformOps().close(handle, error);
}

bool confinedListDirectory(const char* path, kelvra::sys::Visitor visit, void* context)
{
    std::string real;
    if (*path == '/') return kelvra::sys::platformOps().listDirectory(path, visit, context);
    if (!confined(path, real)) return false;
    return kelvra::sys::platformOps().listDirectory(real.c_str(), visit, context);
}

void fakeEnvironment(kelvra::sys::Visitor visit, void* context)
{
    for (const std::string& entry : environment) {
        if (visit(entry, context)) return;
    }
}

std::vector<std::string_view> sections(std::string_view data)
{
    std::vector<std::string_view> out;
    while (out.size() < 5) {
        std::size_t p = data.find(kMarker);
        if (p == std::string_view::npos) break;
        out.push_back(data.substr(0, p));
        data.remove_prefix(p + kMarker.size());
    }
    out.push_back(data);
    out.resize(6);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 1) return 0;
    if (root.empty()) makeRoot();
    const std::uint8_t control = bytes[0];
    const std::vector<std::string_view> section =
        sections(std::string_view(reinterpret_cast<const char*>(bytes) + 1, size - 1));

    writeFile(kFiles[0], section[1], (control & 8) == 0);
    writeFile(kFiles[1], section[2], (control & 16) == 0);
    for (int i = 2; i < 5; ++i) writeFile(kFiles[i], section[i + 1], true);

    static constexpr const char* kEnvironments[] = {nullptr, "TALIM.HDR=inc/", "TALIM_HDR=inc/", "TALIM.HDR=INC/"};
    environment = {"PATH=/usr/bin", "HOME=/nowhere"};
    if (const char* entry = kEnvironments[(control >> 1) & 3]) environment.emplace_back(entry);

    std::string tail;
    for (char c : section[0]) {
        if (c != '\0') tail += c;
    }

    kelvra::sys::Ops ops = kelvra::fuzz::quietOps(kelvra::sys::platformOps());
    ops.openRead = confinedOpenRead;
    ops.canOpenRead = confinedCanOpenRead;
    ops.close = countedClose;
    ops.listDirectory = confinedListDirectory;
    ops.forEachEnvironment = fakeEnvironment;

    const std::string programPath = root + "/kelvra";
    openHandles = 0;
    kelvra::fuzz::MemorySink sink;
    auto session = std::make_unique<kelvra::Session>(ops, sink);
    int code = -1;
    if (control & 1) {
        std::vector<std::string> words = {"kelvra"};
        std::size_t begin = 0;
        while (begin <= tail.size() && words.size() < 33) {
            std::size_t end = tail.find(' ', begin);
            if (end == std::string::npos) end = tail.size();
            if (end > begin) words.emplace_back(tail.substr(begin, end - begin));
            begin = end + 1;
        }
        std::vector<const char*> argv;
        for (const std::string& w : words) argv.push_back(w.c_str());
        code = kelvra::runClassic(*session, static_cast<int>(argv.size()), argv.data(), programPath, false);
    } else {
        code = kelvra::runClassicTail(*session, tail, programPath);
    }
    FUZZ_CHECK(code >= 0 && code <= 8);
    FUZZ_CHECK(openHandles == 0);
    return 0;
}
