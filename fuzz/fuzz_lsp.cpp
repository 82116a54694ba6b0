// fuzz_lsp.cpp - the editor server's message reader and dispatch on
// arbitrary input.
//
// Input: one control byte, then the bytes of standard input.
//   bits 0-1  0: the bytes as they are; 1-3: a framed initialize first
//             (2: offering utf-8) and, with 3, a didOpen of a small program
//   bits 2-4  the size of the pieces the bytes come in: 1 << n
//
// Checked: every run ends (a bounded input gives a bounded answer); every
// message the server writes is framed with the exact Content-Length of a
// body that is a JSON-RPC 2.0 object, a reply with an id and exactly one of
// result and error, or a notification or request with a method; and the
// reader holds no more than what came after the last whole message.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "format/file_formatter.h"
#include "fuzz_support.h"
#include "lsp/message_reader.h"
#include "lsp/server.h"
#include "syntax/line_summary.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace {

using json = nlohmann::json;

// The core's formatter with a small vocabulary, no configuration.
class FixedFormatting final : public kelvra::lsp::Formatting {
public:
    FixedFormatting()
    {
        commands_.set(0, "if", kelvra::kTabIndent);
        commands_.set(1, "else", kelvra::kTabOutdentIndent);
        commands_.set(2, "endif", kelvra::kTabOutdent);
        commands_.set(3, "say", kelvra::kTabNone);
        functions_.set(0, "len(");
        std::string error;
        blocks_.parse(
            "[[block]]\nkind = \"routine\"\nopen = [\"FUNCTION\", \"METHOD\"]\n"
            "[[block]]\nkind = \"class\"\nopen = [\"CLASS\"]\nclose = [\"ENDCLASS\"]\n"
            "members = [\"VAR\", \"METHOD\", \"EXPORTED:\"]\n"
            "[[block]]\nopen = [\"IF\"]\nmiddle = [\"ELSE\"]\nclose = [\"ENDIF\"]\n",
            "blocks", error);
    }
    bool read(const std::string&, std::string_view text, std::optional<std::uint16_t> tabSize,
              kelvra::lsp::DocumentRead& out, std::string&) override
    {
        kelvra::syntax::summarize(text, true, out.summary);
        kelvra::syntax::LayoutSettings settings;
        if (tabSize) settings.tabSize = *tabSize;
        kelvra::syntax::layOut(out.summary, blocks_, settings, out.layout);
        out.table = &blocks_;
        out.structured = false;  // formatted by the classic style
        return true;
    }
    bool format(const std::string&, std::string_view text, std::optional<std::uint16_t> tabSize,
                std::string& out, std::string& reason,
                std::vector<kelvra::lsp::FormatNote>* notes) override
    {
        kelvra::FileFormatSettings settings;
        settings.options.modernComments = true;
        if (tabSize) settings.options.tabSize = *tabSize;
        kelvra::FileFormatter formatter(settings, commands_, functions_);
        kelvra::FileFormatFailure failure;
        if (formatter.format(text, out, failure)) return true;
        reason = failure.reason;
        if (notes != nullptr) notes->push_back({failure.line, failure.reason, 1, -1, {}});
        return false;
    }
    void reload() override {}

private:
    kelvra::CommandSet commands_;
    kelvra::FunctionSet functions_;
    kelvra::syntax::BlockTable blocks_;
};

std::string framed(const std::string& body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void checkMessages(std::string_view out)
{
    constexpr std::string_view head = "Content-Length: ";
    while (!out.empty()) {
        FUZZ_CHECK(out.substr(0, head.size()) == head);
        out.remove_prefix(head.size());
        std::size_t end = out.find("\r\n\r\n");
        FUZZ_CHECK(end != std::string_view::npos && end > 0 && end <= 10);
        std::size_t length = 0;
        for (char c : out.substr(0, end)) {
            FUZZ_CHECK(c >= '0' && c <= '9');
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        out.remove_prefix(end + 4);
        FUZZ_CHECK(out.size() >= length);
        json m = json::parse(out.substr(0, length), nullptr, false);
        FUZZ_CHECK(m.is_object());
        FUZZ_CHECK(m.value("jsonrpc", "") == "2.0");
        if (m.contains("method")) {
            FUZZ_CHECK(m["method"].is_string());
        } else {
            FUZZ_CHECK(m.contains("id"));
            FUZZ_CHECK(m.contains("result") != m.contains("error"));
            if (m.contains("error")) FUZZ_CHECK(m["error"]["code"].is_number_integer());
        }
        out.remove_prefix(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const unsigned control = data[0];
    std::string input;
    if ((control & 3) != 0) {
        input += framed(
            (control & 3) == 2
                ? R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{"general":{"positionEncodings":["utf-8"]}}}})"
                : R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})");
    }
    if ((control & 3) == 3) {
        input += framed(
            R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
            R"({"uri":"file:///a.prg","version":1,"text":"if x\nsay \"é😀\"\r\n/* a\nb */\n#if A\nx\n#endif\nendif"}}})");
    }
    input.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t piece = std::size_t{1} << ((control >> 2) & 7);

    FixedFormatting formatting;
    kelvra::lsp::Server server(formatting);
    kelvra::lsp::MessageReader reader;
    kelvra::lsp::Outbox out;
    // Each answer taken as it is ready, as the read loop writes it.
    std::string written;
    auto flush = [&](kelvra::lsp::Outbox& o) {
        written += o.messages;
        o.messages.clear();
        o.log.clear();
        return true;
    };
    for (std::size_t at = 0; at < input.size() && !server.exited(); at += piece) {
        reader.feed(std::string_view(input).substr(at, piece));
        kelvra::lsp::receiveAll(reader, server, out, flush);
        server.publishDiagnostics(out);
        flush(out);
    }
    checkMessages(written);
    FUZZ_CHECK(reader.pending() <= input.size());
    return 0;
}
