// mode_options.h - the options shared by the modes of the front end that
// format whole files: letter cases, tab size, comment rules, configuration.
//
// They are defined in one place so every such mode reads them the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/config.h"
#include "format/file_formatter.h"
#include "format/line_formatter.h"
#include "syntax/layout.h"
#include "syntax/spacing.h"
#include "text/line_reader.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace CLI {
class App;
}

namespace kelvra::cli {

struct ModeOptions {
    std::optional<std::uint16_t> commandCase;
    std::optional<std::uint16_t> functionCase;
    std::optional<std::uint16_t> variableCase;
    std::optional<std::uint16_t> directiveCase;
    std::optional<std::uint16_t> tabSize;
    bool noVerify = false;  // --no-verify: no safety check
    bool classicComments = false;
    std::string configFile;  // --config: this file instead of the search
    bool noConfig = false;
    // The layout: --style and the structured layout's settings.
    std::optional<bool> structured;
    std::optional<bool> routineBodiesIndented;
    std::optional<bool> caseNested;
    std::optional<syntax::Directives> directivesAt;
    std::optional<bool> continuationIndent;
    std::optional<bool> unbalancedFormat;
    std::optional<bool> spacingNormalize;  // --spacing
    std::optional<syntax::SpacesInside> spacesInside;
    std::string blockTable;  // --block-table
};

// "upper", "capitalize", "lower", "keep" (or "asis") or one of the listing's
// digits 0-3.
std::optional<std::uint16_t> parseCase(std::string_view text);
// "add", "remove" or "keep".
std::optional<syntax::SpacesInside> parseSpacesInside(std::string_view text);
// "column0", "nested" or "keep".
std::optional<syntax::Directives> parseDirectivesAt(std::string_view text);
// A tab size: 0 to 99, as the listing's /T takes it.
std::optional<std::uint16_t> parseTabSize(std::string_view text);

// The options a command line names. Defining an option costs CLI11 more
// than most of a short run (each definition is compared with all before
// it), so a mode may define only the options its command line names and
// parse; a command line that such a parse refuses in any way is parsed
// again with every option defined, so messages and help stay as they are.
// Defining an option that is not named changes nothing of a parse but the
// time it takes.
class NamedOptions {
public:
    // Every option.
    NamedOptions() = default;
    // The options named by argv[first] to argv[argc - 1], up to a "--".
    NamedOptions(int argc, const char* const* argv, int first);
    // Whether the option of CLI11's names ("-q,--quiet", "--backup{.bak}",
    // "PATH") is to be defined: a positional one always is.
    [[nodiscard]] bool wanted(std::string_view names) const;
    [[nodiscard]] bool all() const { return all_; }

private:
    bool all_ = true;
    std::vector<std::string_view> named_;
};

// A flag, and an option of one text with its type's name, defined in app
// when named wants them.
void addFlag(CLI::App& app, const NamedOptions& named, const char* names, bool& target, const char* what);
void addText(CLI::App& app, const NamedOptions& named, const char* names, std::string& target, const char* what,
             const char* type);

// Adds the options to app (those named wants); their values land in
// options once app has parsed.
void addModeOptions(CLI::App& app, ModeOptions& options, const NamedOptions& named = {});
// --jobs=N, 1 to 1024: the files formatted at once.
void addJobsOption(CLI::App& app, unsigned& jobs, const NamedOptions& named = {});

// What applies to a file: the defaults, then its configuration (none: null),
// then the options. Every letter case is kept unless one of them says
// otherwise; comments are modern unless one of them says classic; nothing
// is stripped; the safety check is on. The word sets are the
// configuration's, else the bundled ones of programDirectory.
// The layout is structured unless the configuration or an option says
// classic, with the block table of the option, else of the configuration,
// else the bundled one.
struct FileSettings {
    FormatOptions format;
    std::uint16_t directiveCase = 3;
    bool verify = true;
    std::vector<std::string> includeDirs;  // where headers are looked for after the file's directory
    std::string commandsPath;  // "" (of these three): the built-in copy
    std::string functionsPath;
    bool structured = true;
    syntax::LayoutSettings layout;
    syntax::SpacingSettings spacing;
    std::string blocksPath;
};
FileSettings settingsFor(const ProjectConfig* config, const ModeOptions& options,
                         const std::string& programDirectory);

// The formatter's settings of a file: cases, safety check, style and
// layout. The block table, the line ranges and the headers are the
// caller's.
FileFormatSettings formatterSettings(const FileSettings& settings);

// The word sets of one pair of files: the built-in ones, or sets of their
// own loaded from other files.
class WordSets {
public:
    // Loads one word set from path, or takes the built-in one when path is
    // empty or names a file of the bundled bytes; raises the loader's
    // failures.
    void loadCommands(ReaderTable& files, const std::string& path);
    void loadFunctions(ReaderTable& files, const std::string& path);

    // Once loaded.
    [[nodiscard]] const CommandSet& commands() const { return *commands_; }
    [[nodiscard]] const FunctionSet& functions() const { return *functions_; }

private:
    const CommandSet* commands_ = nullptr;
    const FunctionSet* functions_ = nullptr;
    std::unique_ptr<CommandSet> ownCommands_;
    std::unique_ptr<FunctionSet> ownFunctions_;
};

// Loads both word sets. False, with the file at fault and the reason, when
// one cannot be read.
bool loadWordSets(const std::string& commandsPath, const std::string& functionsPath, WordSets& words,
                  std::string& failedPath, std::string& reason);

// The block table of the structured layout; null, with "PATH: reason" or
// the table's own message naming the file in error, when it cannot be read.
// An empty path is the built-in table.
std::unique_ptr<syntax::BlockTable> loadBlockTable(const std::string& path, std::string& error);
// The same into table.
bool parseBlockTable(const std::string& path, syntax::BlockTable& table, std::string& error);

// The word sets and block tables of a run's configurations, each loaded
// once by its paths. One that cannot be loaded is null; its message
// ("kelvra: ...") goes to say the first time it is asked for.
class LoadedData {
public:
    using Say = std::function<void(const std::string&)>;
    explicit LoadedData(Say say) : say_(say) {}

    const WordSets* words(const std::string& commandsPath, const std::string& functionsPath);
    const syntax::BlockTable* blocks(const std::string& path);

private:
    Say say_;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<WordSets>> words_;
    std::map<std::string, std::unique_ptr<syntax::BlockTable>> tables_;
};

}  // namespace kelvra::cli
