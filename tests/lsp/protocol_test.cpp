// protocol_test.cpp - the editor server through the real executable: a
// table of sessions, each the bytes a client writes to `kelvra --lsp` and
// the messages and exit code that must come back; and a live session over
// FIFOs for what needs the server's answers before the next message
// (messages split over several writes, a kelvra.toml changed between two
// requests).
//
// In the table, "@" in a message stands for the file: URI of the work
// directory (with a "/" after it), and an expected value "<any>" matches
// any value.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

using json = nlohmann::json;

// Content-Length counts bytes, and size() gives bytes, so a body holding "é" counts two for it.
// Pass the body with its "@" already expanded, or the length will be that of the shorter text.
std::string frame(const std::string& body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Replaces each occurrence, left to right. The text put in is not searched again, so a replacement
// that contains the searched text cannot make the loop run on. The searched text must not be
// empty: an empty string is found at any position, the end included, and the loop would not
// finish.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The messages of the server's output, framed exactly as the protocol
// says; false with the reason when the framing is wrong.
bool readMessages(std::string_view out, std::vector<json>& messages, std::string& problem)
{
    // Stricter than a client need be: this must be the first and sole header, spelled exactly so,
    // since the digits are taken from what stands between it and the blank line. The messages read
    // before a problem stay in the vector.
    constexpr std::string_view head = "Content-Length: ";
    // Runs until no byte is left, so stray bytes after the last message are reported as a framing
    // problem instead of being passed over.
    while (!out.empty()) {
        if (out.substr(0, head.size()) != head) {
            problem = "no Content-Length at: " + visible(out.substr(0, 60));
            return false;
        }
        out.remove_prefix(head.size());
        std::size_t end = out.find("\r\n\r\n");
        if (end == std::string_view::npos) {
            problem = "unterminated header";
            return false;
        }
        std::size_t length = std::stoul(std::string(out.substr(0, end)));
        out.remove_prefix(end + 4);
        // Has to come before the body is taken: substr cuts silently at the end of the input, and
        // a body cut short would then be reported as bad JSON rather than as a wrong length.
        if (out.size() < length) {
            problem = "body shorter than its Content-Length";
            return false;
        }
        // The last argument turns exceptions off: text that does not parse gives a discarded
        // value, so the caller gets a reason with the body in it and not an exception out of the
        // test.
        json message = json::parse(out.substr(0, length), nullptr, false);
        if (message.is_discarded()) {
            problem = "a body that is not JSON: " + std::string(out.substr(0, length));
            return false;
        }
        messages.push_back(std::move(message));
        out.remove_prefix(length);
    }
    return true;
}

// Compares the whole tree, not a subset: a member the server adds or leaves out is a mismatch at
// whatever depth it occurs. Objects compare without regard to the order of keys, arrays element by
// element in order.
bool matches(const json& got, const json& want)
{
    // Tested before the kinds are compared, so "<any>" stands for an object, an array or null as
    // well as for a string.
    if (want == json("<any>")) return true;
    if (want.is_object()) {
        // Equal sizes, together with each wanted key being found below, mean the two sets of keys
        // are the same. Without the size test an unexpected extra member would pass.
        if (!got.is_object() || got.size() != want.size()) return false;
        for (auto it = want.begin(); it != want.end(); ++it) {
            // contains() has to be asked first: operator[] on a const json object with a missing
            // key is undefined, not a null.
            if (!got.contains(it.key()) || !matches(got[it.key()], it.value())) return false;
        }
        return true;
    }
    if (want.is_array()) {
        if (!got.is_array() || got.size() != want.size()) return false;
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (!matches(got[i], want[i])) return false;
        }
        return true;
    }
    return got == want;
}

// The expected text has to be valid JSON, since parse throws otherwise. A mismatch is recorded and
// the test goes on, so one wrong message does not hide how the later ones compare.
void expectMatch(const json& got, const std::string& want)
{
    EXPECT_TRUE(matches(got, json::parse(want))) << "got  " << got.dump() << "\nwant " << want;
}
std::string atWork(const std::string& text, const Sandbox& box)
{
    // The opening quote is part of what is searched, so an "@" counts only as the first character
    // of a string: "@a.prg" becomes the file URI of a.prg in the work directory, while an "@"
    // further inside a string stays.
    return replaced(text, "\"@", "\"file://" + box.work() + "/");
}

// Message texts for the table.
std::string request(int id, const std::string& method, const std::string& params = "{}")
{
    // The params are pasted in as they are, so they must be JSON text themselves: "{}", "null", or
    // a bare "1" as one framing case sends. The method is pasted between quotes without escaping.
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
           R"(","params":)" + params + "}";
}
std::string notification(const std::string& method, const std::string& params = "{}")
{
    return R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}";
}
std::string result(int id, const std::string& value)
{
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":)" + value + "}";
}
std::string error(const std::string& id, int code)
{
    // The id is JSON text here, so that a case can ask for null, as for a message whose id could
    // not be read, or for a string with its quotes, "\"abc\"". The code must agree exactly; the
    // wording of the message is left free.
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":)" + std::to_string(code) +
           R"(,"message":"<any>"}})";
}
std::string error(int id, int code)
{
    return error(std::to_string(id), code);
}

// The complete answer to initialize. As matches() allows no extra member, a capability added to
// the server has to be added here too, or the sessions that expect this answer fail. The "\n" in
// the raw string is a backslash and an n, which JSON reads as a line feed. KELVRA_VERSION has to
// be a string literal, as it is joined to its neighbours by the preprocessor's rules for adjacent
// literals.
std::string capabilities(const std::string& encoding)
{
    return R"({"capabilities":{"positionEncoding":")" + encoding +
           R"(","textDocumentSync":{"openClose":true,"change":2,"save":{"includeText":false}},)"
           R"("documentFormattingProvider":true,"documentRangeFormattingProvider":true,"foldingRangeProvider":true,)"
           R"("documentSymbolProvider":true,"documentOnTypeFormattingProvider":{"firstTriggerCharacter":"\n"}},)"
           R"("serverInfo":{"name":"kelvra","version":")" KELVRA_VERSION R"("}})";
}

const std::string kInitialize = request(1, "initialize", R"({"capabilities":{}})");
// utf-8 is offered second, so the session that sends this also holds that the server takes it
// wherever the client prefers another encoding by order.
const std::string kInitializeUtf8 = request(
    1, "initialize", R"({"capabilities":{"general":{"positionEncodings":["utf-16","utf-8"]}}})");
const std::string kInitialized = notification("initialized");
// The requests inside a table session count up from 2, after initialize with 1, so 99 keeps the
// answer to shutdown apart from theirs.
const std::string kShutdown = request(99, "shutdown", "null");
const std::string kExit = notification("exit");

std::string open(const std::string& name, const std::string& text)
{
    return notification("textDocument/didOpen",
                        R"({"textDocument":{"uri":"@)" + name +
                            R"(","languageId":"talim","version":1,"text":)" + json(text).dump() +
                            "}}");
}
std::string format(int id, const std::string& name, int tabSize = 3)
{
    return request(id, "textDocument/formatting",
                   R"({"textDocument":{"uri":"@)" + name + R"("},"options":{"tabSize":)" +
                       std::to_string(tabSize) + R"(,"insertSpaces":true}})");
}
std::string onType(int id, const std::string& name, int line, int character)
{
    return request(id, "textDocument/onTypeFormatting",
                   R"({"textDocument":{"uri":"@)" + name + R"("},"position":{"line":)" +
                       std::to_string(line) + R"(,"character":)" + std::to_string(character) +
                       R"(},"ch":"\n","options":{"tabSize":3,"insertSpaces":true}})");
}
std::string fold(int id, const std::string& name)
{
    return request(id, "textDocument/foldingRange",
                   R"({"textDocument":{"uri":"@)" + name + R"("}})");
}
std::string edit(int fromLine, int fromChar, int toLine, int toChar, const std::string& text)
{
    return R"({"range":{"start":{"line":)" + std::to_string(fromLine) + R"(,"character":)" +
           std::to_string(fromChar) + R"(},"end":{"line":)" + std::to_string(toLine) +
           R"(,"character":)" + std::to_string(toChar) + R"(}},"newText":)" + json(text).dump() +
           "}";
}
// An item of didChange's contentChanges.
std::string textChange(int fromLine, int fromChar, int toLine, int toChar, const std::string& text)
{
    // The same object as an edit but for the name of one member. Only the key can match: a quote
    // inside the document text is dumped with a backslash before it, so the text cannot contain
    // the searched word between two bare quotes.
    return replaced(edit(fromLine, fromChar, toLine, toChar, text), "\"newText\"", "\"text\"");
}
// The changes are a JSON array and apply one after another, each to the result of the one before.
// In IncrementalEditsInUtf16 the line is say "é😀" + y: the quote is at unit 8, since é takes one
// unit and 😀 two. Removing units 8 to 12 leaves the y at 8, so the second change replaces 8 to 9
// and gives say "é😀z".
std::string change(const std::string& name, int version, const std::string& changes)
{
    return notification("textDocument/didChange", R"({"textDocument":{"uri":"@)" + name +
                                                      R"(","version":)" + std::to_string(version) +
                                                      R"(},"contentChanges":)" + changes + "}");
}
std::string range(int fromLine, int fromChar, int toLine, int toChar);
// The two ranges and the children are finished JSON. Several children come joined by commas, and
// none gives an empty array, which must be there because matches() wants the member. The parameter
// range hides the function of that name in here.
std::string symbol(const std::string& name, int kind, const std::string& range,
                   const std::string& selection, const std::string& children = "")
{
    return R"({"name":")" + name + R"(","kind":)" + std::to_string(kind) + R"(,"range":)" + range +
           R"(,"selectionRange":)" + selection + R"(,"children":[)" + children + "]}";
}
// The params hold the URI and the list and nothing else, so a notification that also carried the
// document's version would not match. "[]" is a message of its own: it is what clears the
// diagnostics the client shows.
std::string diagnostics(const std::string& name, const std::string& list)
{
    return R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"@)" +
           name + R"(","diagnostics":)" + list + "}}";
}
// Covers a line from its first character up to endCharacter, so "if x" on the second line is (1,
// 4). The line counts from 0, but the line numbers inside the messages count from 1. The
// severities are the protocol's: 1 an error, 2 a warning, 3 information.
std::string diagnostic(int line, int endCharacter, int severity, const std::string& message)
{
    return R"({"range":{"start":{"line":)" + std::to_string(line) +
           R"(,"character":0},"end":{"line":)" + std::to_string(line) + R"(,"character":)" +
           std::to_string(endCharacter) + R"(}},"severity":)" + std::to_string(severity) +
           R"(,"source":"kelvra","message":)" + json(message).dump() + "}";
}
std::string range(int fromLine, int fromChar, int toLine, int toChar)
{
    return R"({"start":{"line":)" + std::to_string(fromLine) + R"(,"character":)" +
           std::to_string(fromChar) + R"(},"end":{"line":)" + std::to_string(toLine) +
           R"(,"character":)" + std::to_string(toChar) + "}}";
}

// One input piece: a message body to frame, or raw bytes.
struct Piece {
    std::string bytes;
    // When set, the bytes reach the server without a header from frame(), so a case can write
    // headers that are wrong, differently spelled or missing.
    bool raw = false;
};
Piece raw(std::string bytes)
{
    return {std::move(bytes), true};
}

// Files are written to the work directory before the server starts. The expected messages are
// compared by position, so their order is part of what a case holds.
struct Case {
    const char* name;
    std::vector<Piece> input;
    std::vector<std::string> expected;
    // The cases expect 0 when shutdown came before exit, and 1 when exit came without it or the
    // input ended first.
    int exitCode = 0;
    std::vector<std::pair<std::string, std::string>> files = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// A whole session: initialize, the messages, shutdown and exit.
Case session(const char* name, std::vector<Piece> messages, std::vector<std::string> answers,
             std::vector<std::pair<std::string, std::string>> files = {},
             const std::string& init = kInitialize)
{
    // The encoding to expect follows from the initialize message: utf-8 for kInitializeUtf8,
    // utf-16 for whatever else is passed. An initialize that offers utf-8 in some other form would
    // need its own test here.
    Case c{name,
           {{init}, {kInitialized}},
           {result(1, capabilities(init == kInitializeUtf8 ? "utf-8" : "utf-16"))},
           0,
           std::move(files)};
    for (Piece& p : messages) c.input.push_back(std::move(p));
    c.input.push_back({kShutdown});
    c.input.push_back({kExit});
    // The answers stand between the one to initialize and the null for shutdown. A case therefore
    // lists whatever the server sends in between, notifications too, in the order they come.
    for (std::string& a : answers) c.expected.push_back(std::move(a));
    c.expected.push_back(result(99, "null"));
    return c;
}

const std::string kProgram = "if x\r\nsay len(a)\r\n  else\r\n   say b\r\nendif\r\n";

// A document and the folds it must get: first and last line, 'c' for a
// comment, 'r' for a region.
struct FoldCase {
    std::string text;
    // Lines count from 0 and both ends are inside the fold. List the folds as the server sends
    // them, by first line, because arrays are compared in order.
    std::vector<std::tuple<int, int, char>> folds;
};

// A session that opens each document and asks for its folds.
Case foldSession(const std::vector<FoldCase>& documents)
{
    std::vector<Piece> messages;
    std::vector<std::string> answers;
    // One number serves as the name of the document and the id of its request: the first is 2.prg,
    // asked for by request 2, since initialize has id 1. The answers are built in the same loop
    // and so keep the order of the requests.
    int id = 2;
    for (const FoldCase& d : documents) {
        const std::string name = std::to_string(id) + ".prg";
        messages.push_back({open(name, d.text)});
        messages.push_back({fold(id, name)});
        // Stays empty for a document without folds, which makes the answer "[]": the server must
        // send an empty array, not null.
        std::string list;
        for (const auto& [first, last, kind] : d.folds) {
            list += std::string(list.empty() ? "" : ",") + R"({"startLine":)" + std::to_string(first) +
                    R"(,"endLine":)" + std::to_string(last) + R"(,"kind":")" +
                    (kind == 'c' ? "comment" : "region") + "\"}";
        }
        answers.push_back(result(id, "[" + list + "]"));
        ++id;
    }
    return session("FoldingRangesOfEachKind", std::move(messages), std::move(answers));
}

std::vector<Case> cases()
{
    // Type 1 is the protocol's error message. Its text is left open, so these cases hold that a
    // reason is shown, and before the answer with no edits, but not how it is worded.
    const std::string showMessage =
        R"({"jsonrpc":"2.0","method":"window/showMessage","params":{"type":1,"message":"<any>"}})";
    // A case is written out in full where its beginning or end differs from the usual one, for
    // instance without exit or with a request before initialize; the others go through session().
    // Framing errors are worth tracing: with "Content-Length: 10" the server takes ten bytes that
    // are not JSON, one error, then finds the rest of the body where a header should be, a second
    // error, and still reads the next framed message, request 3.
    return {
        // Lifecycle.
        {"ShutdownThenExitIsCodeZero",
         {{kInitialize}, {kShutdown}, {kExit}},
         {result(1, capabilities("utf-16")), result(99, "null")},
         0},
        {"ExitWithoutShutdownIsCodeOne",
         {{kInitialize}, {kExit}},
         {result(1, capabilities("utf-16"))},
         1},
        {"EndOfInputWithoutExitIsCodeOne", {{kInitialize}}, {result(1, capabilities("utf-16"))}, 1},
        {"NothingAfterExitIsRead",
         {{kInitialize}, {kShutdown}, {kExit}, {request(5, "shutdown")}},
         {result(1, capabilities("utf-16")), result(99, "null")},
         0},
        {"RequestBeforeInitializeIsRefused",
         {{format(2, "a.prg")}, {kInitialize}, {kShutdown}, {kExit}},
         {error(2, -32002), result(1, capabilities("utf-16")), result(99, "null")},
         0},
        {"RequestAfterShutdownIsInvalid",
         {{kInitialize}, {kShutdown}, {request(3, "textDocument/foldingRange")}, {kExit}},
         {result(1, capabilities("utf-16")), result(99, "null"), error(3, -32600)},
         0},
        {"SecondInitializeIsRefused",
         {{kInitialize}, {request(2, "initialize", "{}")}, {kShutdown}, {kExit}},
         {result(1, capabilities("utf-16")), error(2, -32602), result(99, "null")},
         0},
        {"Utf8IsTakenWhenOffered",
         {{kInitializeUtf8}, {kShutdown}, {kExit}},
         {result(1, capabilities("utf-8")), result(99, "null")},
         0},
        session("UnknownRequestIsMethodNotFound",
                {{request(2, "textDocument/hover", "{}")}, {request(3, "$/unknown")}},
                {error(2, -32601), error(3, -32601)}),
        session("UnknownNotificationsAreIgnored",
                {{notification("$/unknown")}, {notification("workspace/whatever")}}, {}),
        session("StringIdsAreEchoed", {{R"({"jsonrpc":"2.0","id":"abc","method":"nothing"})"}},
                {error(R"("abc")", -32601)}),
        session("RepliesFromTheClientAreIgnored", {{R"({"jsonrpc":"2.0","id":7,"result":null})"}},
                {}),
        // A cancellation that arrives before the request is answered: here
        // all is read at once, so whether it comes before or after.
        session("CancelledRequestGetsRequestCancelled",
                {{open("a.prg", kProgram)},
                 {format(2, "a.prg")},
                 {notification("$/cancelRequest", R"({"id":3})")},
                 {format(3, "a.prg")},
                 {notification("$/cancelRequest", R"({"id":2})")}},
                {error(2, -32800), error(3, -32800)}),
        session("TraceReportsEachAnswer",
                {{open("a.prg", "x\n")},
                 {notification("$/setTrace", R"({"value":"messages"})")},
                 {fold(2, "a.prg")},
                 {notification("$/setTrace", R"({"value":"off"})")},
                 {fold(3, "a.prg")}},
                {result(2, "[]"),
                 R"({"jsonrpc":"2.0","method":"$/logTrace","params":{"message":"<any>"}})",
                 result(3, "[]")}),
        {"WatchersAreRegisteredWhenTheClientAllows",
         {{request(
              1, "initialize",
              R"({"capabilities":{"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}}})")},
          {kInitialized},
          {kShutdown},
          {kExit}},
         {result(1, capabilities("utf-16")),
          R"({"jsonrpc":"2.0","id":"<any>","method":"client/registerCapability","params":{"registrations":[)"
          R"({"id":"kelvra.toml","method":"workspace/didChangeWatchedFiles",)"
          R"("registerOptions":{"watchers":[{"globPattern":"**/kelvra.toml"}]}}]}})",
          result(99, "null")}},

        // Framing.
        session("LineFeedHeadersAndContentType",
                {raw("Content-Type: application/vscode-jsonrpc; charset=utf-8\ncontent-length: " +
                     std::to_string(request(2, "x", "1").size()) + "\n\n" + request(2, "x", "1"))},
                {error(2, -32601)}),
        session("MissingContentLengthIsAnErrorAndTheNextMessageIsRead",
                {raw("Content-Type: x\r\n\r\n" + request(2, "x")), {request(3, "y")}},
                {error("null", -32700), error(3, -32601)}),
        session("WrongContentLength",
                {raw("Content-Length: 1x\r\n\r\n" + request(2, "x")), {request(3, "y")}},
                {error("null", -32700), error(3, -32601)}),
        session("ContentLengthTooShort",
                {raw("Content-Length: 10\r\n\r\n" + request(2, "x")), {request(3, "y")}},
                {error("null", -32700), error("null", -32700), error(3, -32601)}),
        session("BodyWithoutHeader", {raw(request(2, "x")), {request(3, "y")}},
                {error("null", -32700), error(3, -32601)}),
        session("NotJson", {{"{\"jsonrpc\":"}, {request(3, "y")}},
                {error("null", -32700), error(3, -32601)}),
        session("NotJsonRpc",
                {{"[1,2]"},
                 {R"({"id":4,"method":"x"})"},
                 {R"({"jsonrpc":"2.0","id":[1],"method":"x"})"}},
                {error("null", -32600), error(4, -32600), error("null", -32600)}),
        session("LineEndsBetweenMessages", {raw("\r\n\r\n"), {request(2, "x")}},
                {error(2, -32601)}),
        {"InputEndsInsideAMessage",
         {{kInitialize}, raw("Content-Length: 100\r\n\r\n{\"jsonrpc\"")},
         {result(1, capabilities("utf-16"))},
         1},

        // Formatting.
        session("FormattingEditsOnlyTheChangedLines",
                {{open("a.prg", kProgram)}, {format(2, "a.prg")}},
                {result(2, "[" + edit(1, 0, 3, 0, "   say len(a)\r\nelse\r\n") + "]")}),
        session("FormattedTextNeedsNoEdit",
                {{open("a.prg", "if x\n   say y\nendif")}, {format(2, "a.prg")}},
                {result(2, "[]")}),
        session("SeparateRunsAreSeparateEdits",
                {{open("a.prg", "if x\nsay a\n   say b\nsay c\nendif\n")}, {format(2, "a.prg")}},
                {result(2, "[" + edit(1, 0, 2, 0, "   say a\n") + "," +
                               edit(3, 0, 4, 0, "   say c\n") + "]")}),
        session(
            "ClientTabSizeWithoutConfiguration",
            {{open("a.prg", kProgram)}, {format(2, "a.prg", 5)}},
            {result(2, "[" + edit(1, 0, 4, 0, "     say len(a)\r\nelse\r\n     say b\r\n") + "]")}),
        session("ConfigurationTabSizeWins",
                {{open("sub/a.prg", kProgram)}, {format(2, "sub/a.prg", 5)}},
                {result(2, "[" + edit(1, 0, 4, 0, "  say len(a)\r\nelse\r\n  say b\r\n") + "]")},
                {{"kelvra.toml", "tab-size = 2\n"}}),
        session(
            "ConfigurationWithoutTabSizeTakesTheClients",
            {{open("a.prg", kProgram)}, {format(2, "a.prg", 4)}},
            {result(2, "[" + edit(1, 0, 4, 0, "    say LEN(a)\r\nelse\r\n    say b\r\n") + "]")},
            {{"kelvra.toml", "functions = \"upper\"\n"}}),
        session("ConfigurationSpacingSetsTheBlanksInsideLines",
                {{open("a.prg", "if x\n   y:=f(a,b)\nendif\n")}, {format(2, "a.prg")}},
                {result(2, "[" + edit(1, 0, 2, 0, "   y := f( a, b )\n") + "]")},
                {{"kelvra.toml", "spacing = \"normalize\"\n"}}),
        session("BrokenConfigurationShowsWhyAndEditsNothing",
                {{open("a.prg", kProgram)}, {format(2, "a.prg")}}, {showMessage, result(2, "[]")},
                {{"kelvra.toml", "tab-size = \"wide\"\n"}}),
        session("RefusedFormattingShowsWhyAndEditsNothing",
                {{open("a.prg", std::string("if x\nsay \0\nendif\n", 17))}, {format(2, "a.prg")}},
                {showMessage, result(2, "[]")}, {{"kelvra.toml", "style = \"classic\"\n"}}),
        session("UnknownDocumentIsInvalidParams", {{format(2, "nothing.prg")}}, {error(2, -32602)}),
        session(
            "BadParamsAreInvalidParams",
            {{request(2, "textDocument/formatting", R"({"textDocument":7})")},
             {request(
                 3, "textDocument/rangeFormatting",
                 R"({"textDocument":{"uri":"@a.prg"},"range":{"start":{"line":-1,"character":0},"end":{}}})")}},
            {error(2, -32602), error(3, -32602)}),
        session("RangeFormattingEditsOnlyTheLinesOfTheRange",
                {{open("a.prg", "if x\nsay a\nsay b\nsay c\nendif\n")},
                 {request(2, "textDocument/rangeFormatting",
                          R"({"textDocument":{"uri":"@a.prg"},"range":)" + range(1, 1, 3, 0) +
                              R"(,"options":{"tabSize":3}})")}},
                {result(2, "[" + edit(1, 0, 3, 0, "   say a\n   say b\n") + "]")}),
        session(
            "ClosedDocumentIsForgotten",
            {{open("a.prg", kProgram)},
             {notification("textDocument/didClose", R"({"textDocument":{"uri":"@a.prg"}})")},
             {format(2, "a.prg")}},
            {R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"<any>","diagnostics":[]}})",
             error(2, -32602)}),

        // Incremental edits and encodings: "é" is two bytes and one UTF-16
        // unit, "😀" four bytes and two units.
        session("IncrementalEditsInUtf16",
                {{open("a.prg", "if x\nsay \"é😀\" + y\nendif\n")},
                 {change("a.prg", 2,
                         "[" + textChange(1, 8, 1, 12, "") + "," + textChange(1, 8, 1, 9, "z\"") +
                             "]")},
                 {change("a.prg", 3, "[" + textChange(0, 4, 0, 4, "\n  say 1") + "]")},
                 {format(2, "a.prg")}},
                {result(2, "[" + edit(1, 0, 3, 0, "   say 1\n   say \"é😀z\"\n") + "]")}),
        session("IncrementalEditsInUtf8",
                {{open("a.prg", "if x\nsay \"é😀\" + y\nendif\n")},
                 {change("a.prg", 2,
                         "[" + textChange(1, 7, 1, 15, "") + "," + textChange(1, 7, 1, 8, "z\"") +
                             "]")},
                 {format(2, "a.prg")}},
                {result(2, "[" + edit(1, 0, 2, 0, "   say \"éz\"\n") + "]")}, {}, kInitializeUtf8),
        session("EditPositionsCountUtf16Units",
                {{open("a.prg", "if x\nsay \"😀\" + \"é\"\nendif\n")},
                 {format(2, "a.prg")},
                 {change("a.prg", 2, "[" + textChange(1, 7, 1, 17, "") + "]")},
                 {format(3, "a.prg")}},
                {result(2, "[" + edit(1, 0, 2, 0, "   say \"😀\" + \"é\"\n") + "]"),
                 result(3, "[" + edit(1, 0, 2, 0, "   say \"😀\n") + "]")}),
        session("WholeTextChange",
                {{open("a.prg", "x\n")},
                 {change("a.prg", 2, R"([{"text":"if a\nsay b\nendif\n"}])")},
                 {format(2, "a.prg")}},
                {result(2, "[" + edit(1, 0, 2, 0, "   say b\n") + "]")}),
        session("LineEndsOfEveryKindCountAsLines",
                {{open("a.prg", "if a\rsay b\r\nsay c\nendif")},
                 {change("a.prg", 2, "[" + textChange(2, 0, 2, 0, "say d\r") + "]")},
                 {request(2, "textDocument/rangeFormatting",
                          R"({"textDocument":{"uri":"@a.prg"},"range":)" + range(2, 0, 2, 3) +
                              R"(,"options":{}})")}},
                {result(2, "[" + edit(2, 0, 3, 0, "   say d\r") + "]")}),

        // Edits and symbols after CR LF LF line ends (one line end to the
        // formatter, two to the editor) are in the editor's lines.
        session("CrLfLfLineEndsInEditsAndSymbols",
                {{open("a.prg", "function f\r\n\nif a\r\n\nsay b\r\n\n\nendif\r\n\nreturn\r\n")},
                 {format(2, "a.prg")},
                 {request(3, "textDocument/documentSymbol", R"({"textDocument":{"uri":"@a.prg"}})")}},
                {result(2, "[" + edit(2, 0, 3, 0, "   if a\r\n") + "," + edit(4, 0, 5, 0, "      say b\r\n") + "," +
                               edit(7, 0, 8, 0, "   endif\r\n") + "," + edit(9, 0, 10, 0, "   return\r\n") + "]"),
                 result(3, "[" + symbol("f", 12, range(0, 0, 9, 6), range(0, 9, 0, 10)) + "]")}),
        // A control character in a URI's path, written or percent-encoded,
        // names no file (the system would read the name up to a byte 0):
        // the document is formatted as one without a file, and the file
        // before the byte 0 is not read as its configuration.
        session("UrisWithControlCharactersNameNoFile",
                {{open("notaconfig.txt%00/a.prg", kProgram)},
                 {format(2, "notaconfig.txt%00/a.prg")},
                 {open("notaconfig.txt%0a/a.prg", kProgram)},
                 {format(3, "notaconfig.txt%0a/a.prg")},
                 {open("notaconfig.txt\\u0001/a.prg", kProgram)},
                 {format(4, "notaconfig.txt\\u0001/a.prg")},
                 {open("sub/a.prg", kProgram)},
                 {format(5, "sub/a.prg")}},
                {result(2, "[" + edit(1, 0, 3, 0, "   say len(a)\r\nelse\r\n") + "]"),
                 result(3, "[" + edit(1, 0, 3, 0, "   say len(a)\r\nelse\r\n") + "]"),
                 result(4, "[" + edit(1, 0, 3, 0, "   say len(a)\r\nelse\r\n") + "]"),
                 result(5, "[" + edit(1, 0, 4, 0, "       say len(a)\r\nelse\r\n       say b\r\n") + "]")},
                {{"notaconfig.txt", "tab-size = 7\n"}, {"sub/kelvra.toml", "tab-size = 7\n"}}),

        // Folding.
        session(
            "FoldingRangesFromLines",
            {{open("a.prg",
                   "* one\r\n* two\r\n#ifdef A\r\nx\r\n#else\r\ny\r\nz\r\n#endif\r\n/* a\r\nb "
                   "*/\r\n")},
             {request(2, "textDocument/foldingRange", R"({"textDocument":{"uri":"@a.prg"}})")}},
            {result(
                2,
                R"([{"startLine":0,"endLine":1,"kind":"comment"},{"startLine":2,"endLine":3,"kind":"region"},)"
                R"({"startLine":4,"endLine":6,"kind":"region"},{"startLine":8,"endLine":9,"kind":"comment"}])")}),
        session("NewLineReindentsTheEndedLineAndIndentsTheNewOne",
                {{open("a.prg", "if x\n   say 1\n   endif\n\n")},
                 {onType(2, "a.prg", 3, 0)},
                 {open("b.prg", "if x\n  \n")},
                 {onType(3, "b.prg", 1, 2)},
                 {open("c.prg", "if x\nsay 1\n")},
                 {onType(4, "c.prg", 1, 0)},
                 {onType(5, "c.prg", 0, 0)}},
                {result(2, "[" + edit(2, 0, 2, 3, "") + "]"),
                 result(3, "[" + edit(1, 0, 1, 2, "   ") + "]"),
                 result(4, "[" + edit(1, 0, 1, 0, "   ") + "]"), result(5, "[]")}),
        session(
            "DocumentSymbols",
            {{open("a.prg",
                   "* header\nfunction main\nlocal x\nreturn x\n\ncreate class Foo\nexported:\n"
                   "   var bar\nmethod baz\nendclass\n\nmethod baz class Foo\nreturn self\naccess qux class Foo\n"
                   "return 1\n")},
             {request(2, "textDocument/documentSymbol", R"({"textDocument":{"uri":"@a.prg"}})")}},
            {result(2, "[" + symbol("main", 12, range(1, 0, 3, 8), range(1, 9, 1, 13)) + "," +
                           symbol("Foo", 5, range(5, 0, 9, 8), range(5, 13, 5, 16),
                                  symbol("bar", 8, range(7, 3, 7, 10), range(7, 7, 7, 10)) + "," +
                                      symbol("baz", 6, range(8, 0, 8, 10), range(8, 7, 8, 10))) +
                           "," + symbol("baz", 6, range(11, 0, 12, 11), range(11, 7, 11, 10)) + "," +
                           symbol("qux", 6, range(13, 0, 14, 8), range(13, 7, 13, 10)) + "]")}),
        // Each document's folds, as the formatter's reader sees its lines;
        // the ranges are in the editor's lines.
        foldSession({
            {"* a\nx\n", {}},
            {"x\n  * a\n&& b\n// c\nx\n", {{1, 3, 'c'}}},
            {"x /* a\nb\nc */ y\n", {{0, 2, 'c'}}},
            {"/* a */\nx\n", {}},
            {"/* a\nb\nc", {{0, 2, 'c'}}},
            {"x = \"/*\"\ny\n", {}},
            {"x && /*\ny\nz\n", {}},
            {"#if A\n#ifdef B\nx\n#endif\n#elif C\ny\n#endif\n", {{0, 3, 'r'}, {1, 2, 'r'}, {4, 5, 'r'}}},
            {"#ifndef A\n#endif\n#endif\n#else\n", {}},
            {"/*\n#if A\n*/\n#endif\n", {{0, 2, 'c'}}},
            {"# IF A\rx\r\n#  ENDIF\r", {{0, 1, 'r'}}},
            // A CR and the LFs after it end one line for the formatter, one
            // line each for the editor.
            {"function a\r\n\nif x\r\n\nsay 1\r\n\nendif\r\n\nreturn\r\n", {{0, 8, 'r'}, {2, 4, 'r'}}},
            {"#ifdef A\r\nx\r\n\n#endif\r\n", {{0, 2, 'r'}}},
            {"* a\r\n\n* b\r\nx\r\n", {{0, 2, 'c'}}},
            // Blocks: trailing blank lines, directives and the lines of a
            // block comment end none.
            {"function a\nif x\n\nsay 1\nendif\n\n\n", {{0, 4, 'r'}, {1, 3, 'r'}}},
            {"if x\nsay 1\n#ifdef A\nsay 2\n#endif\nendif\n", {{0, 3, 'r'}, {2, 3, 'r'}}},
            {"if x\n/* a\nkept */\nsay 1\nendif\n", {{0, 3, 'r'}, {1, 2, 'c'}}},
            // Comments open no block: one under a routine's header is in
            // its body, one at the header's level after the body ends it.
            {"x\n  * a\nx\n", {}},
            {"function a\n* about a\nx := 1\n   * last\n* about b\nfunction b\nreturn\n",
             {{0, 3, 'r'}, {3, 4, 'c'}, {5, 6, 'r'}}},
            // A text block folds under the line that opens it.
            {"function a\nTEXT\n  hello\n   there\nENDTEXT\nreturn\n", {{0, 5, 'r'}, {1, 3, 'r'}}},
            // A file kept whole still folds by its blocks.
            {"// kelvra: skip-file\nif a\n   x\nendif\n", {{1, 2, 'r'}}},
            // Lines the markers keep are inside the block around them.
            {"if a\n// kelvra: off\nif b\nx\nendif\n// kelvra: on\nendif\n", {{0, 5, 'r'}}},
        }),
        session(
            "FoldingRangesOfTheBlocks",
            {{open("a.prg",
                   "function a\nif x\nsay 1\nelse\nsay 2\nendif\n\nreturn\nfunction b\nreturn\n")},
             {request(2, "textDocument/foldingRange", R"({"textDocument":{"uri":"@a.prg"}})")}},
            {result(
                2,
                R"([{"startLine":0,"endLine":7,"kind":"region"},{"startLine":1,"endLine":2,"kind":"region"},)"
                R"({"startLine":3,"endLine":4,"kind":"region"},{"startLine":8,"endLine":9,"kind":"region"}])")}),
    };
}

class Protocol : public ::testing::TestWithParam<Case> {};

TEST_P(Protocol, Session)
{
    // Puts the whole session into one file, runs the server on it to its end, and compares
    // afterwards. That suits cases whose later messages do not depend on earlier answers; the
    // others use LiveClient.
    const Case& c = GetParam();
    Sandbox box;
    box.useTestWordSets();
    // Made for every case, since one of them puts its kelvra.toml in this directory.
    box.mkdir("sub");
    for (const auto& [name, bytes] : c.files) box.write(name, bytes);
    const std::string base = "file://" + box.work() + "/";
    std::string input;
    for (const Piece& p : c.input) {
        // The URI has to be put in before framing, so that the length counts the expanded text.
        // Raw pieces are expanded too, but bring their own length: one that names a document by
        // "@" would have to allow for that.
        std::string bytes = replaced(p.bytes, "\"@", "\"" + base);
        input += p.raw ? bytes : frame(bytes);
    }
    box.write("input", input);
    RunResult r = box.run({"--lsp"}, {}, "", "", box.work() + "/input");
    std::vector<json> got;
    std::string problem;
    // Fatal, because after a framing problem the list is incomplete and comparing it would report
    // follow-on mismatches only.
    ASSERT_TRUE(readMessages(r.out, got, problem)) << problem;
    std::vector<std::string> printed;
    for (const json& m : got) printed.push_back(m.dump());
    // Also fatal: the loop below uses one index for both lists, which is valid only when they are
    // equally long. The failure prints the messages that did come, along with what the server
    // wrote to standard error.
    ASSERT_EQ(got.size(), c.expected.size()) << ::testing::PrintToString(printed) << "\n" << r.err;
    for (std::size_t i = 0; i < got.size(); ++i) {
        json want = json::parse(c.expected[i]);
        EXPECT_TRUE(matches(got[i], want))
            << "message " << i << ":\n  got  " << got[i].dump() << "\n  want " << want.dump();
    }
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
}

// The case's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Lsp, Protocol, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

TEST(LspMode, ArgumentsOtherThanStdioAreRefused)
{
    Sandbox box;
    box.useTestWordSets();
    RunResult r = box.run({"--lsp", "--port=1"});
    EXPECT_EQ(r.exitCode, 2);
    // Standard output belongs to the protocol in this mode, so the complaint must go to standard
    // error, where it names the argument refused.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--port=1"), std::string::npos) << r.err;
}

// Many requests in one write: each answer is written as it is ready, so
// the server holds one at a time, not all of them. Standard input is a
// file, whose read never waits: the input is never quiet before its end,
// so no diagnostics may come between the answers.
TEST(LspMode, AnswersOfOneWriteAreWrittenOneByOne)
{
    Sandbox box;
    box.useTestWordSets();
    // Every other line changes: an edit of its own for each.
    std::string text = "if x\n";
    // In each pair the first line lacks its indentation and the second has it already. No two
    // changed lines are neighbours, so an answer carries 3000 separate edits and is large enough
    // for the memory comparison below to show something.
    for (int i = 0; i < 3000; ++i) text += "say a\n   say b\n";
    text += "endif\n";
    // Writes input and output under the same names each time, so whatever is needed from one run's
    // output has to be read before the next run starts.
    auto runWith = [&](int requests) {
        std::string input = frame(kInitialize) + frame(atWork(open("a.prg", text), box));
        for (int i = 0; i < requests; ++i) input += frame(atWork(format(2 + i, "a.prg"), box));
        input += frame(kShutdown) + frame(kExit);
        box.write("input", input);
        RunResult r = box.run({"--lsp"}, {}, "", box.work() + "/output", box.work() + "/input");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r;
    };
#if defined(KELVRA_SANITIZED)
    const int requests = 20;  // the sanitizers are slow, and their memory is not the program's
#else
    const int requests = 300;
#endif
    const RunResult one = runWith(1);
    // Read before the second run, which writes to the same file.
    const std::string oneOut = readFile(box.work() + "/output");
    const RunResult many = runWith(requests);
    const std::string manyOut = readFile(box.work() + "/output");
    // The same answer to each request, in order.
    std::vector<json> first;
    std::string problem;
    ASSERT_TRUE(readMessages(oneOut, first, problem)) << problem;
    // The answers to initialize, to the one formatting request and to shutdown. The indices used
    // below rely on these three and on nothing, such as diagnostics, having come between them.
    ASSERT_EQ(first.size(), 3u);
    // The expected output is put together from the first run's messages dumped again, and then
    // compared byte for byte. So the server has to write JSON as dump() does: without blanks and
    // with the keys in sorted order.
    std::string want = frame(first[0].dump());
    // The answers differ in their id alone. With 300 requests the ids run from 2 to 301 and pass
    // 99, the id of shutdown; that does no harm, since the comparison goes by place and not by id.
    for (int id = 2; id < 2 + requests; ++id) {
        json answer = first[1];
        answer["id"] = id;
        want += frame(answer.dump());
    }
    want += frame(first[2].dump());
    // Guards the memory check: 300 answers of more than 80,000 bytes are over 24,000,000 bytes,
    // well past the 8 MiB allowed below. If the answers became much smaller, a server that kept
    // them all could pass unnoticed.
    EXPECT_GT(want.size(), static_cast<std::size_t>(requests) * 80000u);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes; EXPECT_EQ would print
    // both strings, which are megabytes long.
    EXPECT_TRUE(manyOut == want) << manyOut.size() << " bytes, not the " << want.size() << " expected";
#if !defined(KELVRA_SANITIZED)
    // All the answers at once would take 300 times the bytes of one.
    EXPECT_LT(many.maxRssKb, one.maxRssKb + 8 * 1024) << "peak resident memory in KiB";
#endif
}

// A client over two FIFOs, for the server's answers before the next write.
class LiveClient {
public:
    // Sets up both FIFOs, opens them, and then starts the server in a thread. The sandbox is kept
    // by reference and used by that thread, so it has to be declared before the client in a test
    // and outlive it.
    explicit LiveClient(Sandbox& box) : box_(box)
    {
        in_ = box.work() + "/to-server";
        out_ = box.work() + "/from-server";
        // Both FIFOs have to exist before the server starts, since it is given their paths as its
        // standard input and output.
        EXPECT_EQ(::mkfifo(in_.c_str(), 0600), 0);
        EXPECT_EQ(::mkfifo(out_.c_str(), 0600), 0);
        // Read and write ends that never block on open.
        toServer_ = ::open(in_.c_str(), O_RDWR | O_CLOEXEC);
        // O_RDWR returns at once on Linux, where opening a FIFO for one direction would wait for
        // the other side. O_CLOEXEC matters as much: if the server process inherited the writing
        // end of its own input, that input would not end when the client closes its descriptor.
        fromServer_ = ::open(out_.c_str(), O_RDWR | O_CLOEXEC);
        // run() returns when the server has ended, so it needs a thread of its own while the test
        // writes and reads. The thread stores into this object, which therefore must stay where it
        // is until the thread is joined.
        server_ = std::thread([this] { result_ = box_.run({"--lsp"}, {}, "", out_, in_); });
    }
    ~LiveClient()
    {
        // Needed when a test leaves before calling finish(): destroying a thread that is still
        // joinable ends the whole program. Closing the server's input in finish() gives it an end
        // of input to stop at.
        if (server_.joinable()) finish();
    }
    void write(const std::string& bytes)
    {
        // One write call for all the bytes, so the server can find several messages ready
        // together. A text larger than the FIFO holds, such as the one of 100,000 nested IFs,
        // makes the call wait while the server reads. The ASSERT leaves this method alone, not the
        // test.
        ASSERT_EQ(::write(toServer_, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The messages, framed, in one write.
    void send(const std::vector<std::string>& bodies)
    {
        std::string bytes;
        for (const std::string& b : bodies)
            bytes += frame(replaced(b, "\"@", "\"file://" + box_.work() + "/"));
        write(bytes);
    }
    // The next message, waiting at most 20 seconds; "@" in want as in send.
    void expect(const std::string& want) { expectMatch(next(), atWork(want, box_)); }
    // The next message, waiting at most 20 seconds.
    json next()
    {
        // Looks in the buffer first and waits only when it holds no complete message. One read may
        // bring several messages, and waiting first would then time out although the next message
        // is already here.
        for (;;) {
            std::vector<json> messages;
            std::string problem;
            std::size_t end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                // 16 is the length of "Content-Length: ", and the buffer starts with a header, so
                // the digits lie between there and the blank line. For "Content-Length: 52" the
                // blank line is found at 18, the two characters from 16 give 52, and the message
                // takes 18 + 4 + 52 = 74 bytes.
                std::size_t length = std::stoul(buffer_.substr(16, end - 16));
                if (buffer_.size() >= end + 4 + length) {
                    json m = json::parse(buffer_.substr(end + 4, length));
                    // Takes off just this message. What follows may be the beginning of the next
                    // one and has to stay at the front of the buffer.
                    buffer_.erase(0, end + 4 + length);
                    return m;
                }
            }
            pollfd p{fromServer_, POLLIN, 0};
            // The 20 seconds are for each wait, so they begin again whenever some bytes arrive. A
            // timeout or an error comes back as a JSON string, which does not match the object a
            // test expects and so appears in its failure message.
            if (::poll(&p, 1, 20000) <= 0) return json("timed out");
            char chunk[4096];
            ssize_t n = ::read(fromServer_, chunk, sizeof chunk);
            if (n <= 0) return json("read failed");
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Closing the input first lets a server that had no exit message see the end of its input;
    // otherwise join() could wait for good. The output stays open until the server has ended, so
    // that its last writes still have a reader's end. Nothing is read here, so take large answers
    // with next() before. To be called once: afterwards the thread is no longer joinable, which is
    // how the destructor knows.
    RunResult finish()
    {
        ::close(toServer_);
        server_.join();
        ::close(fromServer_);
        return result_;
    }

private:
    Sandbox& box_;
    std::string in_, out_;
    int toServer_ = -1, fromServer_ = -1;
    // Bytes received and not yet returned. Between two calls of next() it is empty or begins with
    // the header of a message.
    std::string buffer_;
    std::thread server_;
    // Written by the server's thread and read after join(), which is why it needs no lock.
    RunResult result_;
};

TEST(LspLive, MessagesSplitOverWritesAndJoinedInOne)
{
    Sandbox box;
    box.useTestWordSets();
    LiveClient client(box);
    const std::string init = frame(kInitialize);
    // The header cut inside its name, inside its number, between its line ends, then the body in
    // two.
    std::size_t done = 0;
    // The body of kInitialize is 75 bytes, so the header ends at byte 22. The cuts fall in
    // "Content", between the 7 and the 5, between the last CR and its LF, one byte into the body,
    // and further inside it. A longer body with three digits would shift the later ones.
    for (std::size_t cut : {5u, 17u, 21u, 23u, 40u}) {
        client.write(init.substr(done, cut - done));
        // Gives the server time to read each part by itself. Should two parts be read together
        // after all, the answer is the same and the test still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        done = cut;
    }
    client.write(init.substr(done));
    client.expect(result(1, capabilities("utf-16")));
    // Two whole messages and the first ten bytes of a third, "Content-Le". The answers to 2 and 3
    // are awaited before the rest is sent, so the server must not hold them back while a message
    // is incomplete.
    client.write(frame(request(2, "a")) + frame(request(3, "b")) + frame(kShutdown).substr(0, 10));
    client.expect(error(2, -32601));
    client.expect(error(3, -32601));
    // A cancellation of what was answered changes nothing.
    client.write(frame(kShutdown).substr(10) +
                 frame(notification("$/cancelRequest", R"({"id":2})")) + frame(kExit));
    client.expect(result(99, "null"));
    RunResult r = client.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(LspLive, DiagnosticsAfterOpenAndChangeAndClose)
{
    Sandbox box;
    box.useTestWordSets();
    LiveClient client(box);
    client.send({kInitialize, kInitialized,
                 open("a.prg", "function a\nif x\nsay \"é\"\nfunction b\nendif\n")});
    client.expect(result(1, capabilities("utf-16")));
    // One message for the batch: a block not closed at its opener, with the line that closed it
    // in the message (this client shows no related places), a closer without an opener where it is.
    client.expect(diagnostics(
        "a.prg", "[" + diagnostic(1, 4, 2, "the IF is not closed; function a is kept as read; line 4 closes it by force") +
                     "," + diagnostic(4, 5, 2, "endif closes no open block; function b is kept as read") +
                     "]"));
    // The first change takes out the ENDIF under function b, the second puts one under the IF of
    // function a. Both routines balance after the second, and a single empty list is expected: the
    // state between the two changes is not reported.
    client.send({change("a.prg", 2, "[" + textChange(4, 0, 5, 0, "") + "]"),
                 change("a.prg", 3, "[" + textChange(2, 0, 2, 0, "endif\n") + "]")});
    client.expect(diagnostics("a.prg", "[]"));
    // A byte 0 is formatted like any other byte.
    client.send({change("a.prg", 4, "[" + textChange(0, 0, 0, 0, std::string("x\0\n", 3)) + "]")});
    // A byte 0 is formatted like any other byte.
    client.expect(diagnostics("a.prg", "[]"));
    // The formatter reads a CR and the LFs after it as one line end, the
    // editor each LF after the first as one more line: the editor's lines.
    client.send({change("a.prg", 5,
                        R"([{"text":)" + json("function a\r\n\nif x\r\n\n\nfunction b\r\n\nendif\r\n").dump() + "}]")});
    client.expect(diagnostics(
        "a.prg", "[" + diagnostic(2, 4, 2, "the IF is not closed; function a is kept as read; line 6 closes it by force") +
                     "," + diagnostic(7, 5, 2, "endif closes no open block; function b is kept as read") + "]"));
    // Lines with a byte 0 before the first routine: formatted as any others.
    client.send({change("a.prg", 6, "[" + textChange(0, 0, 0, 0, std::string("\r\n\nx\0\n", 7)) + "]")});
    client.expect(diagnostics(
        "a.prg", "[" +
                     diagnostic(5, 4, 2,
                                "the IF is not closed; the lines before the first routine are kept as read; line 9 "
                                "closes it by force") +
                     "," + diagnostic(10, 5, 2, "endif closes no open block; function b is kept as read") + "]"));
    client.send({notification("textDocument/didClose", R"({"textDocument":{"uri":"@a.prg"}})")});
    // Closing has to send an empty list, or the editor would go on showing the problems of a
    // document it no longer has open.
    client.expect(diagnostics("a.prg", "[]"));
    client.send({kShutdown, kExit});
    client.expect(result(99, "null"));
    RunResult r = client.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(LspLive, UnclosedBlocksPointAtTheLineThatClosedThem)
{
    Sandbox box;
    box.useTestWordSets();
    LiveClient client(box);
    // This client announces relatedInformation, so the closing line must arrive as a place of its
    // own and not as text at the end of the message, as it does for a client without it.
    client.send({request(1, "initialize",
                         R"({"capabilities":{"textDocument":{"publishDiagnostics":{"relatedInformation":true}}}})"),
                 kInitialized, open("a.prg", "do while a\n   if b\nenddo\nif c\n")});
    client.expect(result(1, capabilities("utf-16")));
    // The IF at the opener's line, the place that closed it as related.
    auto closedByForce = [](int opener, int closer) {
        // The widths belong to the texts used here: 7 for "   if b" with its indentation, 5 for
        // "enddo". The ranges count lines from 0 and the message from 1, hence opener + 1.
        return diagnostics("a.prg", R"([{"range":)" + range(opener, 0, opener, 7) +
                                        R"(,"severity":2,"source":"kelvra","message":"the IF is not closed; the lines before the first routine )"
                                        R"(are kept as read",)"
                                        R"("relatedInformation":[{"location":{"uri":"@a.prg","range":)" +
                                        range(closer, 0, closer, 5) + R"(},"message":"the IF opened at line )" +
                                        std::to_string(opener + 1) +
                                        R"( is not closed before it; the lines before the first routine are kept as read"}]}])");
    };
    // The IF inside the loop ends with it; the one left open at the end of the file is no fault.
    client.expect(closedByForce(1, 2));
    // The same after line ends of CR LF LF: the editor's lines, in the message too.
    client.send({change("a.prg", 2, R"([{"text":"do while a\r\n\n   if b\r\n\nenddo\r\n"}])")});
    client.expect(closedByForce(2, 4));
    client.send({kShutdown, kExit});
    client.expect(result(99, "null"));
    EXPECT_EQ(client.finish().exitCode, 0);
}

TEST(LspLive, AFailureWithoutALineIsShownAtTheTop)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "tab-size = \"wide\"\n");
    LiveClient client(box);
    client.send({kInitialize, kInitialized, open("a.prg", "if x\n")});
    client.expect(result(1, capabilities("utf-16")));
    // Without a line to point at, the range is the empty one at the start of the document. The
    // list holds this one error and nothing about the IF left open in the text.
    client.expect(diagnostics(
        "a.prg", R"([{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},)"
                 R"("severity":1,"source":"kelvra","message":"<any>"}])"));
    client.send({kShutdown, kExit});
    client.expect(result(99, "null"));
    EXPECT_EQ(client.finish().exitCode, 0);
}

TEST(LspLive, LongLinesKeptAsReadUnderTheClassicStyle)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "style = \"classic\"\n");
    LiveClient client(box);
    client.send({kInitialize, kInitialized,
                 open("a.prg", "if x\nsay " + std::string(300, 'a') + "\nendif\n")});
    client.expect(result(1, capabilities("utf-16")));
    // The line is "say " and 300 letters, 304 characters, and the range covers all of it, not just
    // the part past 255. The severity is 3, information.
    client.expect(diagnostics(
        "a.prg",
        "[" + diagnostic(1, 304, 3, "longer than 255 bytes: kept as read, not indented") + "]"));
    client.send({kShutdown, kExit});
    client.expect(result(99, "null"));
    EXPECT_EQ(client.finish().exitCode, 0);
}

// 100,000 nested IFs: the lines past column 255 are kept as read with one
// warning, the rest laid out, in memory in proportion to the document.
TEST(LspLive, NestingWithoutBoundOnOpen)
{
    Sandbox box;
    box.useBundledWordSets();
    std::string text = "function f()\n";
    for (int k = 0; k < 100000; ++k) text += "if x\n";
    for (int k = 0; k < 100000; ++k) text += "endif\n";
    LiveClient client(box);
    client.send({kInitialize, kInitialized, open("a.prg", text)});
    client.expect(result(1, capabilities("utf-16")));
    client.expect(diagnostics(
        "a.prg", "[" +
                     diagnostic(86, 4, 2,
                                "nested too deep to indent within 255 columns; kept as read, with the lines after "
                                "it as deep") +
                     "]"));
    client.send({format(2, "a.prg", 3)});
    const json reply = client.next();
    // The IFs and ENDIFs of levels 1 to 85 move, no other line.
    std::string ifs;
    std::string endifs;
    // The IFs open from level 1 to 85 and the ENDIFs close from 85 to 1, so the former are
    // appended and the latter put in front.
    for (int k = 1; k <= 85; ++k) {
        ifs += std::string(static_cast<std::size_t>(3 * k), ' ') + "if x\n";
        endifs = std::string(static_cast<std::size_t>(3 * k), ' ') + "endif\n" + endifs;
    }
    expectMatch(reply, atWork(result(2, "[" + edit(1, 0, 86, 0, ifs) + "," + edit(199916, 0, 200001, 0, endifs) + "]"),
                              box));
    client.send({kShutdown, kExit});
    client.expect(result(99, "null"));
    RunResult r = client.finish();
    EXPECT_EQ(r.exitCode, 0);
#if !defined(KELVRA_SANITIZED)
    if (!underRunner()) {
        // The document is about 1.1 MB, so the limit of 128 MiB leaves room for a fixed cost per
        // line but not for one that grows with the depth: 200,000 lines times 100,000 levels would
        // be far beyond it.
        EXPECT_LT(r.maxRssKb, 128 * 1024) << "peak resident memory in KiB";
    }
#endif
}

TEST(LspLive, ConfigurationIsReadAgainWhenTheClientSaysItChanged)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "tab-size = 2\n");
    LiveClient client(box);
    client.send(
        {kInitialize, kInitialized, open("a.prg", "if x\nsay y\nendif\n"), format(2, "a.prg")});
    client.expect(result(1, capabilities("utf-16")));
    client.expect(result(2, "[" + edit(1, 0, 2, 0, "  say y\n") + "]"));
    // The diagnostics come after the answer to the formatting request sent in the same write,
    // though the document was opened before it.
    client.expect(diagnostics("a.prg", "[]"));
    box.write("kelvra.toml", "tab-size = 4\n");
    // Until the client tells, what was read holds.
    client.send({format(3, "a.prg")});
    client.expect(result(3, "[" + edit(1, 0, 2, 0, "  say y\n") + "]"));
    // The notification stands before the request in the same write, so request 4 must already see
    // the new tab size of 4.
    client.send({notification("workspace/didChangeWatchedFiles",
                              R"({"changes":[{"uri":"@kelvra.toml","type":2}]})"),
                 format(4, "a.prg")});
    client.expect(result(4, "[" + edit(1, 0, 2, 0, "    say y\n") + "]"));
    client.send({kShutdown, kExit});
    // Takes the next message without comparing it; from here the test holds just the exit code.
    client.next();
    RunResult r = client.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A header edited on disk is read again at the next request: the names it
// defines keep their case, and those it no longer defines do not.
TEST(LspLive, AChangedHeaderIsReadAgain)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("kelvra.toml", "variables = \"lower\"\n");
    box.write("h.ch", "#define Foo 1\n");
    LiveClient client(box);
    client.send({kInitialize, kInitialized, open("a.prg", "#include \"h.ch\"\nLOCAL Foo, Bar\n"), format(2, "a.prg")});
    client.expect(result(1, capabilities("utf-16")));
    // Foo is defined by the header and keeps its case, while Bar is an ordinary variable and goes
    // to lower case as the configuration asks.
    client.expect(result(2, "[" + edit(1, 0, 2, 0, "LOCAL Foo, bar\n") + "]"));
    client.expect(diagnostics("a.prg", "[]"));
    box.write("h.ch", "#define Bar 10\n");
    client.send({format(3, "a.prg")});
    // The client did not apply the first edit, so the server still has "LOCAL Foo, Bar" and the
    // new edit is against that text. Unlike a changed kelvra.toml, the header needs no
    // notification: the request alone must bring the new names.
    client.expect(result(3, "[" + edit(1, 0, 2, 0, "LOCAL foo, Bar\n") + "]"));
    client.send({kShutdown, kExit});
    client.next();
    RunResult r = client.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace kelvra::test
