// html_mode.cpp - the front end of the HTML listing.
//
// The options are read with CLI11. The page is made in two passes over the
// listing: the first only counts (the files and their lines, the widest
// line) and finds every error that would stop the listing, with nothing
// written; the second streams the page. A stopped listing therefore gives
// its message on standard error, its exit code, and no half page.
#include "cli/html_mode.h"

#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/help_screen.h"
#include "app/lister_options.h"
#include "format/indenter.h"
#include "format/line_formatter.h"
#include "lister/file_lister.h"
#include "lister/html_writer.h"
#include "lister/listing_state.h"
#include "text/code_page.h"
#include "text/console.h"
#include "text/str.h"
#include "text/string_ops.h"
#include "text/sys.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"
#include "wordsets/word_set_loader.h"

namespace kelvra {

namespace {

struct HtmlModeOptions {
    ListerOptions listing;
    bool classicComments = false;  // taken; the comment modes come later
    bool html = false;
    std::string file;
    std::string title;
    std::string encoding = "cp437";
};

// The options shared with the format mode: letter case, tab size, comments.
void addFormatOptions(CLI::App& app, ListerOptions& options, bool& classicComments)
{
    const std::map<std::string, std::uint16_t> cases = {
        {"upper", 0}, {"capitalize", 1}, {"lower", 2}, {"asis", 3},
        {"0", 0},     {"1", 1},          {"2", 2},     {"3", 3},
    };
    const auto caseOption = [&](const char* name, std::uint16_t& field, const char* what) {
        app.add_option(name, field, std::string("letter case of ") + what +
                                        ": upper, capitalize, lower or asis (0 to 3; default lower)")
            ->transform(CLI::CheckedTransformer(cases, CLI::ignore_case))
            ->type_name("CASE");
    };
    caseOption("--commands", options.commandCase, "command words");
    caseOption("--functions", options.functionCase, "function names");
    caseOption("--variables", options.variableCase, "variables");
    app.add_option("--tab-size", options.tabSize, "indentation of a block level (default 3)")
        ->check(CLI::Range(0, 99))
        ->type_name("N");
    app.add_flag("--strip-comments", options.stripComments, "leave out comments (as /S)");
    app.add_flag("--classic-comments", classicComments, "comments as the classic listing reads them");
}

void addHtmlOptions(CLI::App& app, HtmlModeOptions& o)
{
    app.add_flag("--html", o.html, "write the listing as an HTML page")->required();
    addFormatOptions(app, o.listing, o.classicComments);
    app.add_flag("--include", o.listing.listIncludes, "list included files in place (as /I)");
    app.add_option("--page-length", o.listing.pageLength,
                   "pages of N lines with headers and line numbers (as /P)")
        ->check(CLI::Range(1, 65535))
        ->type_name("N");
    app.add_option("--title", o.title, "title of the page (default: the file name)")->type_name("TEXT");
    app.add_option("--encoding", o.encoding,
                   "code page of bytes 128 to 255: cp437 (default), utf-8, latin1, ...")
        ->type_name("NAME");
    app.add_option("FILE", o.file, "the program to list")->required();
}

void writeError(std::string_view text)
{
    sys::ops().writeError(text.data(), text.size());
}

// The messages of a stopped listing, as the console collected them (CR LF
// before each line), on standard error, one line each.
void reportStop(std::string_view messages)
{
    std::string text;
    for (char c : messages) {
        if (c == '\r') continue;
        if (c == '\n' && (text.empty() || text.back() == '\n')) continue;
        text.push_back(c);
    }
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    writeError(text);
}

std::string_view directoryOf(std::string_view path)
{
    std::size_t cut = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (sys::isSeparator(path[i])) cut = i + 1;
    }
    return path.substr(0, cut);
}

// The records of one run, too large for the stack.
struct Run {
    CommandSet commands;
    FunctionSet functions;
};

// One listing of the file through the writer, with fresh counters and
// indentation.
void listThrough(const HtmlModeOptions& o, const Run& run, ListingWriter& writer)
{
    Indenter indenter;
    ListingState state;
    auto formatter = std::make_unique<LineFormatter>(o.listing, run.commands, run.functions, indenter);
    FileLister lister(o.listing, state, *formatter, writer);
    lister.list(o.file);
}

}  // namespace

int runHtmlMode(int argc, const char* const* argv)
{
    sys::initConsole();
    HtmlModeOptions o;
    CLI::App app("Writes a TALIM program listing as one self-contained HTML page.", "kelvra");
    addHtmlOptions(app, o);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            std::string help = app.help();
            printText(help);
            return flushOutput() ? 0 : kExitWriteError;
        }
        writeError(std::string("kelvra: ") + e.what() + "\n");
        return kExitUsage;
    }
    o.listing.numbering = app.count("--page-length") > 0;
    if (o.title.empty()) o.title = o.file;
    CodePage codePage;
    if (!codePage.load(o.encoding)) {
        writeError("kelvra: unknown encoding " + o.encoding + "\n");
        return kExitUsage;
    }

    char pathBuffer[4096];
    std::size_t n = sys::ops().programPath(pathBuffer, sizeof pathBuffer);
    std::string_view programPath(pathBuffer, n);
    if (n == 0 && argc > 0) programPath = argv[0];

    bool rendering = false;
    int code = 0;
    try {
        if (o.file.size() >= Str::kCapacity) runtimeError(kErrorStringTooLong);
        auto run = std::make_unique<Run>();
        WordSetLoader::load(directoryOf(trimmed(programPath)), run->commands, run->functions);
        HtmlOutline outline;
        OutlineWriter counter(outline);
        listThrough(o, *run, counter);

        rendering = true;
        HtmlSettings settings;
        settings.title = o.title;
        settings.pageLength = o.listing.numbering ? o.listing.pageLength : 0;
        settings.listIncludes = o.listing.listIncludes;
        auto page = std::make_unique<HtmlWriter>(settings, outline, codePage, run->commands, run->functions);
        page->begin();
        listThrough(o, *run, *page);
        page->end();
    } catch (const ProgramExit& exit) {
        code = exit.code;
        if (!rendering) {
            // Nothing of the page has been made: the messages go to
            // standard error and standard output stays empty.
            reportStop(pendingOutput());
            discardOutput();
        }
    }
    if (!flushOutput() && code == 0) code = kExitWriteError;
    return code;
}

}  // namespace kelvra
