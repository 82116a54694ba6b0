// html_mode.cpp - the front end of the HTML listing.
//
// The options are read with CLI11; the letter cases, tab size, comment rules
// and configuration are the format mode's own options and kelvra.toml. The
// page is made in one pass over the listing, which both counts (the files
// and their lines, the widest line, for the head) and streams the body of
// the page into an unnamed scratch file. Only when the listing is done are
// the head and then the body written to standard output. A stopped listing
// therefore gives its cause on standard error, its exit code, and no half
// page. The scratch file holds the page on disk while it is made. In the
// classic style memory stays the same whatever the size of the program; the
// structured layout, which needs the whole file, formats each file listed in
// memory first, as the format mode does, and lists its lines from there.
//
// One listing and a scratch file rather than two listings: the listing is
// the dearest part of the page, and a second one cost far more than
// writing the body out once more and reading it back.
//
// Bytes 128 to 255 are read in the code page of --encoding, else of the
// configuration's "encoding"; without either, each file is looked at once
// before its lines come (Utf8Detector) and read as UTF-8 when it is valid
// UTF-8, else in cp437. The head names the code page of each file.
#include "cli/html_mode.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/config.h"
#include "cli/file_io.h"
#include "cli/file_walk.h"
#include "cli/header_finder.h"
#include "cli/mode_options.h"
#include "format/case_converter.h"
#include "format/file_formatter.h"
#include "format/indenter.h"
#include "format/line_formatter.h"
#include "lister/file_lister.h"
#include "lister/html_writer.h"
#include "lister/listing_writer.h"
#include "syntax/block_table.h"
#include "syntax/line_recaser.h"
#include "syntax/line_summary.h"
#include "text/code_page.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/session.h"
#include "text/string_ops.h"
#include "text/sys.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"
#include "wordsets/word_set_loader.h"

namespace kelvra {

namespace {

constexpr std::string_view kDefaultCodePage = "cp437";

struct HtmlModeOptions {
    cli::ModeOptions common;
    bool html = false;
    bool include = false;
    bool stripComments = false;
    std::uint16_t pageLength = 0;
    std::string file;
    std::string title;
    std::string encoding;  // empty: not given
};

void addHtmlOptions(CLI::App& app, HtmlModeOptions& o, const cli::NamedOptions& named = {})
{
    app.add_flag("--html", o.html, "write the listing as an HTML page")->required();
    cli::addModeOptions(app, o.common, named);
    cli::addFlag(app, named, "--include", o.include, "list included files in place (as /I)");
    if (named.wanted("--page-length")) {
        app.add_option("--page-length", o.pageLength, "pages of N lines with headers and line numbers (as /P)")
            ->check(CLI::Range(1, 65535))
            ->type_name("N");
    }
    cli::addFlag(app, named, "--strip-comments", o.stripComments, "leave out comments (as /S)");
    cli::addText(app, named, "--title", o.title, "title of the page (default: the file name)", "TEXT");
    cli::addText(app, named, "--encoding", o.encoding,
                 "code page of bytes 128 to 255: cp437, utf-8, latin1, ... (default: utf-8 for a file that is "
                 "valid UTF-8, else cp437)",
                 "NAME");
    app.add_option("FILE", o.file, "the program to list")->required();
}

// Whether the command line parses with only the options it names defined
// (into o); otherwise it is parsed again with all of them, for the messages
// and the help.
bool parsesWithNamedOptions(int argc, const char* const* argv, HtmlModeOptions& o)
{
    CLI::App app("", "kelvra");
    addHtmlOptions(app, o, cli::NamedOptions(argc, argv, 1));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError&) {
        o = HtmlModeOptions{};
        return false;
    }
    return true;
}

void writeError(const sys::Ops& ops, std::string_view text)
{
    ops.writeError(text.data(), text.size());
}

// The scratch file the body of the page is written to, removed when it is
// closed. A write it refuses stops the run as a refused write to standard
// output would; failed() then tells the two apart.
class ScratchFile final : public OutputSink {
public:
    explicit ScratchFile(const fileio::Ops& ops) : ops_(ops) {}
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() override
    {
        int error = 0;
        if (handle_ != fileio::kNoHandle) ops_.close(handle_, &error);  // nothing to keep either way
    }

    bool open()
    {
        handle_ = ops_.createScratch(&error_);
        failed_ = handle_ == fileio::kNoHandle;
        return !failed_;
    }
    long write(const char* data, std::size_t size, int* error) override
    {
        if (!ops_.write(handle_, data, size, error)) {
            failed_ = true;
            error_ = *error;
            return -1;
        }
        return static_cast<long>(size);
    }
    // Everything written, from the first byte, to out. False when the file
    // cannot be read back; a refused write to out throws.
    bool copyTo(Output& out)
    {
        if (!ops_.rewind(handle_, &error_)) {
            failed_ = true;
            return false;
        }
        for (;;) {
            long n = ops_.read(handle_, chunk_, sizeof chunk_, &error_);
            if (n < 0) {
                failed_ = true;
                return false;
            }
            if (n == 0) return true;
            out.printText(std::string_view(chunk_, static_cast<std::size_t>(n)));
        }
    }
    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] int error() const { return error_; }

private:
    const fileio::Ops& ops_;
    fileio::Handle handle_ = fileio::kNoHandle;
    bool failed_ = false;
    int error_ = 0;
    char chunk_[1 << 16];
};

std::string scratchError(const ScratchFile& scratch)
{
    return "kelvra: cannot write the page's scratch file: " + fileio::errorText(scratch.error()) + "\n";
}

// The records of one run, too large for the stack.
struct Run {
    ListerOptions options;  // its letter cases keep every word: cases has them
    cli::WordSets words;
    std::string encoding;  // of kelvra.toml; empty: not set
    syntax::CaseSettings cases;
    std::vector<std::string> includeDirs;
};

// Without a code page given, each file is read as UTF-8 when its bytes are
// valid UTF-8 and hold at least one of 128 or more, else in cp437. A file
// is looked at once, found as the lister finds it (its name, else under
// the include prefix), and only when it is a regular file: the data of a
// pipe can be read only once, by the lister.
class Utf8Detector final : public CodePageChooser {
public:
    Utf8Detector(ReaderTable& readers, const CodePage& fallback, const CodePage& utf8)
        : readers_(readers), fallback_(fallback), utf8_(utf8), buffer_(new char[kBufferSize])
    {
    }

    const CodePage& forFile(std::string_view name) override
    {
        auto [entry, fresh] = known_.try_emplace(std::string(name), false);
        if (fresh) entry->second = isUtf8File(name);
        return entry->second ? utf8_ : fallback_;
    }
    [[nodiscard]] bool readAsUtf8(const std::string& name) const
    {
        auto found = known_.find(name);
        return found != known_.end() && found->second;
    }

private:
    bool isUtf8File(std::string_view name)
    {
        const sys::Ops& ops = readers_.ops();
        int error = 0;
        sys::Handle handle = openTextFile(readers_, name, &error);
        if (handle == sys::kNoHandle) {
            Str prefix = includePrefix(ops);
            if (prefix.empty() || prefix.size() + name.size() >= Str::kCapacity) return false;
            handle = openTextFile(readers_, concat(prefix, name).view(), &error);
            if (handle == sys::kNoHandle) return false;
        }
        bool ok = ops.identify(handle).regular;
        Utf8Check check;
        while (ok) {
            long n = ops.read(handle, buffer_.get(), kBufferSize, &error);
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            std::string_view piece(buffer_.get(), static_cast<std::size_t>(n));
            std::size_t end = piece.find(kCtrlZ);  // the data ends there
            if (!check.add(piece.substr(0, end))) break;
            if (end != std::string_view::npos) break;
        }
        ops.close(handle, &error);
        return ok && check.valid() && check.sawHighByte();
    }

    static constexpr std::size_t kBufferSize = 1 << 16;
    ReaderTable& readers_;
    const CodePage& fallback_;
    const CodePage& utf8_;
    std::unordered_map<std::string, bool> known_;
    std::unique_ptr<char[]> buffer_;
};

// Tells the recaser which file the lines come from.
class FileTracker final : public ListingWriter {
public:
    FileTracker(ListingWriter& next, syntax::LineRecaser& recaser) : next_(next), recaser_(recaser) {}

    void fileStart(std::string_view name, int depth) override
    {
        recaser_.enterFile(depth);
        next_.fileStart(name, depth);
    }
    void pageHeader(std::string_view header) override { next_.pageHeader(header); }
    void line(std::string_view numberPrefix, std::string_view text) override { next_.line(numberPrefix, text); }
    void fileEnd(std::string_view name, int depth, bool numbering) override
    {
        next_.fileEnd(name, depth, numbering);
        recaser_.leaveFile(depth);
    }

private:
    ListingWriter& next_;
    syntax::LineRecaser& recaser_;
};

// The structured layout of the format mode for the page: each file listed
// is formatted whole, as the format mode would, the first time it is met,
// and its lines are served from that. A file it cannot read or format is
// left to the line formatter.
class StructuredLines final : public LineSource {
public:
    StructuredLines(const FileFormatSettings& settings, const CommandSet& commands, const FunctionSet& functions,
                    const std::vector<std::string>& includeDirs)
        : formatter_(settings, commands, functions), headers_(fileio::platformOps(), settings.options.modernComments),
          includeDirs_(includeDirs), windowBytes_(settings.windowBytes)
    {
    }

    bool formattedLine(std::string_view file, long lineInFile, Str& line, bool& inComment) override
    {
        const File& f = fileFor(file);
        if (lineInFile < 1 || static_cast<std::size_t>(lineInFile) > f.lines.size()) return false;
        const Line& l = f.lines[static_cast<std::size_t>(lineInFile) - 1];
        std::string_view text = std::string_view(f.text).substr(l.begin, l.end - l.begin);
        if (lineInFile == 1) text.remove_prefix(f.start);  // the lister writes the byte-order mark itself
        if (text.size() >= Str::kCapacity) return false;
        line.assign(text);
        inComment = l.asRead;
        return true;
    }

private:
    struct Line {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool asRead = false;
    };
    struct File {
        std::string text;  // formatted
        std::size_t start = 0;
        std::vector<Line> lines;
    };

    const File& fileFor(std::string_view name)
    {
        auto found = files_.find(name);
        if (found != files_.end()) return found->second;
        File& f = files_[std::string(name)];
        std::string bytes;
        int error = 0;
        FileFormatFailure failure;
        headers_.setFile(name, includeDirs_);
        if (!fileio::platformOps().readAll(std::string(name), bytes, &error) ||
            !formatter_.format(bytes, f.text, failure, &headers_)) {
            return f;  // no lines: the line formatter lists it
        }
        for (const FileFormatWarning& w : formatter_.warnings()) {
            writeError(sys::platformOps(), "kelvra: " + std::string(name) + ": line " + std::to_string(w.line) +
                                               ": warning: " + w.reason + "\n");
        }
        for (const std::string& header : formatter_.missingHeaders()) {
            if (std::find(said_.begin(), said_.end(), header) != said_.end()) continue;
            said_.push_back(header);
            writeError(sys::platformOps(), "kelvra: " + std::string(name) + ": header " + header +
                                               " not found; words in capitals keep their case\n");
        }
        // The file read is no longer needed: only its formatted text.
        std::string().swap(bytes);
        readLines(f);
        return f;
    }

    // The lines of f's formatted text, each at its place, and whether it is
    // kept as read, read a window at a time as the formatter reads them.
    void readLines(File& f) const
    {
        syntax::SummaryWindows windows(f.text, true, windowBytes_);
        while (windows.next()) {
            const syntax::FileSummary& summary = windows.summary();
            if (windows.begin() == 0) f.start = summary.start;
            for (const syntax::LineSummary& l : summary.lines) {
                const bool asRead = l.kind == syntax::LineKind::InComment || l.kind == syntax::LineKind::Verbatim;
                f.lines.push_back({windows.begin() + l.begin, windows.begin() + l.end, asRead});
            }
        }
    }

    FileFormatter formatter_;
    cli::HeaderFinder headers_;
    const std::vector<std::string>& includeDirs_;
    std::vector<std::string> said_;  // headers not found, told once
    std::size_t windowBytes_;
    std::map<std::string, File, std::less<>> files_;
};

// The names the file and the headers it includes define, and the
// variables the file declares or assigns, for the case policy; each header
// not found is told once. True when one was not found.
bool definedNames(const sys::Ops& ops, const std::string& file, const Run& run, syntax::DefinedNames& names,
                  syntax::DefinedNames& variables)
{
    std::string bytes;
    int error = 0;
    if (!fileio::platformOps().readAll(file, bytes, &error)) return false;  // the listing tells
    std::vector<syntax::Token> tokens;
    syntax::lexFile(bytes, syntax::LexOptions{run.options.modernComments}, tokens);
    std::vector<std::string> includes;
    syntax::collectDefinitions(bytes, tokens, names, &includes);
    syntax::collectVariables(bytes, tokens, variables);
    cli::HeaderFinder finder(fileio::platformOps(), run.options.modernComments);
    finder.setFile(file, run.includeDirs);
    std::vector<std::string> missing;
    for (const std::string& name : includes) {
        const HeaderDefinitions* found = finder.definitions(name);
        if (found == nullptr) {
            missing.push_back(name);
            continue;
        }
        names.merge(found->names);
        missing.insert(missing.end(), found->missing.begin(), found->missing.end());
    }
    std::vector<std::string> said;
    for (const std::string& name : missing) {
        if (std::find(said.begin(), said.end(), name) != said.end()) continue;
        said.push_back(name);
        writeError(ops, "kelvra: " + file + ": header " + name + " not found; words in capitals keep their case\n");
    }
    return !missing.empty();
}

// One listing of the file through the writer, with fresh counters and
// indentation; the case policy rewrites the words of each line. Lines come
// from source when given.
void listThrough(Session& session, const std::string& file, Run& run, ListingWriter& writer, LineSource* source)
{
    Indenter indenter;
    ListingState state;
    auto formatter =
        std::make_unique<LineFormatter>(run.options, run.words.commands(), run.words.functions(), indenter);
    syntax::DefinedNames names;
    syntax::DefinedNames variables;
    std::unique_ptr<syntax::LineRecaser> recaser;
    std::unique_ptr<FileTracker> tracker;
    ListingWriter* out = &writer;
    if (!run.cases.keepsAll() && source == nullptr) {
        const bool keepCapitals = definedNames(session.ops, file, run, names, variables);
        recaser = std::make_unique<syntax::LineRecaser>(run.cases, syntax::LexOptions{run.options.modernComments},
                                                        run.words.commands(), run.words.functions(), names,
                                                        variables, keepCapitals);
        formatter->setRecaser(recaser.get());
        tracker = std::make_unique<FileTracker>(writer, *recaser);
        out = tracker.get();
    }
    FileLister lister(session.readers, run.options, state, *formatter, *out);
    lister.setOutputFile(session.ops.outputIdentity());
    lister.setLineSource(source);
    lister.list(file);
}

// "kelvra: CONTEXT: CAUSE", with the run-time error's number.
std::string stopLine(const Failure& failure)
{
    std::string line = "kelvra: ";
    if (!failure.context.empty()) line += failure.context + ": ";
    line += failure.cause.empty() ? std::string(failure.message.view()) : failure.cause;
    if (failure.exitCode == kExitRuntimeError) line += " (run-time error " + std::to_string(failure.number) + ")";
    line += '\n';
    return line;
}

// The settings of the file: its kelvra.toml, then the options. False, with
// the reason written, when the configuration is wrong.
bool settle(const sys::Ops& ops, const HtmlModeOptions& o, std::string_view programDirectory, Run& run,
            std::string& commandsPath, std::string& functionsPath, cli::FileSettings& layout)
{
    std::unique_ptr<cli::ProjectConfig> fixed;
    if (!o.common.configFile.empty()) {
        fixed = std::make_unique<cli::ProjectConfig>();
        std::string error;
        if (!cli::loadConfig(o.common.configFile, *fixed, error)) {
            writeError(ops, "kelvra: " + error + "\n");
            return false;
        }
    }
    cli::ConfigFinder finder(o.common.noConfig, fixed.get());
    const cli::ProjectConfig* config = finder.forDirectory(std::string(sys::directoryOf(o.file)));
    for (const std::string& error : finder.errors) writeError(ops, "kelvra: " + error + "\n");
    if (!finder.errors.empty()) return false;

    cli::FileSettings settings = cli::settingsFor(config, o.common, std::string(programDirectory));
    layout = settings;
    static_cast<FormatOptions&>(run.options) = settings.format;
    run.cases = {settings.format.commandCase, settings.format.functionCase, settings.format.variableCase,
                 settings.directiveCase};
    run.options.commandCase = kCaseAsIs;
    run.options.functionCase = kCaseAsIs;
    run.options.variableCase = kCaseAsIs;
    run.includeDirs = settings.includeDirs;
    run.options.stripComments = o.stripComments;
    commandsPath = settings.commandsPath;
    functionsPath = settings.functionsPath;
    if (config != nullptr) run.encoding = config->encoding;
    run.options.listIncludes = o.include;
    run.options.numbering = o.pageLength != 0;
    if (o.pageLength != 0) run.options.pageLength = o.pageLength;
    return true;
}

}  // namespace

int runHtmlMode(int argc, const char* const* argv)
{
    sys::initConsole();
    // The page's file, its includes and word sets: regular files only.
    const sys::Ops& ops = sys::regularFileOps();
    HtmlModeOptions o;
    StdoutSink sink(ops);
    auto session = std::make_unique<Session>(ops, sink);
    if (!parsesWithNamedOptions(argc, argv, o)) {
        CLI::App app("Writes a TALIM program listing as one self-contained HTML page.", "kelvra");
        addHtmlOptions(app, o);
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            if (e.get_exit_code() == 0) {
                session->out.printText(app.help());
                return session->out.flush() ? 0 : kExitWriteError;
            }
            writeError(ops, std::string("kelvra: ") + e.what() + "\n");
            return kExitUsage;
        }
    }
    if (o.title.empty()) o.title = o.file;

    char pathBuffer[4096];
    std::size_t n = ops.programPath(pathBuffer, sizeof pathBuffer);
    std::string_view programPath(pathBuffer, n);
    if (n == 0 && argc > 0) programPath = argv[0];

    auto run = std::make_unique_for_overwrite<Run>();  // every member has its initializer
    std::string commandsPath;
    std::string functionsPath;
    cli::FileSettings layout;
    if (!settle(ops, o, sys::directoryOf(trimmed(programPath)), *run, commandsPath, functionsPath, layout)) {
        return kExitUsage;
    }
    // The structured layout needs its block table; comments left out (/S)
    // keep the listing's own layout.
    syntax::BlockTable blocks;
    const bool structured = layout.structured && !o.stripComments;
    if (structured) {
        std::string why;
        if (!cli::parseBlockTable(layout.blocksPath, blocks, why)) {
            writeError(ops, "kelvra: " + why + "\n");
            return kExitUsage;
        }
    }
    // The code page: the option's, else kelvra.toml's, else found for each
    // file.
    const std::string given = !o.encoding.empty() ? o.encoding : run->encoding;
    auto codePage = std::make_unique<CodePage>();
    auto utf8 = std::make_unique<CodePage>();
    if (!codePage->load(given.empty() ? std::string_view(kDefaultCodePage) : std::string_view(given))) {
        writeError(ops, "kelvra: unknown encoding " + given + "\n");
        return kExitUsage;
    }
    utf8->load("utf-8");
    std::unique_ptr<Utf8Detector> detector;
    if (given.empty()) detector = std::make_unique<Utf8Detector>(session->readers, *codePage, *utf8);

    int code = kExitOk;
    try {
        if (o.file.size() >= Str::kCapacity) {
            raiseRuntimeError(kErrorStringTooLong, "the file name holds 255 characters or more");
        }
        run->words.loadCommands(session->readers, commandsPath);
        run->words.loadFunctions(session->readers, functionsPath);
        auto scratch = std::make_unique<ScratchFile>(fileio::platformOps());
        if (!scratch->open()) {
            writeError(ops, scratchError(*scratch));
            return kExitWriteError;
        }
        HtmlSettings settings;
        settings.title = o.title;
        settings.pageLength = run->options.numbering ? run->options.pageLength : 0;
        settings.listIncludes = run->options.listIncludes;
        settings.modernComments = run->options.modernComments;
        FileFormatSettings structuredSettings;
        structuredSettings.options = run->options;
        structuredSettings.cases = run->cases;
        structuredSettings.verify = layout.verify;
        structuredSettings.structured = true;
        structuredSettings.layout = layout.layout;
        structuredSettings.spacing = layout.spacing;
        structuredSettings.blocks = &blocks;
        structuredSettings.pipelined = sys::processorCount() > 1;
        std::unique_ptr<StructuredLines> lines;
        if (structured) {
            lines = std::make_unique<StructuredLines>(structuredSettings, run->words.commands(),
                                                      run->words.functions(), run->includeDirs);
        }
        HtmlOutline outline;
        {
            Output bodyOut(*scratch);
            OutlineWriter counter(outline);
            auto body = std::make_unique<HtmlWriter>(bodyOut, settings, *codePage, run->words.commands(),
                                                     run->words.functions());
            body->setChooser(detector.get());
            BothWriters both(counter, *body);
            try {
                listThrough(*session, o.file, *run, both, lines.get());
                body->end();
                if (!bodyOut.flush()) raiseWriteError(bodyOut.error());
            } catch (const Failure&) {
                if (!scratch->failed()) throw;
                writeError(ops, scratchError(*scratch));
                return kExitWriteError;
            }
        }
        for (OutlineFile& file : outline.files) {
            file.codePage = detector == nullptr          ? given
                            : detector->readAsUtf8(file.name) ? "utf-8"
                                                              : std::string(kDefaultCodePage);
        }
        auto head = std::make_unique<HtmlWriter>(session->out, settings, *codePage, run->words.commands(),
                                                 run->words.functions());
        head->head(outline);
        if (!scratch->copyTo(session->out)) {
            writeError(ops, "kelvra: cannot read the page's scratch file: " + fileio::errorText(scratch->error()) +
                                "\n");
            return kExitWriteError;
        }
    } catch (const Failure& failure) {
        code = failure.exitCode;
        if (code != kExitWriteError) writeError(ops, stopLine(failure));
    }
    if (!session->out.flush() && code == kExitOk) code = kExitWriteError;
    if (code == kExitWriteError && !sys::isBrokenPipe(session->out.error())) {
        writeError(ops, std::string(msg::kWriteError) + sys::errorText(session->out.error()) + "\n");
    }
    return code;
}

}  // namespace kelvra
