// startup.cpp - the start-up sequence, in its fixed order, and the way a
// run's failure becomes the classic message and exit code.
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

#include <memory>

#include "app/held_listing.h"
#include "app/help_screen.h"
#include "app/option_parser.h"
#include "format/indenter.h"
#include "format/line_formatter.h"
#include "lister/file_lister.h"
#include "lister/listing_writer.h"
#include "text/failure.h"
#include "text/string_ops.h"
#include "text/sys.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"
#include "wordsets/word_set_loader.h"

namespace kelvra {

namespace {

// The run's records: built once, read by the lister and the formatter.
// Large (the word cache above all), so they live on the heap.
struct Run {
    ListerOptions options;
    CommandSet commands;
    FunctionSet functions;
    Indenter indenter;
    ListingState state;
    LineFormatter formatter{options, commands, functions, indenter};
};

constexpr std::string_view kTailTooLong = "the command line holds 255 characters or more";

CommandArgs argsFromTail(std::string_view tail)
{
    if (tail.size() >= Str::kCapacity) raiseRuntimeError(kErrorStringTooLong, kTailTooLong);
    return argsFromRawTail(tail);
}

CommandArgs readCommandLine(int argc, const char* const* argv, bool rawTail)
{
    char raw[1024];
    std::size_t rawLength = 0;
    if (rawTail && sys::rawCommandTail(raw, sizeof raw, &rawLength)) {
        if (rawLength >= Str::kCapacity) raiseRuntimeError(kErrorStringTooLong, kTailTooLong);
        return argsFromTail(std::string_view(raw, rawLength));
    }
    try {
        return argsFromList(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0));
    } catch (Failure& failure) {
        failure.cause = kTailTooLong;
        throw;
    }
}

// Warnings on standard error: "kelvra: CONTEXT: warning: TEXT".
class StderrWarnings final : public WarningSink {
public:
    explicit StderrWarnings(const sys::Ops& ops) : ops_(ops) {}
    void warn(std::string_view context, std::string_view text) override
    {
        std::string line = "kelvra: ";
        if (!context.empty()) {
            line.append(context);
            line += ": ";
        }
        line += "warning: ";
        line.append(text);
        line += '\n';
        ops_.writeError(line.data(), line.size());
    }

private:
    const sys::Ops& ops_;
};

// Further arguments that name files: only the first is listed, and the
// text of the others is read as options ("src/setup.prg" holds "/s"). A
// warning changes nothing else, so nothing here may end the run.
void warnOfFurtherFiles(Session& session, WarningSink& warnings, std::string_view rest)
{
    std::size_t begin = 0;
    while (begin < rest.size()) {
        std::size_t end = rest.find(' ', begin);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view word = rest.substr(begin, end - begin);
        bool names = false;
        try {
            names = !word.empty() && canOpenSourceFile(session.readers, word);
        } catch (const Failure&) {
            // A prefix too long to use: the listing tells of it if it needs one.
        }
        if (names) warnings.warn(word, "only one file is listed; use --check or --write for many");
        begin = end + 1;
    }
}

// Help screen, version or listing; a failure comes as Failure.
void startUp(Session& session, const CommandArgs& args, std::string_view programPath)
{
    Output& out = session.out;
    std::string_view path = trimmed(programPath);
    if (args.count == 1 && (args.firstArg == "--help" || args.firstArg == "--version")) {
        if (args.firstArg == "--help") {
            showHelp(out);
        } else {
            out.printLine(bannerLine());
        }
        return;
    }

    StderrWarnings warnings(session.ops);
    Str commandLine;
    Str fileName;
    bool firstIsFile = args.count > 0 && canOpenSourceFile(session.readers, args.firstArg);
    if (firstIsFile) {
        commandLine = toLower(allTrim(args.restArgs));
        fileName = args.firstArg;
    } else {
        commandLine = toLower(allTrim(args.tail));
    }
    if ((!firstIsFile && isBlank(commandLine)) || at("/h", commandLine) > 0) {
        // "/home/nosuch.prg" names no file, so it is read as options: "/h".
        Str first = fieldAt(args.tail, " ", 2);
        if (!firstIsFile && at("/h", toLower(first)) > 0 && !sameText(toLower(first), "/h")) {
            warnings.warn(first, "no such file; the \"/h\" in the name was read as the help option");
        }
        showHelp(out);
        return;
    }
    if (firstIsFile) warnOfFurtherFiles(session, warnings, args.restArgs);

    std::unique_ptr<Run> run(new Run);
    // A directory too long for the word sets' paths is found out when they
    // are joined to it (run-time error 303).
    loadWordSets(session.readers, sys::directoryOf(path), run->commands, run->functions);
    parseOptions(commandLine, run->options);
    if (!firstIsFile) fileName = fieldAt(args.tail, " ", 2);

    const sys::FileId output = session.ops.outputIdentity();
    if (!run->options.listIncludes || !output.valid) {
        ClassicWriter writer(out);
        FileLister lister(session.readers, run->options, run->state, run->formatter, writer);
        lister.setWarnings(&warnings);
        lister.setOutputFile(output);
        lister.list(fileName);
        return;
    }
    // An include may turn out to be the output file: the listing is held
    // until it is done (held_listing.h).
    auto held = std::make_unique<HeldListing>(fileio::platformOps(), session.ops, out, warnings);
    auto heldOut = std::make_unique<Output>(*held);
    ClassicWriter writer(*heldOut);
    FileLister lister(session.readers, run->options, run->state, run->formatter, writer);
    lister.setWarnings(&warnings);
    lister.setOutputFile(output);
    try {
        lister.list(fileName);
    } catch (const Failure& failure) {
        if (failure.cause == cause::kInputIsOutput) {
            held->drop();
            throw;
        }
        if (failure.exitCode != kExitWriteError && heldOut->flush()) held->release();
        throw;
    }
    if (!heldOut->flush()) raiseWriteError(heldOut->error());
    held->release();
}

}  // namespace

void writeClassicReport(Output& out, const Failure& failure)
{
    if (failure.exitCode == kExitRuntimeError) {
        char digits[6];
        unsigned value = failure.number;
        for (int i = 5; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out.printText("\r\n");
        out.printText(msg::kRuntimeReport);
        out.printText(std::string_view(digits, sizeof digits));
        out.printText("\r\n\r\n");
    } else if (failure.exitCode != kExitWriteError && !failure.message.empty()) {
        out.printLine(failure.message);
    }
}

std::string causeLine(const Failure& failure)
{
    if (failure.cause.empty()) return {};
    std::string line = "kelvra: ";
    if (!failure.context.empty()) {
        line += failure.context;
        line += ": ";
    }
    line += failure.cause;
    line += '\n';
    return line;
}

namespace {

// The run, its report and the final write; readArgs gives the command line.
template <typename ReadArgs>
int runGuarded(Session& session, ReadArgs readArgs, std::string_view programPath)
{
    int code = kExitOk;
    try {
        startUp(session, readArgs(), programPath);
    } catch (const Failure& failure) {
        code = failure.exitCode;
        std::string cause = causeLine(failure);
        try {
            writeClassicReport(session.out, failure);
        } catch (const Failure&) {
            code = kExitWriteError;
        }
        if (code != kExitWriteError && !cause.empty()) {
            // After what standard output holds, so that a terminal shows
            // the two in their order.
            if (!session.out.flush()) code = kExitWriteError;
            session.ops.writeError(cause.data(), cause.size());
        }
    }
    if (!session.out.flush()) {
        code = kExitWriteError;
        int error = session.out.error();
        if (!sys::isBrokenPipe(error)) {
            std::string text(msg::kWriteError);
            text += sys::errorText(error);
            text += '\n';
            session.ops.writeError(text.data(), text.size());
        }
    }
    return code;
}

}  // namespace

int runClassic(Session& session, int argc, const char* const* argv, std::string_view programPath,
               bool rawTail)
{
    return runGuarded(
        session, [&] { return readCommandLine(argc, argv, rawTail); }, programPath);
}

int runClassicTail(Session& session, std::string_view tail, std::string_view programPath)
{
    return runGuarded(
        session, [&] { return argsFromTail(tail); }, programPath);
}

int runMain(int argc, const char* const* argv)
{
    sys::initConsole();
    const sys::Ops& ops = sys::platformOps();
    char pathBuffer[4096];
    std::size_t n = ops.programPath(pathBuffer, sizeof pathBuffer);
    std::string_view path(pathBuffer, n);
    if (n == 0 && argc > 0) path = argv[0];
    StdoutSink sink(ops);
    auto session = std::make_unique<Session>(ops, sink);
    return runClassic(*session, argc, argv, path, true);
}

}  // namespace kelvra
