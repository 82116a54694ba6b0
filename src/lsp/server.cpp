// server.cpp - the dispatch by hand over nlohmann-json's values: one table
// of request handlers and one of notification handlers.
#include "lsp/server.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "lsp/line_edits.h"
#include "lsp/message_reader.h"
#include "syntax/line_summary.h"

namespace kelvra::lsp {

using json = nlohmann::json;

namespace {

// Error codes of JSON-RPC and of the protocol.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

// window/showMessage types.
constexpr int kMessageError = 1;

// Thrown by the handlers for parameters they cannot use.
struct BadParams {
    std::string what;
};

std::string text(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void frame(const json& message, Outbox& out)
{
    std::string body = text(message);
    out.messages += "Content-Length: ";
    out.messages += std::to_string(body.size());
    out.messages += "\r\n\r\n";
    out.messages += body;
}

void reply(const json& id, json result, Outbox& out)
{
    frame({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}, out);
}

void replyError(const json& id, int code, const std::string& message, Outbox& out)
{
    frame({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}, out);
}

void notify(const char* method, json params, Outbox& out)
{
    frame({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}, out);
}

const json& member(const json& object, const char* key)
{
    static const json none;
    if (!object.is_object()) return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

const json& objectField(const json& object, const char* key)
{
    const json& value = member(object, key);
    if (!value.is_object()) throw BadParams{std::string("'") + key + "' must be an object"};
    return value;
}

std::string stringField(const json& object, const char* key)
{
    const json& value = member(object, key);
    if (!value.is_string()) throw BadParams{std::string("'") + key + "' must be a string"};
    return value.get<std::string>();
}

std::size_t unsignedField(const json& object, const char* key)
{
    const json& value = member(object, key);
    if (!value.is_number_unsigned())
        throw BadParams{std::string("'") + key + "' must be a number of 0 or more"};
    return value.get<std::size_t>();
}

Position positionField(const json& object, const char* key)
{
    const json& p = objectField(object, key);
    return {unsignedField(p, "line"), unsignedField(p, "character")};
}

json positionJson(Position p)
{
    return {{"line", p.line}, {"character", p.character}};
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string pathOfUri(std::string_view uri, bool* refused)
{
    if (refused != nullptr) *refused = false;
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return {};
    }
    uri.remove_prefix(scheme.size());
    std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return {};
    uri.remove_prefix(slash);  // the host, "localhost" or none
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
            hexValue(uri[i + 2]) >= 0) {
            path += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    // No file's name holds a control character: the system would read the
    // name up to a byte 0 and open another file.
    for (char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            if (refused != nullptr) *refused = true;
            return {};
        }
    }
#ifdef _WIN32
    if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
#endif
    return path;
}

class Server::Impl {
public:
    using Request = json (*)(Server&, const json& params, Outbox& out);
    using Notification = void (*)(Server&, const json& params, Outbox& out);

    static Request findRequest(std::string_view method);
    static Notification findNotification(std::string_view method);

    static json initialize(Server& s, const json& params, Outbox& out);
    static json shutdown(Server& s, const json& params, Outbox& out);
    static json formatting(Server& s, const json& params, Outbox& out);
    static json rangeFormatting(Server& s, const json& params, Outbox& out);
    static json foldingRange(Server& s, const json& params, Outbox& out);
    static json documentSymbol(Server& s, const json& params, Outbox& out);
    static json onTypeFormatting(Server& s, const json& params, Outbox& out);

    static void initialized(Server& s, const json& params, Outbox& out);
    static void exit(Server& s, const json& params, Outbox& out);
    static void setTrace(Server& s, const json& params, Outbox& out);
    static void didOpen(Server& s, const json& params, Outbox& out);
    static void didChange(Server& s, const json& params, Outbox& out);
    static void didClose(Server& s, const json& params, Outbox& out);
    static void didSave(Server& s, const json& params, Outbox& out);
    static void didChangeWatchedFiles(Server& s, const json& params, Outbox& out);
    static void ignore(Server&, const json&, Outbox&) {}

    static Document& document(Server& s, const json& params);
    static std::optional<std::uint16_t> clientTabSize(const json& params);
    static json edits(Server& s, const json& params, const Position* from, const Position* to,
                      Outbox& out);
    static bool onTypeFromLayout(Server& s, Document& doc, std::size_t line,
                                 std::optional<std::uint16_t> tabSize, const LineStarts& before,
                                 json& result);
};

Server::Impl::Request Server::Impl::findRequest(std::string_view method)
{
    static const std::pair<std::string_view, Request> table[] = {
        {"initialize", initialize},
        {"shutdown", shutdown},
        {"textDocument/formatting", formatting},
        {"textDocument/rangeFormatting", rangeFormatting},
        {"textDocument/foldingRange", foldingRange},
        {"textDocument/documentSymbol", documentSymbol},
        {"textDocument/onTypeFormatting", onTypeFormatting},
    };
    for (const auto& [name, handler] : table) {
        if (name == method) return handler;
    }
    return nullptr;
}

Server::Impl::Notification Server::Impl::findNotification(std::string_view method)
{
    static const std::pair<std::string_view, Notification> table[] = {
        {"initialized", initialized},
        {"exit", exit},
        {"$/setTrace", setTrace},
        {"$/cancelRequest", ignore},  // seen by noteCancellations
        {"textDocument/didOpen", didOpen},
        {"textDocument/didChange", didChange},
        {"textDocument/didClose", didClose},
        {"textDocument/didSave", didSave},
        {"workspace/didChangeWatchedFiles", didChangeWatchedFiles},
    };
    for (const auto& [name, handler] : table) {
        if (name == method) return handler;
    }
    return nullptr;
}

json Server::Impl::initialize(Server& s, const json& params, Outbox&)
{
    if (s.state_ != State::Starting) throw BadParams{"initialize was already received"};
    const json& capabilities = member(params, "capabilities");
    const json& offered = member(member(capabilities, "general"), "positionEncodings");
    s.encoding_ = Encoding::Utf16;
    if (offered.is_array() &&
        std::find(offered.begin(), offered.end(), json("utf-8")) != offered.end()) {
        s.encoding_ = Encoding::Utf8;
    }
    s.watchRegistration_ =
        member(member(member(capabilities, "workspace"), "didChangeWatchedFiles"),
               "dynamicRegistration") == json(true);
    s.relatedInformation_ =
        member(member(member(capabilities, "textDocument"), "publishDiagnostics"),
               "relatedInformation") == json(true);
    s.trace_ = member(params, "trace").is_string() && member(params, "trace") != json("off");
    s.state_ = State::Running;
    json sync = {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}};
    json result = {
        {"capabilities",
         {{"positionEncoding", s.encoding_ == Encoding::Utf8 ? "utf-8" : "utf-16"},
          {"textDocumentSync", sync},
          {"documentFormattingProvider", true},
          {"documentRangeFormattingProvider", true},
          {"foldingRangeProvider", true},
          {"documentSymbolProvider", true},
          {"documentOnTypeFormattingProvider", {{"firstTriggerCharacter", "\n"}}}}},
        {"serverInfo", {{"name", "kelvra"}, {"version", KELVRA_VERSION}}},
    };
    return result;
}

json Server::Impl::shutdown(Server& s, const json&, Outbox&)
{
    s.state_ = State::ShutDown;
    s.shutDown_ = true;
    return nullptr;
}

Server::Document& Server::Impl::document(Server& s, const json& params)
{
    std::string uri = stringField(objectField(params, "textDocument"), "uri");
    auto it = s.documents_.find(uri);
    if (it == s.documents_.end()) throw BadParams{"no open document " + uri};
    return it->second;
}

json Server::Impl::edits(Server& s, const json& params, const Position* from, const Position* to,
                         Outbox& out)
{
    Document& doc = document(s, params);
    std::optional<std::uint16_t> tabSize = clientTabSize(params);
    json result = json::array();
    const Formatted& formatted = s.formatted(doc, tabSize, false);
    if (!formatted.ok) {
        std::string name =
            doc.path.empty() ? stringField(objectField(params, "textDocument"), "uri") : doc.path;
        std::string message = "kelvra: " + name + ": " + formatted.reason + "; left unchanged";
        notify("window/showMessage", {{"type", kMessageError}, {"message", message}}, out);
        out.log += message + "\n";
        return result;
    }
    // A range takes the lines it touches, whole.
    std::size_t first = 0;
    std::size_t last = static_cast<std::size_t>(-1);
    if (from != nullptr && to != nullptr) {
        first = from->line;
        last = to->line > from->line && to->character == 0 ? to->line - 1 : to->line;
    }
    const LineStarts& starts = lines(doc);
    std::vector<ByteEdit> changes = lineEdits(doc.text, starts, formatted.text, formattedLines(doc), first, last);
    for (const ByteEdit& e : changes) {
        json range = {{"start", positionJson(starts.positionOf(doc.text, e.from, s.encoding_))},
                      {"end", positionJson(starts.positionOf(doc.text, e.to, s.encoding_))}};
        result.push_back({{"range", std::move(range)}, {"newText", e.text}});
    }
    return result;
}

std::optional<std::uint16_t> Server::Impl::clientTabSize(const json& params)
{
    const json& size = member(member(params, "options"), "tabSize");
    if (size.is_number_unsigned() && size.get<std::uint64_t>() <= 99)
        return size.get<std::uint16_t>();
    return std::nullopt;
}

namespace {

// A line of text without its line end, and the length of its leading blanks and tabs.
struct LineText {
    std::string_view text;
    std::size_t indent = 0;
};

LineText lineAt(std::string_view text, const LineStarts& starts, std::size_t line)
{
    std::size_t from = starts.start(line);
    std::size_t to = from;
    while (to < text.size() && text[to] != '\r' && text[to] != '\n') ++to;
    LineText l{text.substr(from, to - from)};
    while (l.indent < l.text.size() && (l.text[l.indent] == ' ' || l.text[l.indent] == '\t'))
        ++l.indent;
    return l;
}

// The edit that gives line its new indentation, if it changes.
void reindent(std::size_t line, const LineText& old, std::string_view indentation, json& edits)
{
    if (old.text.substr(0, old.indent) == indentation) return;
    edits.push_back(
        {{"range", {{"start", positionJson({line, 0})}, {"end", positionJson({line, old.indent})}}},
         {"newText", indentation}});
}

// The layout's line that starts where the editor's line does (the layout
// reads a CR and the LFs after it as one line end); npos when none does
// (past the end of the data), and for the first line, whose blanks may
// stay around a byte-order mark.
std::size_t laidOutLine(const syntax::FileSummary& summary, const LineStarts& starts,
                        std::size_t line)
{
    if (line == 0) return std::string::npos;
    const std::size_t begin = starts.start(line);
    auto found = std::lower_bound(
        summary.lines.begin(), summary.lines.end(), begin,
        [](const syntax::LineSummary& l, std::size_t at) { return l.begin < at; });
    if (found == summary.lines.end() || found->begin != begin) return std::string::npos;
    return static_cast<std::size_t>(found - summary.lines.begin());
}

// A whole-line comment takes the level of the next line of code: the lines
// after it tell.
bool waitsForCode(const syntax::FileSummary& summary, std::size_t index)
{
    return summary.lines[index].kind == syntax::LineKind::Comment && !summary.lines[index].keep;
}

// The indentation that formatting gives the layout's line index (old as
// read): its column in blanks, or its own when it is kept as read.
std::string laidOutIndent(const syntax::Layout& layout, std::size_t index, const LineText& old)
{
    const std::int32_t column = layout.columns[index];
    if (column == syntax::kKeepLine) return std::string(old.text.substr(0, old.indent));
    return std::string(static_cast<std::size_t>(column), ' ');
}

}  // namespace

// On-type from the layout alone, without formatting the document. A line's
// column depends on the lines after it too (a whole-line comment waits for
// the code after it; a routine whose blocks do not balance is kept as
// read), so the whole document is laid out, with a plain statement in
// place of the new line when it is empty, and again as it is where a
// comment waits for code. False when the layout cannot tell.
bool Server::Impl::onTypeFromLayout(Server& s, Document& doc, std::size_t line,
                                    std::optional<std::uint16_t> tabSize,
                                    const LineStarts& before, json& result)
{
    // What formatting refuses.
    if (doc.text.size() > syntax::kMaxInput) return false;
    const LineText endedLine = lineAt(doc.text, before, line - 1);
    const LineText newLine = lineAt(doc.text, before, line);
    const bool endedBlank = endedLine.indent == endedLine.text.size();  // keeps its blanks
    const bool newEmpty = newLine.indent == newLine.text.size();
    const std::size_t start = before.start(line);
    const std::size_t next = doc.text.size();
    std::string probe;
    std::string_view text = std::string_view(doc.text).substr(0, next);
    if (newEmpty) {
        probe.reserve(next + 1);
        probe.append(doc.text, 0, start);
        probe += 'x';
        probe.append(doc.text, start + newLine.text.size(), next - start - newLine.text.size());
        text = probe;
    }
    DocumentRead probed;
    std::string reason;
    if (!s.formatting_.read(doc.path, text, tabSize, probed, reason) || !probed.structured) return false;
    const syntax::FileSummary* summary = &probed.summary;
    const syntax::Layout* layout = &probed.layout;
    const LineText placed{"x", 0};
    std::size_t index = laidOutLine(*summary, before, line);
    if (index == std::string::npos) return false;
    const bool newWaits = !newEmpty && waitsForCode(*summary, index);
    std::string newIndent = laidOutIndent(*layout, index, newEmpty ? placed : newLine);
    std::string endedIndent;
    bool endedWaits = false;
    if (!endedBlank) {
        index = laidOutLine(*summary, before, line - 1);
        if (index == std::string::npos) return false;
        endedWaits = waitsForCode(*summary, index);
        endedIndent = laidOutIndent(*layout, index, endedLine);
    }
    if (newWaits || endedWaits) {
        const Read& whole = s.read(doc, tabSize, false);
        if (!whole.ok || !whole.read.structured) return false;
        summary = &whole.read.summary;
        layout = &whole.read.layout;
        if (newWaits) {
            index = laidOutLine(*summary, before, line);
            if (index == std::string::npos) return false;
            newIndent = laidOutIndent(*layout, index, newLine);
        }
        if (endedWaits) {
            index = laidOutLine(*summary, before, line - 1);
            if (index == std::string::npos) return false;
            endedIndent = laidOutIndent(*layout, index, endedLine);
        }
    }
    if (!endedBlank) reindent(line - 1, endedLine, endedIndent, result);
    reindent(line, newLine, newIndent, result);
    return true;
}

// A new line: the line it ended takes its formatted indentation (a closer
// snaps to its opener), and the new line the indentation that formatting
// gives it, or, when it is still empty, what a statement there would get.
// Under the structured layout the layout alone tells (onTypeFromLayout);
// otherwise the document is formatted.
json Server::Impl::onTypeFormatting(Server& s, const json& params, Outbox&)
{
    Document& doc = document(s, params);
    Position at = positionField(params, "position");
    json result = json::array();
    if (stringField(params, "ch") != "\n" || at.line == 0) return result;
    std::optional<std::uint16_t> tabSize = clientTabSize(params);
    const LineStarts& before = lines(doc);
    if (at.line >= before.count()) return result;
    if (onTypeFromLayout(s, doc, at.line, tabSize, before, result)) return result;
    const Formatted& formatted = s.formatted(doc, tabSize, false);
    if (!formatted.ok) return result;
    const LineStarts& after = formattedLines(doc);
    if (before.count() != after.count()) return result;
    const std::size_t ended = at.line - 1;
    LineText endedLine = lineAt(doc.text, before, ended);
    LineText formattedEnded = lineAt(formatted.text, after, ended);
    if (endedLine.indent < endedLine.text.size()) {
        reindent(ended, endedLine, formattedEnded.text.substr(0, formattedEnded.indent), result);
    }
    LineText newLine = lineAt(doc.text, before, at.line);
    if (newLine.indent < newLine.text.size()) {
        LineText formattedNew = lineAt(formatted.text, after, at.line);
        reindent(at.line, newLine, formattedNew.text.substr(0, formattedNew.indent), result);
        return result;
    }
    // An empty line: as a plain statement there would stand.
    std::string probe(doc.text);
    std::size_t start = before.start(at.line);
    probe.replace(start, newLine.text.size(), "x");
    std::string out;
    std::string reason;
    if (!s.formatting_.format(doc.path, probe, tabSize, out, reason)) return result;
    LineStarts probed(out);
    if (probed.count() != before.count()) return result;
    LineText placed = lineAt(out, probed, at.line);
    reindent(at.line, newLine, placed.text.substr(0, placed.indent), result);
    return result;
}

json Server::Impl::formatting(Server& s, const json& params, Outbox& out)
{
    return edits(s, params, nullptr, nullptr, out);
}

json Server::Impl::rangeFormatting(Server& s, const json& params, Outbox& out)
{
    const json& range = objectField(params, "range");
    Position from = positionField(range, "start");
    Position to = positionField(range, "end");
    return edits(s, params, &from, &to, out);
}

json Server::Impl::foldingRange(Server& s, const json& params, Outbox& out)
{
    Document& doc = document(s, params);
    json result = json::array();
    const Read& read = s.read(doc, std::nullopt, true);
    if (!read.ok) {
        out.log += "kelvra: " + (doc.path.empty() ? std::string("<document>") : doc.path) + ": " + read.reason + "\n";
        return result;
    }
    if (!doc.folds) foldingRanges(read.read.summary, read.read.blocks(), lines(doc), doc.folds.emplace());
    const std::vector<Fold>& folds = *doc.folds;
    for (const Fold& f : folds) {
        json range = {{"startLine", f.startLine}, {"endLine", f.endLine}};
        if (f.kind == FoldKind::Comment)
            range["kind"] = "comment";
        else
            range["kind"] = "region";
        result.push_back(std::move(range));
    }
    return result;
}

namespace {

json symbolJson(const Symbol& symbol, std::string_view text, const LineStarts& starts,
                Encoding encoding)
{
    auto range = [&](std::size_t from, std::size_t to) {
        return json{{"start", positionJson(starts.positionOf(text, from, encoding))},
                    {"end", positionJson(starts.positionOf(text, to, encoding))}};
    };
    json children = json::array();
    for (const Symbol& child : symbol.children)
        children.push_back(symbolJson(child, text, starts, encoding));
    return {{"name", symbol.name},
            {"kind", static_cast<int>(symbol.kind)},
            {"range", range(symbol.from, symbol.to)},
            {"selectionRange", range(symbol.nameFrom, symbol.nameTo)},
            {"children", std::move(children)}};
}

}  // namespace

json Server::Impl::documentSymbol(Server& s, const json& params, Outbox& out)
{
    Document& doc = document(s, params);
    json result = json::array();
    const Read& read = s.read(doc, std::nullopt, true);
    if (!read.ok) {
        out.log += "kelvra: " + (doc.path.empty() ? std::string("<document>") : doc.path) + ": " + read.reason + "\n";
        return result;
    }
    if (!doc.symbols) documentSymbols(read.read.summary, *read.read.table, doc.symbols.emplace());
    const std::vector<Symbol>& symbols = *doc.symbols;
    const LineStarts& starts = lines(doc);
    for (const Symbol& symbol : symbols)
        result.push_back(symbolJson(symbol, doc.text, starts, s.encoding_));
    return result;
}

void Server::Impl::initialized(Server& s, const json&, Outbox& out)
{
    if (!s.watchRegistration_) return;
    json watcher = {{"globPattern", "**/kelvra.toml"}};
    json registration = {{"id", "kelvra.toml"},
                         {"method", "workspace/didChangeWatchedFiles"},
                         {"registerOptions", {{"watchers", json::array({watcher})}}}};
    frame({{"jsonrpc", "2.0"},
           {"id", "kelvra-" + std::to_string(s.nextRequestId_++)},
           {"method", "client/registerCapability"},
           {"params", {{"registrations", json::array({registration})}}}},
          out);
}

void Server::Impl::exit(Server& s, const json&, Outbox&)
{
    s.exited_ = true;
}

void Server::Impl::setTrace(Server& s, const json& params, Outbox&)
{
    s.trace_ = stringField(params, "value") != "off";
}

void Server::Impl::didOpen(Server& s, const json& params, Outbox& out)
{
    const json& item = objectField(params, "textDocument");
    std::string uri = stringField(item, "uri");
    Document& doc = s.documents_[uri];
    bool refused = false;
    doc.path = pathOfUri(uri, &refused);
    if (refused) {
        out.log += "kelvra: lsp: " + text(json(uri)) +
                   " names no file (a control character in its path): formatted as a document without a file\n";
    }
    doc.text = stringField(item, "text");
    doc.changed();
    s.noteChanged(uri);
}

void Server::Impl::didChange(Server& s, const json& params, Outbox&)
{
    Document& doc = document(s, params);
    s.noteChanged(stringField(objectField(params, "textDocument"), "uri"));
    doc.changed();
    const json& changes = member(params, "contentChanges");
    if (!changes.is_array()) throw BadParams{"'contentChanges' must be an array"};
    for (const json& change : changes) {
        std::string replacement = stringField(change, "text");
        if (member(change, "range").is_null()) {
            doc.text = std::move(replacement);
            continue;
        }
        const json& range = objectField(change, "range");
        if (!applyEdit(doc.text, positionField(range, "start"), positionField(range, "end"),
                       replacement, s.encoding_)) {
            throw BadParams{"a change whose range ends before it starts"};
        }
    }
}

void Server::Impl::didClose(Server& s, const json& params, Outbox& out)
{
    std::string uri = stringField(objectField(params, "textDocument"), "uri");
    if (s.documents_.erase(uri) == 0) return;
    s.changed_.erase(std::remove(s.changed_.begin(), s.changed_.end(), uri), s.changed_.end());
    notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}}, out);
}

void Server::Impl::didSave(Server& s, const json& params, Outbox&)
{
    std::string path = pathOfUri(stringField(objectField(params, "textDocument"), "uri"));
    constexpr std::string_view config = "kelvra.toml";
    if (path.size() >= config.size() &&
        path.compare(path.size() - config.size(), config.size(), config) == 0) {
        s.formatting_.reload();
        for (auto& [uri, doc] : s.documents_) doc.changed();
    }
}

void Server::Impl::didChangeWatchedFiles(Server& s, const json&, Outbox&)
{
    s.formatting_.reload();
    for (auto& [uri, doc] : s.documents_) doc.changed();
}

void Server::noteCancellations(const std::vector<std::string>& bodies)
{
    // A request of an earlier batch has had its answer.
    cancelled_.clear();
    for (const std::string& body : bodies) {
        if (body.find("$/cancelRequest") == std::string::npos) continue;
        json message = json::parse(body, nullptr, false);
        if (member(message, "method") != json("$/cancelRequest")) continue;
        const json& id = member(member(message, "params"), "id");
        if (id.is_string() || id.is_number_integer()) cancelled_.push_back(text(id));
    }
}

const Server::Formatted& Server::formatted(Document& doc, std::optional<std::uint16_t> tabSize,
                                           bool anyTabSize)
{
    Formatted& f = doc.formatted;
    const std::uint64_t headers = formatting_.headerChanges();
    if (f.valid && f.headers == headers && (anyTabSize || f.tabSize == tabSize)) return f;
    f.headers = headers;
    f.notes.clear();
    f.reason.clear();
    f.ok = formatting_.format(doc.path, doc.text, tabSize, f.text, f.reason, &f.notes);
    f.tabSize = tabSize;
    f.valid = true;
    doc.formattedLines.reset();
    return f;
}

const Server::Read& Server::read(Document& doc, std::optional<std::uint16_t> tabSize, bool anyTabSize)
{
    Read& r = doc.read;
    if (r.valid && (anyTabSize || r.tabSize == tabSize)) return r;
    r.reason.clear();
    r.ok = formatting_.read(doc.path, doc.text, tabSize, r.read, r.reason);
    r.tabSize = tabSize;
    r.valid = true;
    return r;
}

const LineStarts& Server::lines(Document& doc)
{
    if (!doc.lines) doc.lines.emplace(doc.text);
    return *doc.lines;
}

const LineStarts& Server::formattedLines(Document& doc)
{
    if (!doc.formattedLines) doc.formattedLines.emplace(doc.formatted.text);
    return *doc.formattedLines;
}

void Server::noteChanged(const std::string& uri)
{
    if (std::find(changed_.begin(), changed_.end(), uri) == changed_.end()) changed_.push_back(uri);
}

void Server::publishDiagnostics(Outbox& out)
{
    if (state_ != State::Running) changed_.clear();
    for (const std::string& uri : changed_) {
        auto it = documents_.find(uri);
        if (it == documents_.end()) continue;
        Document& doc = it->second;
        const Formatted& formatted = this->formatted(doc, std::nullopt, true);
        const std::vector<FormatNote>& notes = formatted.notes;
        // A failure that names no line is shown at the top.
        bool failureShown = formatted.ok;
        const LineStarts& starts = lines(doc);
        json diagnostics = json::array();
        // The whole line, without its line end.
        auto lineRange = [&](std::size_t line) {
            line = std::min(line, starts.count() - 1);
            std::size_t end = starts.start(line);
            while (end < doc.text.size() && doc.text[end] != '\r' && doc.text[end] != '\n') ++end;
            return json{{"start", positionJson({line, 0})},
                        {"end", positionJson(starts.positionOf(doc.text, end, encoding_))}};
        };
        for (const FormatNote& note : notes) {
            json diagnostic = {{"range", lineRange(note.line)},
                               {"severity", note.severity},
                               {"source", "kelvra"},
                               {"message", note.text}};
            // A block closed by force: where, as a place the client shows,
            // or in the message.
            if (note.closedAt >= 0 && relatedInformation_) {
                json place = {{"uri", uri}, {"range", lineRange(static_cast<std::size_t>(note.closedAt))}};
                diagnostic["relatedInformation"] =
                    json::array({{{"location", std::move(place)}, {"message", note.closedText}}});
            } else if (note.closedAt >= 0) {
                diagnostic["message"] = note.text + "; line " + std::to_string(note.closedAt + 1) +
                                        " closes it by force";
            }
            diagnostics.push_back(std::move(diagnostic));
            if (note.severity == 1) failureShown = true;
        }
        if (!failureShown) {
            diagnostics.push_back(
                {{"range", {{"start", positionJson({0, 0})}, {"end", positionJson({0, 0})}}},
                 {"severity", 1},
                 {"source", "kelvra"},
                 {"message", formatted.reason}});
        }
        notify("textDocument/publishDiagnostics",
               {{"uri", uri}, {"diagnostics", std::move(diagnostics)}}, out);
    }
    changed_.clear();
}

void Server::badFraming(std::string_view problem, Outbox& out)
{
    out.log += "kelvra: lsp: " + std::string(problem) + "; message skipped\n";
    replyError(nullptr, kParseError, std::string(problem), out);
}

void Server::receive(std::string_view body, Outbox& out)
{
    if (exited_) return;
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        out.log += "kelvra: lsp: a message that is not JSON; skipped\n";
        replyError(nullptr, kParseError, "the message is not JSON", out);
        return;
    }
    const json& id = member(message, "id");
    const json& method = member(message, "method");
    bool validId = id.is_string() || id.is_number_integer();
    if (!message.is_object() || member(message, "jsonrpc") != json("2.0") ||
        (!method.is_null() && !method.is_string()) || (!id.is_null() && !validId)) {
        replyError(validId ? id : json(nullptr), kInvalidRequest, "not a JSON-RPC 2.0 message",
                   out);
        return;
    }
    if (method.is_null()) return;  // a reply to one of the server's requests
    const std::string name = method.get<std::string>();
    const json& params = member(message, "params");
    if (id.is_null()) {
        Impl::Notification handler = Impl::findNotification(name);
        if (handler == nullptr) return;
        if (state_ == State::Starting && handler != Impl::exit) return;
        try {
            handler(*this, params, out);
        } catch (const BadParams& e) {
            out.log += "kelvra: lsp: " + name + ": " + e.what + "\n";
        } catch (const std::exception& e) {
            out.log += "kelvra: lsp: " + name + ": " + e.what() + "\n";
        }
        return;
    }
    std::string idText = text(id);
    auto cancelled = std::find(cancelled_.begin(), cancelled_.end(), idText);
    if (cancelled != cancelled_.end()) {
        cancelled_.erase(cancelled);
        replyError(id, kRequestCancelled, "cancelled", out);
        return;
    }
    Impl::Request handler = Impl::findRequest(name);
    if (state_ == State::Starting && name != "initialize") {
        replyError(id, kServerNotInitialized, "initialize comes first", out);
        return;
    }
    if (state_ == State::ShutDown) {
        replyError(id, kInvalidRequest, "the server is shut down", out);
        return;
    }
    if (handler == nullptr) {
        replyError(id, kMethodNotFound, "no method " + name, out);
        return;
    }
    auto start = std::chrono::steady_clock::now();
    try {
        reply(id, handler(*this, params, out), out);
    } catch (const BadParams& e) {
        replyError(id, kInvalidParams, e.what, out);
    } catch (const std::exception& e) {
        replyError(id, kInternalError, e.what(), out);
    }
    if (trace_) {
        auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        notify("$/logTrace", {{"message", name + " answered in " + std::to_string(ms) + " ms"}},
               out);
    }
}

bool receiveAll(MessageReader& reader, Server& server, Outbox& out, const std::function<bool(Outbox&)>& flush)
{
    struct Item {
        bool badHeader = false;
        std::string text;  // the body, or what was wrong with the header
    };
    std::vector<Item> items;
    std::vector<std::string> bodies;
    for (;;) {
        Item item;
        std::string problem;
        MessageReader::Next next = reader.next(item.text, problem);
        if (next == MessageReader::Next::Incomplete) break;
        if (next == MessageReader::Next::BadHeader) {
            item.badHeader = true;
            item.text = problem;
        } else {
            bodies.push_back(item.text);
        }
        items.push_back(std::move(item));
    }
    server.noteCancellations(bodies);
    for (const Item& item : items) {
        if (item.badHeader)
            server.badFraming(item.text, out);
        else
            server.receive(item.text, out);
        if (flush && !flush(out)) return false;
        if (server.exited()) return true;
    }
    return true;
}

}  // namespace kelvra::lsp
