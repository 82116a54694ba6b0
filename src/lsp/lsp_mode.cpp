// lsp_mode.cpp - the read loop: whatever standard input gives at once is
// cut into messages, handed to the server as one batch (so a cancellation
// that came with its request is seen), and each answer is written as soon
// as it is ready, before the next message is handled. Diagnostics wait
// until no input is pending (for kDiagnosticsDelayMs), so typing never
// waits for them.
#include "lsp/lsp_mode.h"

#include <cstdio>
#include <string>

#include "cli/file_io.h"
#include "lsp/message_reader.h"
#include "lsp/project_formatting.h"
#include "lsp/server.h"
#include "text/sys.h"

namespace kelvra::lsp {

namespace {

constexpr int kExitUsage = 2;
// How long the diagnostics of a change wait for more input: a request that
// follows the change (a new line's re-indent) is answered first.
constexpr int kDiagnosticsDelayMs = 10;

void say(const std::string& text)
{
    if (text.empty()) return;
    (void)std::fwrite(text.data(), 1, text.size(), stderr);
    (void)std::fflush(stderr);
}

}  // namespace

bool isLspOption(std::string_view first)
{
    return first == "--lsp";
}

int runLspMode(int argc, const char* const* argv, std::string_view programPath)
{
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--stdio")
            continue;  // what some clients add; standard input and output are the channel
        say("kelvra: --lsp takes no argument '" + std::string(arg) + "'\n");
        return kExitUsage;
    }
    const fileio::Ops& ops = fileio::platformOps();
    ProjectFormatting formatting{std::string(sys::directoryOf(programPath))};
    Server server(formatting);
    MessageReader reader;
    Outbox out;
    // The log, then the messages: false when standard output refuses them.
    auto flush = [&](Outbox& o) {
        say(o.log);
        o.log.clear();
        int error = 0;
        if (!o.messages.empty() && !ops.writeStdout(o.messages.data(), o.messages.size(), &error)) {
            say("kelvra: error writing standard output: " + fileio::errorText(error) + "\n");
            return false;
        }
        o.messages.clear();
        return true;
    };
    static char buffer[1 << 16];
    for (;;) {
        int error = 0;
        long n = ops.readStdinSome(buffer, sizeof buffer, &error);
        if (n < 0) {
            say("kelvra: cannot read standard input: " + fileio::errorText(error) + "\n");
            return 1;
        }
        if (n == 0) break;
        reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        // Each answer as it is ready, then, once no more input waits, the
        // diagnostics of what changed.
        if (!receiveAll(reader, server, out, flush)) return 1;
        if (server.exited()) return server.exitCode();
        if (!ops.stdinPending(kDiagnosticsDelayMs)) {
            server.publishDiagnostics(out);
            if (!flush(out)) return 1;
        }
    }
    if (reader.pending() != 0) say("kelvra: lsp: the input ended inside a message\n");
    return 1;
}

}  // namespace kelvra::lsp
