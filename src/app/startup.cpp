// startup.cpp - the start-up sequence, in its fixed order.
//
// Nothing is written before the help decision, and the help screen needs
// no word set. The options and "/h" are read from the lower-cased command
// line; the file name keeps the letter case it was typed in.
//
// A first argument that names a readable file is taken as the file name
// whole and left out of the text the options are read from: on systems
// whose paths are written with "/", an ordinary path such as
// "/home/ann/prog.prg" would otherwise be read as options ("/h" among
// them). Any other first argument is read by the traditional rules.
#include "app/startup.h"

#include <optional>

#include "app/help_screen.h"
#include "app/lister_options.h"
#include "app/option_parser.h"
#include "format/indenter.h"
#include "format/line_formatter.h"
#include "lister/classic_writer.h"
#include "lister/file_lister.h"
#include "lister/listing_state.h"
#include "text/console.h"
#include "text/line_reader.h"
#include "text/string_ops.h"
#include "text/sys.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"
#include "wordsets/word_set_loader.h"

namespace kelvra {

namespace {

// Whether the lister would open this name, by itself or under the prefix.
bool namesReadableFile(std::string_view name)
{
    if (canOpenTextFile(name)) return true;
    Str prefix = includePrefix();
    if (prefix.empty() || prefix.size() + name.size() >= Str::kCapacity) return false;
    return canOpenTextFile(concat(prefix, name));
}

// The path up to and including its last separator; empty without one. A
// directory too long for the word sets' paths is found out when they are
// joined to it (run-time error 303).
std::string_view directoryOf(std::string_view path)
{
    std::size_t cut = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (sys::isSeparator(path[i])) cut = i + 1;
    }
    return path.substr(0, cut);
}


// The run's records: built once, read by the lister and the formatter.
struct Run {
    ListerOptions options;
    CommandSet commands;
    FunctionSet functions;
    Indenter indenter;
    ListingState state;
};

}  // namespace

void runStartUp(const CommandArgs& args, std::string_view programPath)
{
    std::string_view path = trimmed(programPath);
    if (args.count == 1 && (args.firstArg == "--help" || args.firstArg == "--version")) {
        if (args.firstArg == "--help") showHelp();
        printLine(bannerLine());
        exitProgram(0);
    }

    Str commandLine;
    Str fileName;
    bool firstIsFile = args.count > 0 && namesReadableFile(args.firstArg);
    if (firstIsFile) {
        commandLine = toLower(allTrim(args.restArgs));
        if (at("/h", commandLine) > 0) showHelp();
        fileName = args.firstArg;
    } else {
        commandLine = toLower(allTrim(args.tail));
        if (isBlank(commandLine) || at("/h", commandLine) > 0) showHelp();
    }

    static Run run;  // large tables: kept out of the stack
    run = Run{};
    WordSetLoader::load(directoryOf(path), run.commands, run.functions);
    parseOptions(commandLine, run.options);
    if (!firstIsFile) fileName = fieldAt(args.tail, " ", 2);

    static std::optional<LineFormatter> formatter;  // holds the word cache
    formatter.emplace(run.options, run.commands, run.functions, run.indenter);
    ClassicWriter writer;
    FileLister lister(run.options, run.state, *formatter, writer);
    lister.list(fileName);
}

int runMain(int argc, const char* const* argv)
{
    sys::initConsole();
    int code = 0;
    try {
        char raw[1024];
        std::size_t rawLength = 0;
        CommandArgs args;
        if (sys::rawCommandTail(raw, sizeof raw, &rawLength)) {
            if (rawLength >= Str::kCapacity) runtimeError(kErrorStringTooLong);
            args = argsFromRawTail(std::string_view(raw, rawLength));
        } else {
            args = argsFromList(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0));
        }
        char pathBuffer[4096];
        std::size_t n = sys::ops().programPath(pathBuffer, sizeof pathBuffer);
        std::string_view path(pathBuffer, n);
        if (n == 0 && argc > 0) path = argv[0];
        runStartUp(args, path);
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    if (!flushOutput()) code = kExitWriteError;
    return code;
}

}  // namespace kelvra
