// mode_options.cpp - the shared options, defined with CLI11.
#include "cli/mode_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "cli/bundled_data.h"
#include "cli/file_io.h"
#include "format/case_converter.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/sys.h"
#include "wordsets/word_set_loader.h"

namespace kelvra::cli {

// Turns command-line words into ModeOptions, merges them with a ProjectConfig and defaults into
// FileSettings, and loads the word sets and block table those settings name. The small parsers
// return nothing for text they refuse, and the CLI11 callbacks turn that into a validation error.
// Options left out stay empty, which is how settingsFor knows to fall back to the configuration
// and then to the default, so app must have parsed before it runs. The paths it picks can go to
// LoadedData, which loads each choice once and keeps owning what it hands out.
std::optional<std::uint16_t> parseCase(std::string_view text)
{
    if (text == "upper" || text == "0") return kCaseUpper;
    if (text == "capitalize" || text == "1") return kCaseCapitalize;
    if (text == "lower" || text == "2") return kCaseLower;
    if (text == "keep" || text == "asis" || text == "3") return kCaseAsIs;
    return std::nullopt;
}

std::optional<syntax::Directives> parseDirectivesAt(std::string_view text)
{
    if (text == "column0") return syntax::Directives::Column0;
    if (text == "nested") return syntax::Directives::Nested;
    if (text == "keep") return syntax::Directives::Keep;
    return std::nullopt;
}

std::optional<std::uint16_t> parseTabSize(std::string_view text)
{
    // The length limit keeps n at 99 or less, so it cannot overflow. Empty text must be refused
    // here, since the loop would let it through as 0.
    if (text.empty() || text.size() > 2) return std::nullopt;
    std::uint16_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // "12" gives 1, then 1 * 10 + 2 = 12; a leading zero is accepted, so "07" is 7.
        n = static_cast<std::uint16_t>(n * 10 + (c - '0'));
    }
    return n;
}

std::optional<syntax::SpacesInside> parseSpacesInside(std::string_view text)
{
    if (text == "add") return syntax::SpacesInside::Add;
    if (text == "remove") return syntax::SpacesInside::Remove;
    if (text == "keep") return syntax::SpacesInside::Keep;
    return std::nullopt;
}

// The stored names are views into the argv strings, so those must outlive this object. A separate
// value that starts with a dash is recorded too, which at most defines an option more than needed.
NamedOptions::NamedOptions(int argc, const char* const* argv, int first) : all_(false)
{
    for (int i = first; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--") break;
        if (a.size() > 2 && a.starts_with("--")) {
            // "--tab-size=4" is kept as "--tab-size"; without an '=' find returns npos and substr
            // keeps the whole word.
            named_.push_back(a.substr(0, a.find('=')));
        } else if (a.size() > 1 && a[0] == '-') {
            named_.push_back(a.substr(0, 2));  // -q, or the first of -qv
        }
    }
}

// Tries the comma-separated names in turn: for "-q,--quiet" a command line with either spelling
// matches. The comparison is exact, so a shortened long name is not found.
bool NamedOptions::wanted(std::string_view names) const
{
    if (all_ || !names.starts_with('-')) return true;
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        name = name.substr(0, name.find('{'));  // a flag's value when given alone
        if (std::find(named_.begin(), named_.end(), name) != named_.end()) return true;
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return false;
}

void addFlag(CLI::App& app, const NamedOptions& named, const char* names, bool& target, const char* what)
{
    // CLI11 keeps a reference to target and writes it during the parse, so target must live until
    // then.
    if (named.wanted(names)) app.add_flag(names, target, what);
}

void addText(CLI::App& app, const NamedOptions& named, const char* names, std::string& target, const char* what,
             const char* type)
{
    if (named.wanted(names)) app.add_option(names, target, what)->type_name(type);
}

namespace {

// An option whose value parse reads; a value it refuses is "not" values.
template <typename T>
void addParsed(CLI::App& app, const NamedOptions& named, const char* name, std::optional<T> (*parse)(std::string_view),
               const char* values, const char* type, const char* what, std::optional<T>& target)
{
    if (!named.wanted(name)) return;
    // Taking the value as std::string leaves the checking to parse, so the message can quote what
    // was typed. The callback holds target by reference, so it must outlive the parse of app.
    app.add_option_function<std::string>(
           name,
           [&target, name, parse, values](const std::string& value) {
               // The assignment comes before the check, so a refused value leaves target empty,
               // not at an earlier value. Given "abc", --tab-size reports "'abc' is not 0 to 99".
               target = parse(value);
               if (!target) throw CLI::ValidationError(name, "'" + value + "' is not " + values);
           },
           what)
        ->type_name(type);
}

void addCase(CLI::App& app, const NamedOptions& named, const char* name, const char* what,
             std::optional<std::uint16_t>& target)
{
    addParsed(app, named, name, parseCase, "upper, capitalize, lower, keep or 0-3", "CASE", what, target);
}

// An option of two values; true for the second.
void addChoice(CLI::App& app, const NamedOptions& named, const char* name, const char* first, const char* second,
               const char* what, std::optional<bool>& target)
{
    if (!named.wanted(name)) return;
    app.add_option_function<std::string>(
           name,
           [&target, name, first, second](const std::string& value) {
               if (value != first && value != second) {
                   throw CLI::ValidationError(name, "'" + value + "' is not " + first + " or " + second);
               }
               // The order of the two words carries the meaning: --style passes "classic", then
               // "structured", so "structured" stores true and "classic" false.
               target = value == second;
           },
           what)
        ->type_name("WORD");
}

}  // namespace

// No default is stored here; the layout defaults named in the help texts are repeated in
// settingsFor, so the two must change together. In the addChoice calls the second word has to be
// the one for which the field reads true, as "nested" for caseNested.
void addModeOptions(CLI::App& app, ModeOptions& options, const NamedOptions& named)
{
    addCase(app, named, "--commands", "letter case of command words (default keep)", options.commandCase);
    addCase(app, named, "--functions", "letter case of function names (default keep)", options.functionCase);
    addCase(app, named, "--variables", "letter case of other words (default keep)", options.variableCase);
    addCase(app, named, "--directives", "letter case of directive words (default keep)", options.directiveCase);
    addParsed(app, named, "--tab-size", parseTabSize, "0 to 99", "N", "columns of one indentation step (default 3)",
              options.tabSize);
    addFlag(app, named, "--classic-comments", options.classicComments, "only '*' and '&&' start comments");
    addText(app, named, "--config", options.configFile,
            "read this configuration file instead of the nearest kelvra.toml", "FILE");
    addFlag(app, named, "--no-config", options.noConfig, "read no configuration file");
    addChoice(app, named, "--style", "classic", "structured", "structured (default) or classic layout",
              options.structured);
    addChoice(app, named, "--routine-bodies", "flat", "indented", "indented (default) or flat",
              options.routineBodiesIndented);
    addChoice(app, named, "--case-indent", "flat", "nested", "flat (default) or nested", options.caseNested);
    addParsed(app, named, "--directives-at", parseDirectivesAt, "column0, nested or keep", "WORD",
              "column0 (default), nested or keep", options.directivesAt);
    addChoice(app, named, "--continuation", "keep", "indent", "keep (default) or indent", options.continuationIndent);
    addChoice(app, named, "--unbalanced", "keep-routine", "format", "keep-routine (default) or format",
              options.unbalancedFormat);
    addChoice(app, named, "--spacing", "keep", "normalize", "blanks inside lines: keep (default) or normalize",
              options.spacingNormalize);
    addParsed(app, named, "--spaces-inside", parseSpacesInside, "add, remove or keep", "WORD",
              "blanks inside brackets under normalize: add (default), remove or keep", options.spacesInside);
    addText(app, named, "--block-table", options.blockTable, "read the blocks of the language from FILE", "FILE");
    addFlag(app, named, "--no-verify", options.noVerify, "skip the check that formatting leaves the program as it is");
}

// jobs is written only by a valid value, so without the option it keeps what the caller put there.
void addJobsOption(CLI::App& app, unsigned& jobs, const NamedOptions& named)
{
    if (!named.wanted("--jobs")) return;
    app.add_option_function<std::string>(
           "--jobs",
           [&jobs](const std::string& value) {
               unsigned n = 0;
               // At most four digits keep n at 9999 or below, so the sum cannot wrap. An empty or
               // longer value starts as false and stays so.
               bool digits = !value.empty() && value.size() <= 4;
               for (char c : value) {
                   // Once a character is no digit, digits stays false, so "12x4" is refused even
                   // though its last character is one.
                   digits = digits && c >= '0' && c <= '9';
                   if (digits) n = n * 10 + static_cast<unsigned>(c - '0');
               }
               // Zero and 1025 get here as numbers and fail the range; "0016" passes as 16.
               if (!digits || n < 1 || n > 1024) {
                   throw CLI::ValidationError("--jobs", "'" + value + "' is not a whole number from 1 to 1024");
               }
               jobs = n;
           },
           "files formatted at once (default: the hardware threads)")
        ->type_name("N");
}

// Layers three sources, later ones winning: defaults, then config if it is not null, then options.
// Letter cases, tab size and paths are overwritten in place, while the layout and spacing values
// wait in local optionals that stay empty without a configuration.
FileSettings settingsFor(const ProjectConfig* config, const ModeOptions& options,
                         const std::string& programDirectory)
{
    FileSettings out;
    FormatOptions& f = out.format;
    f.commandCase = kCaseAsIs;
    f.functionCase = kCaseAsIs;
    f.variableCase = kCaseAsIs;
    bool modern = true;
    ReaderTable readers(sys::regularFileOps());
    out.commandsPath = besideProgramOrBuiltIn(readers, programDirectory, "commands.txt");
    out.functionsPath = besideProgramOrBuiltIn(readers, programDirectory, "function.txt");
    out.blocksPath = besideProgramOrBuiltIn(readers, programDirectory, "blocks.toml");
    std::optional<bool> structured;
    std::optional<bool> routines;
    std::optional<bool> nestedCases;
    std::optional<syntax::Directives> directivesAt;
    std::optional<bool> indentContinuation;
    std::optional<bool> formatUnbalanced;
    std::optional<bool> normalize;
    std::optional<syntax::SpacesInside> inside;
    if (config != nullptr) {
        f.commandCase = config->commandCase.value_or(f.commandCase);
        f.functionCase = config->functionCase.value_or(f.functionCase);
        f.variableCase = config->variableCase.value_or(f.variableCase);
        out.directiveCase = config->directiveCase.value_or(out.directiveCase);
        out.verify = config->verify.value_or(out.verify);
        out.includeDirs = config->includeDirs;
        f.tabSize = config->tabSize.value_or(f.tabSize);
        modern = config->modernComments.value_or(modern);
        // An empty path counts as not set, so the choice made above stands.
        if (!config->commandWords.empty()) out.commandsPath = config->commandWords;
        if (!config->functionNames.empty()) out.functionsPath = config->functionNames;
        if (!config->blockTable.empty()) out.blocksPath = config->blockTable;
        structured = config->structured;
        routines = config->routineBodiesIndented;
        nestedCases = config->caseNested;
        directivesAt = config->directivesAt;
        indentContinuation = config->continuationIndent;
        formatUnbalanced = config->unbalancedFormat;
        normalize = config->spacingNormalize;
        inside = config->spacesInside;
    }
    if (!options.blockTable.empty()) out.blocksPath = options.blockTable;
    // With no --style and a configuration that says false, the inner value_or gives false and the
    // layout is classic; with neither, it gives true.
    out.structured = options.structured.value_or(structured.value_or(true));
    syntax::LayoutSettings& l = out.layout;
    l.routineBodiesIndented = options.routineBodiesIndented.value_or(routines.value_or(true));
    l.caseIndent = options.caseNested.value_or(nestedCases.value_or(false)) ? syntax::CaseIndent::Nested
                                                                              : syntax::CaseIndent::Flat;
    l.directives = options.directivesAt.value_or(directivesAt.value_or(syntax::Directives::Column0));
    l.continuation = options.continuationIndent.value_or(indentContinuation.value_or(false))
                         ? syntax::Continuation::Indent
                         : syntax::Continuation::Keep;
    l.unbalanced = options.unbalancedFormat.value_or(formatUnbalanced.value_or(false)) ? syntax::Unbalanced::Format
                                                                                      : syntax::Unbalanced::KeepRoutine;
    out.spacing.normalize = options.spacingNormalize.value_or(normalize.value_or(false));
    out.spacing.inside = options.spacesInside.value_or(inside.value_or(syntax::SpacesInside::Add));
    f.commandCase = options.commandCase.value_or(f.commandCase);
    f.functionCase = options.functionCase.value_or(f.functionCase);
    f.variableCase = options.variableCase.value_or(f.variableCase);
    out.directiveCase = options.directiveCase.value_or(out.directiveCase);
    // An option can only switch the check off; nothing in ModeOptions brings it back when the
    // configuration says false.
    if (options.noVerify) out.verify = false;
    f.tabSize = options.tabSize.value_or(f.tabSize);
    f.stripComments = false;
    // Either source can ask for classic comments, and no option turns modern ones back on over a
    // configuration that says classic.
    f.modernComments = modern && !options.classicComments;
    // Copied only after the option has been applied to f.tabSize, so that both settings hold the
    // same final value.
    l.tabSize = f.tabSize;
    return out;
}

FileFormatSettings formatterSettings(const FileSettings& settings)
{
    FileFormatSettings out;
    out.options = settings.format;
    // Filled by position: command, function, variable, directive. Swapping two would give one kind
    // of word the case meant for another.
    out.cases = {settings.format.commandCase, settings.format.functionCase, settings.format.variableCase,
                 settings.directiveCase};
    out.verify = settings.verify;
    out.structured = settings.structured;
    out.layout = settings.layout;
    out.spacing = settings.spacing;
    return out;
}

// The built-in sets were made from the bundled files when the program was
// built; a file of the same bytes (the copy installed beside the program)
// makes the same set, so it is taken from there too. Any other file, or one
// that cannot be read through, goes to the loader, with its messages.
void WordSets::loadCommands(ReaderTable& files, const std::string& path)
{
    if (path.empty() || holdsBytes(files, path, bundledCommandWords())) {
        commands_ = &bundledCommandSet();
        return;
    }
    ownCommands_ = std::make_unique_for_overwrite<CommandSet>();  // the entries mark themselves empty
    // A failure throws before commands_ is set, which leaves it null in a new WordSets, so
    // commands() may only be called after a load that returned.
    loadCommandSet(files, path, *ownCommands_);
    commands_ = ownCommands_.get();
}

void WordSets::loadFunctions(ReaderTable& files, const std::string& path)
{
    if (path.empty() || holdsBytes(files, path, bundledFunctionNames())) {
        functions_ = &bundledFunctionSet();
        return;
    }
    ownFunctions_ = std::make_unique_for_overwrite<FunctionSet>();
    loadFunctionSet(files, path, *ownFunctions_);
    functions_ = ownFunctions_.get();
}

// Only Failure is turned into a return value; other exceptions pass through. After false, words
// may hold the commands without the functions, so it is not to be used.
bool loadWordSets(const std::string& commandsPath, const std::string& functionsPath, WordSets& words,
                  std::string& failedPath, std::string& reason)
{
    ReaderTable readers(sys::regularFileOps());  // a FIFO or a device is refused, never waited on
    // Follows the load in progress, so that a failure without a context of its own is still blamed
    // on the right file.
    const std::string* current = &commandsPath;
    try {
        words.loadCommands(readers, commandsPath);
        current = &functionsPath;
        words.loadFunctions(readers, functionsPath);
    } catch (const Failure& failure) {
        reason = failure.message.empty() ? std::string("cannot be read") : std::string(failure.message.view());
        if (!failure.cause.empty()) reason += " (" + failure.cause + ")";
        failedPath = failure.context.empty() ? *current : failure.context;
        return false;
    }
    return true;
}

bool parseBlockTable(const std::string& path, syntax::BlockTable& table, std::string& error)
{
    // The bundled table is built from its rows, not read as TOML; a file of
    // the same bytes (the copy installed beside the program) makes the same
    // table, so it is built the same way.
    auto bundled = [&] { return table.build(bundledBlockKinds(), bundledBlockRows(), error); };
    if (path.empty()) return bundled();
    std::string bytes;
    int code = 0;
    if (!fileio::platformOps().readAll(path, bytes, &code)) {
        error = path + ": " + fileio::errorText(code);
        return false;
    }
    if (bytes == bundledBlockTable()) return bundled();
    return table.parse(bytes, path, error);  // the table's own message names the file
}

// Entries are keyed by both paths, so configurations that share only the command file load it
// separately. A failed load is stored as null, and the next call returns that without a second
// message. The maps have no lock, so calls on one object must not overlap.
const WordSets* LoadedData::words(const std::string& commandsPath, const std::string& functionsPath)
{
    auto key = std::make_pair(commandsPath, functionsPath);
    auto found = words_.find(key);
    if (found == words_.end()) {
        auto loaded = std::make_unique<WordSets>();
        std::string path;
        std::string reason;
        if (!loadWordSets(commandsPath, functionsPath, *loaded, path, reason)) {
            say_("kelvra: " + path + ": " + reason);
            // A failed load may have filled one of the two sets, so the whole object is dropped
            // and null goes into the map.
            loaded.reset();
        }
        // The map owns the sets and no entry is erased, so the returned pointer stays valid as
        // long as this LoadedData lives.
        found = words_.emplace(std::move(key), std::move(loaded)).first;
    }
    return found->second.get();
}

// Works as words() does, keyed by the one path; a null table is stored as well, so its error is
// said once.
const syntax::BlockTable* LoadedData::blocks(const std::string& path)
{
    auto found = tables_.find(path);
    if (found == tables_.end()) {
        std::string error;
        auto loaded = loadBlockTable(path, error);
        if (!loaded) say_("kelvra: " + error);
        found = tables_.emplace(path, std::move(loaded)).first;
    }
    return found->second.get();
}

// A table that failed halfway is freed here and never reaches the caller.
std::unique_ptr<syntax::BlockTable> loadBlockTable(const std::string& path, std::string& error)
{
    auto table = std::make_unique<syntax::BlockTable>();
    if (!parseBlockTable(path, *table, error)) return nullptr;
    return table;
}

}  // namespace kelvra::cli
