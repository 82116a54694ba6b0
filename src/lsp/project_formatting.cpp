// project_formatting.cpp - the configuration search of the format mode,
// one finder for each directory asked about, so that a configuration that
// cannot be read fails every document below it, not just the first.
#include "lsp/project_formatting.h"

#include <algorithm>

#include "cli/file_io.h"
#include "cli/file_walk.h"
#include "format/file_formatter.h"
#include "lsp/positions.h"
#include "syntax/line_summary.h"
#include "text/line_reader.h"
#include "text/sys.h"

namespace kelvra::lsp {

namespace {

// The editor's line of each of the core's lines. The core reads a CR and
// the LFs right after it as one line end, the editor each LF after the
// first as one more: the lines the core numbers are found again by where
// they start.
class EditorLines {
public:
    // Both numberings are kept: editor_ has the editor's line starts, begins_ the offset at which
    // each core line starts. In "a", CR, LF, LF, "b" the core sees lines at 0 and 4, the editor at
    // 0, 3 and 4, so of(1) looks up offset 4 and gives 2.
    explicit EditorLines(std::string_view text) : editor_(text)
    {
        // The core's lines end at the first kCtrlZ; without one, find gives npos and min turns
        // that into the whole size.
        const std::size_t dataEnd = std::min(text.find(kCtrlZ), text.size());
        for (std::size_t pos = 0; pos < dataEnd; pos = syntax::lineAt(text, pos, dataEnd).next) begins_.push_back(pos);
    }
    // The editor's line of the core's line (0-based); the last line for
    // one past the end.
    [[nodiscard]] std::size_t of(std::size_t coreLine) const
    {
        // A text that is empty or begins with kCtrlZ has no core lines, and size() - 1 below would
        // wrap.
        if (begins_.empty()) return 0;
        return editor_.lineOf(begins_[std::min(coreLine, begins_.size() - 1)]);
    }

private:
    LineStarts editor_;
    std::vector<std::size_t> begins_;
};

}  // namespace

// Drops failed look-ups as well as good ones, so the next request reads everything again.
// References and table pointers taken from these caches must not be used afterwards.
// headerChanges_ stays, so a reload does not set the count back.
void ProjectFormatting::reload()
{
    configs_.clear();
    words_.clear();
    blocks_.clear();
    headers_.clear();
}

// The finder for one reading of comments, made at its first use and then shared by the documents
// read that way; format() points it at its own file before each use.
cli::HeaderFinder& ProjectFormatting::headersFor(bool modernComments)
{
    auto& slot = headers_[modernComments];
    if (!slot) slot = std::make_unique<cli::HeaderFinder>(fileio::platformOps(), modernComments);
    return *slot;
}

// A running total, not the changes since the last call: a caller has to compare it with the value
// it got before. If both finders report a change in one call, it grows by two.
std::uint64_t ProjectFormatting::headerChanges()
{
    for (auto& [modern, finder] : headers_) {
        if (finder->refresh()) ++headerChanges_;
    }
    return headerChanges_;
}

// A plain search rather than a parse: the first editor line that holds both a '#' and the name,
// wherever they stand in it. Without such a line the result is 0, so the note still has a line to
// stand on.
std::size_t ProjectFormatting::includeLine(std::string_view text, std::string_view name)
{
    LineStarts starts(text);
    for (std::size_t i = 0; i < starts.count(); ++i) {
        std::size_t end = i + 1 < starts.count() ? starts.start(i + 1) : text.size();
        std::string_view line = text.substr(starts.start(i), end - starts.start(i));
        if (line.find('#') != std::string_view::npos && line.find(name) != std::string_view::npos)
            return i;
    }
    return 0;
}

// The outcome is kept for each directory, errors included, so a failure is repeated from the cache
// until reload(). A result with neither error nor config means that no configuration applies.
const ProjectFormatting::Looked& ProjectFormatting::configFor(const std::string& directory)
{
    auto found = configs_.find(directory);
    if (found != configs_.end()) return found->second;
    Looked looked;
    cli::ConfigFinder finder(false, nullptr);
    const cli::ProjectConfig* config = finder.forDirectory(directory);
    // An error wins over a configuration that was found as well.
    if (!finder.errors.empty()) {
        looked.error = finder.errors.front();
    } else if (config != nullptr) {
        looked.config = *config;
    }
    return configs_.emplace(directory, std::move(looked)).first->second;
}

const ProjectFormatting::Words& ProjectFormatting::wordsFor(const std::string& commandsPath,
                                                            const std::string& functionsPath)
{
    auto key = std::make_pair(commandsPath, functionsPath);
    auto found = words_.find(key);
    if (found != words_.end()) return *found->second;
    auto words = std::make_unique<Words>();
    std::string failedPath;
    if (!cli::loadWordSets(commandsPath, functionsPath, words->sets, failedPath, words->error)) {
        // The path in front also keeps error from being empty, which is how callers recognise a
        // failed load.
        words->error = failedPath + ": " + words->error;
    }
    return *words_.emplace(key, std::move(words)).first->second;
}

// Here a null table marks the failure and error only explains it. The cache entry holds the table;
// format() and read() pass on a bare pointer to it.
const ProjectFormatting::Blocks& ProjectFormatting::blocksFor(const std::string& path)
{
    auto found = blocks_.find(path);
    if (found != blocks_.end()) return found->second;
    Blocks blocks;
    blocks.table = cli::loadBlockTable(path, blocks.error);
    return blocks_.emplace(path, std::move(blocks)).first->second;
}

bool ProjectFormatting::settingsFor(const std::string& path,
                                    std::optional<std::uint16_t> clientTabSize,
                                    cli::FileSettings& settings, std::string& reason)
{
    const Looked& looked = configFor(std::string(sys::directoryOf(path)));
    if (!looked.error.empty()) {
        reason = looked.error;
        return false;
    }
    const cli::ProjectConfig* config = looked.config ? &*looked.config : nullptr;
    cli::ModeOptions options;
    // The client's tab size only fills a gap: with 4 in the configuration and 8 from the client,
    // the option stays unset and the 4 stands; with no configuration, the 8 is passed on.
    if (config == nullptr || !config->tabSize) options.tabSize = clientTabSize;
    settings = cli::settingsFor(config, options, programDirectory_);
    return true;
}

// Settings, word sets and, for structured formatting, the block table must all load before the
// formatter runs; the first that fails gives the reason. Notes are optional, and some may have
// been added even when the result is false.
bool ProjectFormatting::format(const std::string& path, std::string_view text,
                               std::optional<std::uint16_t> clientTabSize, std::string& out,
                               std::string& reason, std::vector<FormatNote>* notes)
{
    cli::FileSettings settings;
    if (!settingsFor(path, clientTabSize, settings, reason)) return false;
    const Words& words = wordsFor(settings.commandsPath, settings.functionsPath);
    if (!words.error.empty()) {
        reason = words.error;
        return false;
    }
    FileFormatSettings formatSettings = cli::formatterSettings(settings);
    // The block table is loaded for structured formatting alone, so one that cannot be read does
    // not stop the classic rules.
    if (settings.structured) {
        const Blocks& blocks = blocksFor(settings.blocksPath);
        if (!blocks.table) {
            reason = blocks.error;
            return false;
        }
        formatSettings.blocks = blocks.table.get();
    }
    FileFormatter formatter(formatSettings, words.sets.commands(), words.sets.functions());
    FileFormatFailure failure;
    cli::HeaderFinder& headers = headersFor(settings.format.modernComments);
    // The finder still has the path and include directories of the last document, so they are
    // replaced before formatting looks up headers.
    headers.setFile(path, settings.includeDirs);
    const bool formatted = formatter.format(text, out, failure, &headers);
    // Done before the result is checked, so missing headers are noted for a failed run too.
    if (notes != nullptr) {
        for (const std::string& name : formatter.missingHeaders()) {
            notes->push_back({includeLine(text, name),
                              "header " + name + " not found; words in capitals keep their case",
                              3, -1, {}});
        }
    }
    if (!formatted) {
        reason = failure.reason;
        if (notes != nullptr && failure.line > 0)
            notes->push_back({EditorLines(text).of(failure.line - 1), failure.reason, 1, -1, {}});
        return false;
    }
    if (notes == nullptr) return true;
    if (formatSettings.structured) {
        const std::vector<syntax::LayoutWarning>& warnings = formatter.layout().warnings;
        // Leaves early because EditorLines has to go through the whole text.
        if (warnings.empty()) return true;
        const EditorLines lines(text);
        for (const syntax::LayoutWarning& w : warnings) {
            // A negative opener means that no opening line belongs to the warning, so it stands at
            // its own line.
            if (w.opener < 0) {
                notes->push_back({lines.of(w.line), w.text, 2, -1, {}});
            } else {
                // Said at the line that closed it, with the opener's line as the editor numbers it.
                const std::size_t opener = lines.of(static_cast<std::size_t>(w.opener));
                const std::string kept = w.kept.empty() ? std::string() : "; " + w.kept;
                notes->push_back({opener, "the " + w.openerWords + " is not closed" + kept, 2,
                                  static_cast<std::int64_t>(lines.of(w.line)),
                                  "the " + w.openerWords + " opened at line " + std::to_string(opener + 1) +
                                      " is not closed before it" + kept});
            }
        }
        return true;
    }
    // The classic rules copy a long line as it is, unindented.
    LineStarts starts(text);
    // These are the editor's own lines already, so i needs no translation.
    for (std::size_t i = 0; i < starts.count(); ++i) {
        std::size_t end = i + 1 < starts.count() ? starts.start(i + 1) : text.size();
        std::string_view line = text.substr(starts.start(i), end - starts.start(i));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // Measured in bytes without the line end; a line of exactly the limit gets no note.
        if (line.size() > FileFormatter::kLongestFormatted) {
            notes->push_back({i,
                              "longer than " + std::to_string(FileFormatter::kLongestFormatted) +
                                  " bytes: kept as read, not indented",
                              3, -1, {}});
        }
    }
    return true;
}

// Summarizes and lays out the text without formatting it. Unlike format(), it needs the block
// table even when the settings are not structured.
bool ProjectFormatting::read(const std::string& path, std::string_view text,
                             std::optional<std::uint16_t> clientTabSize, DocumentRead& out, std::string& reason)
{
    cli::FileSettings settings;
    if (!settingsFor(path, clientTabSize, settings, reason)) return false;
    const Blocks& blocks = blocksFor(settings.blocksPath);
    if (!blocks.table) {
        reason = blocks.error;
        return false;
    }
    if (text.size() > syntax::kMaxInput) {
        reason = "4 GiB or larger, too large to read";
        return false;
    }
    syntax::summarize(text, settings.format.modernComments, out.summary);
    syntax::layOut(out.summary, *blocks.table, settings.layout, out.layout);
    // Clears what an earlier read may have left in out; it is filled again only for a file marked
    // to be skipped.
    out.unskipped = {};
    if (out.summary.skipFile) {
        // The mark is lifted just for this second layout, which shows the blocks as if the file
        // were not skipped, then set again so the summary still tells what the text says.
        out.summary.skipFile = false;
        syntax::layOut(out.summary, *blocks.table, settings.layout, out.unskipped);
        out.summary.skipFile = true;
    }
    // Points into the blocks_ cache, so it must be fetched anew after reload().
    out.table = blocks.table.get();
    // Word sets that fail to load do not fail the read, they only turn structured off; they are
    // not even looked up when the settings are not structured.
    out.structured =
        settings.structured && wordsFor(settings.commandsPath, settings.functionsPath).error.empty();
    return true;
}

}  // namespace kelvra::lsp
