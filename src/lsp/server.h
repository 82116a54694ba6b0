// server.h - the editor server's dispatch: one JSON-RPC message in, the
// replies and notifications it causes out, framed and ready to write.
//
// The server keeps the open documents and nothing else of the client's.
// It knows no stream and no file: what it formats goes through Formatting
// (the project's settings and the core's formatter), what it folds through
// DocumentStructure. Everything it would log goes to Outbox::log, one line
// each, for standard error.
//
// Cancellation: the messages that arrived together are handed to
// noteCancellations first, then to receive one by one; a request that a
// $/cancelRequest of the same batch names gets RequestCancelled instead
// of its result. Diagnostics are published once a batch is answered, for
// the documents it opened or changed.
//
// Folding ranges come from DocumentStructure (what the lines show) and
// from the indentation of the formatted text, which is the layout's
// block structure: every line that the lines below it are indented under
// folds them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document_symbols.h"
#include "lsp/line_structure.h"
#include "lsp/positions.h"
#include "syntax/layout.h"

namespace kelvra::lsp {

// What formatting found worth a word about one line (0-based), with the
// protocol's severity: 1 an error, 2 a warning, 3 information.
struct FormatNote {
    std::size_t line = 0;
    std::string text;
    int severity = 2;
    // A block not closed, noted at its opener: the line (0-based) that
    // closed it by force, -1 for other notes, and what to say there.
    std::int64_t closedAt = -1;
    std::string closedText;
};

class Formatting {
public:
    virtual ~Formatting() = default;
    // The formatted text of the document at path (empty when it has no
    // path), with the client's tab size where the settings set none. False,
    // with the reason, when it cannot be formatted. notes, when given,
    // receives the layout's warnings (an unclosed block, a closer without
    // an opener), the lines kept as read that formatting would have
    // changed, or the line at fault of a failure.
    virtual bool format(const std::string& path, std::string_view text,
                        std::optional<std::uint16_t> clientTabSize, std::string& out,
                        std::string& reason, std::vector<FormatNote>* notes = nullptr) = 0;
    // The block layout that format gives the document's lines, alone:
    // summary and layout (replaced) of text, without letter case, safety
    // check or formatted text. False when the document is not laid out by
    // its blocks (the classic style) or cannot be formatted: then only
    // format tells.
    virtual bool layOut(const std::string& /*path*/, std::string_view /*text*/,
                        std::optional<std::uint16_t> /*clientTabSize*/,
                        syntax::FileSummary& /*summary*/, syntax::Layout& /*layout*/)
    {
        return false;
    }
    // The outline of the document (see document_symbols.h); false with the
    // reason when the settings or the block table cannot be read.
    virtual bool symbols(const std::string& path, std::string_view text, std::vector<Symbol>& out,
                         std::string& reason) = 0;
    // Forgets the settings read so far: the next request reads them again.
    virtual void reload() = 0;
    // A count that moves when a header read for a formatting has changed
    // on disk since (and is then read again).
    virtual std::uint64_t headerChanges() { return 0; }
};

struct Outbox {
    std::string messages;  // framed messages for standard output
    std::string log;       // lines for standard error
};

class Server {
public:
    Server(Formatting& formatting, DocumentStructure& structure)
        : formatting_(formatting), structure_(structure)
    {
    }

    // Records the requests that a $/cancelRequest among bodies names.
    void noteCancellations(const std::vector<std::string>& bodies);
    // Handles one message's body.
    void receive(std::string_view body, Outbox& out);
    // Publishes the diagnostics of the documents opened or changed since
    // the last call: the notes of formatting them.
    void publishDiagnostics(Outbox& out);
    // Answers a message whose framing was wrong.
    void badFraming(std::string_view problem, Outbox& out);

    // Whether exit arrived, and the exit code it asks for.
    [[nodiscard]] bool exited() const { return exited_; }
    [[nodiscard]] int exitCode() const { return shutDown_ ? 0 : 1; }

    [[nodiscard]] std::size_t openDocuments() const { return documents_.size(); }

private:
    // The last formatting of a document's text, until the text changes or
    // the settings are read again.
    struct Formatted {
        bool valid = false;
        std::optional<std::uint16_t> tabSize;  // the client's, as asked with
        std::uint64_t headers = 0;             // Formatting::headerChanges() then
        bool ok = false;
        std::string text;
        std::string reason;
        std::vector<FormatNote> notes;
    };
    struct Document {
        std::string path;  // from a file: URI; empty for others
        std::string text;
        Formatted formatted;
    };
    enum class State { Starting, Running, ShutDown };

    class Impl;
    friend class Impl;

    void noteChanged(const std::string& uri);
    // The document formatted with the client's tab size; anyTabSize takes
    // a formatting with any (for what depends only on the blocks).
    const Formatted& formatted(Document& doc, std::optional<std::uint16_t> tabSize,
                               bool anyTabSize);

    Formatting& formatting_;
    DocumentStructure& structure_;
    State state_ = State::Starting;
    bool shutDown_ = false;
    bool exited_ = false;
    bool watchRegistration_ = false;  // the client lets the server watch files
    bool relatedInformation_ = false;  // the client shows a diagnostic's related places
    bool trace_ = false;
    Encoding encoding_ = Encoding::Utf16;
    std::map<std::string, Document> documents_;
    std::vector<std::string> cancelled_;  // ids, as JSON text
    std::vector<std::string> changed_;    // URIs whose diagnostics are due
    long nextRequestId_ = 1;
};

class MessageReader;

// Hands every whole message that reader holds to server as one batch,
// cancellations first; stops after exit. The diagnostics are left to
// publishDiagnostics, so the answers can go out before them.
void receiveAll(MessageReader& reader, Server& server, Outbox& out);

// The file path of a file: URI ("file:///a%20b/x.prg" is "/a b/x.prg";
// on Windows "file:///C:/x.prg" is "C:/x.prg"); empty for any other URI.
std::string pathOfUri(std::string_view uri);

}  // namespace kelvra::lsp
