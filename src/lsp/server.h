// server.h - the editor server's dispatch: one JSON-RPC message in, the
// replies and notifications it causes out, framed and ready to write.
//
// The server keeps the open documents and nothing else of the client's.
// It knows no stream and no file: what it formats and how it reads a
// document's structure goes through Formatting (the project's settings and
// the core). Everything it would log goes to Outbox::log, one line each,
// for standard error.
//
// Each version of a document is read once for what the requests ask of
// it: its formatting (for the edits and the diagnostics), its summary and
// block layout (for folding, the outline and a new line's indentation) and
// its line starts, all kept until the text changes or the settings are
// read again.
//
// Cancellation: the messages that arrived together are handed to
// noteCancellations first, then to receive one by one; a request that a
// $/cancelRequest of the same batch names gets RequestCancelled instead
// of its result. Diagnostics are published once a batch is answered, for
// the documents it opened or changed.
//
// Every position the server sends is in the editor's lines (LF, CR LF and
// a CR alone each end one), though the core counts a CR and the LFs after
// it as one line end.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document_symbols.h"
#include "lsp/folding_ranges.h"
#include "lsp/positions.h"
#include "syntax/layout.h"

namespace kelvra::lsp {

// What formatting found worth a word about one line (0-based, in the
// editor's lines), with the protocol's severity: 1 an error, 2 a warning,
// 3 information.
struct FormatNote {
    std::size_t line = 0;
    std::string text;
    int severity = 2;
    // A block not closed, noted at its opener: the line (0-based) that
    // closed it by force, -1 for other notes, and what to say there.
    std::int64_t closedAt = -1;
    std::string closedText;
};

// A document's text read for its structure.
struct DocumentRead {
    syntax::FileSummary summary;  // views the text it was read from
    syntax::Layout layout;
    // A file that a skip-file marker keeps whole still has its blocks: the
    // layout as if the marker were not there (empty without one).
    syntax::Layout unskipped;
    const syntax::BlockTable* table = nullptr;
    // Formatting lays the document out by this layout (else by the classic
    // style, or not at all: then only format tells).
    bool structured = false;

    // The layout of the program's blocks, for folding.
    [[nodiscard]] const syntax::Layout& blocks() const { return summary.skipFile ? unskipped : layout; }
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
    // The document as formatting reads its structure: summary and block
    // layout (syntax/line_summary.h, syntax/layout.h) and the block table
    // they come from, into out. False, with the reason, when the settings
    // or the block table cannot be read.
    virtual bool read(const std::string& path, std::string_view text,
                      std::optional<std::uint16_t> clientTabSize, DocumentRead& out,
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
    explicit Server(Formatting& formatting) : formatting_(formatting) {}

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
    // The last reading of a document's structure, as Formatted.
    struct Read {
        bool valid = false;
        std::optional<std::uint16_t> tabSize;
        bool ok = false;
        DocumentRead read;
        std::string reason;
    };
    struct Document {
        std::string path;  // from a file: URI; empty for others
        std::string text;
        Formatted formatted;
        Read read;
        std::optional<LineStarts> lines;  // of text
        std::optional<LineStarts> formattedLines;  // of formatted.text
        // What read gives folding and the outline.
        std::optional<std::vector<Fold>> folds;
        std::optional<std::vector<Symbol>> symbols;
        void changed()
        {
            formatted.valid = false;
            read.valid = false;
            lines.reset();
            formattedLines.reset();
            folds.reset();
            symbols.reset();
        }
    };
    enum class State { Starting, Running, ShutDown };

    class Impl;
    friend class Impl;

    void noteChanged(const std::string& uri);
    // The document formatted with the client's tab size; anyTabSize takes
    // a formatting with any (for what depends only on the blocks).
    const Formatted& formatted(Document& doc, std::optional<std::uint16_t> tabSize,
                               bool anyTabSize);
    // Its structure, the same way.
    const Read& read(Document& doc, std::optional<std::uint16_t> tabSize, bool anyTabSize);
    static const LineStarts& lines(Document& doc);
    static const LineStarts& formattedLines(Document& doc);

    Formatting& formatting_;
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
// cancellations first; stops after exit. After each message, flush, when
// given, takes what it put in out (so one answer at a time is held, however
// many came at once); false from flush stops the batch, and is returned.
// The diagnostics are left to publishDiagnostics, so the answers can go
// out before them.
bool receiveAll(MessageReader& reader, Server& server, Outbox& out,
                const std::function<bool(Outbox&)>& flush = {});

// The file path of a file: URI ("file:///a%20b/x.prg" is "/a b/x.prg";
// on Windows "file:///C:/x.prg" is "C:/x.prg"); empty for any other URI,
// and for one whose path holds a control character, written or
// percent-encoded ("%00"), which no file's name can hold: refused, when
// given, tells that case apart.
std::string pathOfUri(std::string_view uri, bool* refused = nullptr);

}  // namespace kelvra::lsp
