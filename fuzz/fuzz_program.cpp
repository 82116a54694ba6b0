// fuzz_program.cpp - the whole program on an arbitrary source file, command
// tail and word sets, against the reference model.
//
// Input: one control byte, then sections separated by the line "~~~" (the
// bytes LF ~ ~ ~ LF):
//   1  the command tail, as typed after the program name (byte 0 removed)
//   2  commands.txt        3  function.txt
//   4  main.prg            5  DEFS.HDR            6  inc/Other.hdr
// Control bits: 0 hands the tail over as a list of arguments split at
// blanks (otherwise as one raw text); 1-2 the environment: none,
// "TALIM.HDR=inc/", "TALIM_HDR=inc/" or "TALIM.HDR=INC/"; 3 and 4 leave
// commands.txt and function.txt out; 5 has every read hand out at most 7
// bytes.
//
// The files lie in the directory /proj of an in-memory file system, which
// is also the current directory and the program's own (/proj/kelvra); the
// program's system calls reach that file system alone, so no name, however
// absolute, touches the host's disk. Checked: the exact bytes the program
// writes and its exit code are those of the reference model, and every
// file it opened is closed again.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_tail.h"
#include "app/startup.h"
#include "fuzz_support.h"
#include "support/memory_fs.h"
#include "support/reference_model.h"
#include "text/failure.h"
#include "text/session.h"

namespace {

constexpr std::string_view kMarker = "\n~~~\n";
constexpr const char* kFiles[] = {"commands.txt", "function.txt", "main.prg", "DEFS.HDR", "inc/Other.hdr"};

std::vector<std::string> environment;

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
    const std::uint8_t control = bytes[0];
    const std::vector<std::string_view> section =
        sections(std::string_view(reinterpret_cast<const char*>(bytes) + 1, size - 1));

    kelvra::test::MemoryFs fs("/proj");
    fs.makeDirectory("/proj/inc");
    if ((control & 8) == 0) fs.writeFile(kFiles[0], section[1]);
    if ((control & 16) == 0) fs.writeFile(kFiles[1], section[2]);
    for (int i = 2; i < 5; ++i) fs.writeFile(kFiles[i], section[i + 1]);

    static constexpr const char* kEnvironments[] = {nullptr, "TALIM.HDR=inc/", "TALIM_HDR=inc/", "TALIM.HDR=INC/"};
    environment = {"PATH=/usr/bin", "HOME=/nowhere"};
    if (const char* entry = kEnvironments[(control >> 1) & 3]) environment.emplace_back(entry);

    std::string tail;
    for (char c : section[0]) {
        if (c != '\0') tail += c;
    }
    const bool asList = (control & 1) != 0;
    std::vector<std::string> words;
    if (asList) {
        std::size_t begin = 0;
        while (begin <= tail.size() && words.size() < 32) {
            std::size_t end = tail.find(' ', begin);
            if (end == std::string::npos) end = tail.size();
            if (end > begin) words.emplace_back(tail.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    const std::string programPath = "/proj/kelvra";

    std::string out;
    int code = -1;
    {
        kelvra::test::MemoryFsOps files(fs, kelvra::fuzz::quietOps(kelvra::sys::platformOps()),
                                        (control & 32) != 0 ? 7 : 0);
        kelvra::sys::Ops ops = files.table();
        ops.forEachEnvironment = fakeEnvironment;
        ops.outputIdentity = [] { return kelvra::sys::FileId{}; };  // the output is no file of the run's
        kelvra::fuzz::MemorySink sink;
        auto session = std::make_unique<kelvra::Session>(ops, sink);
        if (asList) {
            std::vector<const char*> argv = {"kelvra"};
            for (const std::string& w : words) argv.push_back(w.c_str());
            code = kelvra::runClassic(*session, static_cast<int>(argv.size()), argv.data(), programPath, false);
        } else {
            code = kelvra::runClassicTail(*session, tail, programPath);
        }
        out = sink.text;
        FUZZ_CHECK(kelvra::test::MemoryFsOps::openHandles() == 0);
    }
    FUZZ_CHECK(code >= 0 && code <= 7);

    kelvra::reference::Run run;
    run.fs = &fs;
    run.programPath = programPath;
    run.environment = environment;
    run.raw = !asList;
    run.tail = tail;
    run.args = words;
    const kelvra::reference::Outcome expected = kelvra::reference::runProgram(run);
    if (code != expected.code || out != expected.out) {
        std::fprintf(stderr, "exit code: program %d, reference %d\n", code, expected.code);
        kelvra::fuzz::showDifference(out, expected.out);
    }
    FUZZ_CHECK(code == expected.code);
    FUZZ_CHECK(out == expected.out);
    return 0;
}
