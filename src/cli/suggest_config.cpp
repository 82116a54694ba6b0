// suggest_config.cpp - the configuration that changes the fewest lines.
//
// The files are read once and formatted in memory by the real formatter,
// the jobs sharing the files. The layout is found by descent over one key
// at a time from the defaults (tab size, routine-bodies, case-indent,
// directives-at, continuation, style), taking a value only when it changes
// fewer lines, until a round changes nothing. The letter cases are counted
// as written: each role's words are recased to each case in turn, and a word
// that changes under one case is not written in it; a role takes the case
// at least nine in ten of its words are written in, else it keeps theirs.
// An option given on the command line fixes its key.
#include "cli/suggest_config.h"

#include <CLI/CLI.hpp>
#include <dtl/dtl.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/config.h"
#include "cli/file_io.h"
#include "cli/file_walk.h"
#include "cli/header_finder.h"
#include "cli/mode_options.h"
#include "format/file_formatter.h"
#include "text/sys.h"

namespace kelvra::cli {

namespace {

// Shared by the command line, loading, reading and formatting failures; a run that still prints a
// proposal can also end with it.
constexpr int kExitFailed = 2;
// A case slot holds 0, 1 or 2 for a real letter case and 3 for leaving words as written; caseName
// spells the same numbers out.
constexpr std::uint16_t kKeep = 3;

// Joins text and line end first so that each message goes out in one write. Also handed to
// LoadedData as its way of reporting.
void say(const std::string& text)
{
    std::string line = text + "\n";
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fflush(stderr);
}

struct Arguments {
    ModeOptions common;
    // 0 stands for not given; runSuggestConfig then takes the hardware thread count.
    unsigned jobs = 0;
    std::vector<std::string> excludes;
    bool noIgnore = false;
    bool forceExclude = false;
    std::vector<std::string> paths;
};

// The keys the search sets.
struct Candidate {
    // These initial values are the defaults of the search: a plain Candidate{} gives the "with the
    // defaults" count, and fixedStart departs from them only where an option says so.
    bool structured = true;
    std::uint16_t tabSize = 3;
    bool routineBodiesIndented = true;
    syntax::CaseIndent caseIndent = syntax::CaseIndent::Flat;
    syntax::Directives directives = syntax::Directives::Column0;
    syntax::Continuation continuation = syntax::Continuation::Keep;
    syntax::CaseSettings cases;  // all kept

    // Identifies a candidate in Search's memo, so a field added to Candidate must be added here
    // too, or two different settings would share one count. The slash ends the tab size, which may
    // have more than one digit: the default layout's key begins "13/1".
    [[nodiscard]] std::string key() const
    {
        return std::to_string(structured) + std::to_string(tabSize) + "/" + std::to_string(routineBodiesIndented) +
               std::to_string(static_cast<int>(caseIndent)) + std::to_string(static_cast<int>(directives)) +
               std::to_string(static_cast<int>(continuation)) + std::to_string(cases.commands) +
               std::to_string(cases.functions) + std::to_string(cases.variables) + std::to_string(cases.directives);
    }
};

// What applies to the files of one configuration, but for the keys searched.
struct Profile {
    FileFormatSettings settings;
    std::vector<std::string> includeDirs;
    // Not owned. Profiles::make drops a profile whose word sets did not load, so this is not null
    // in any profile the search sees.
    const WordSets* words = nullptr;
};

// The text stays unchanged while the search runs, since line views and word offsets point into it.
struct Source {
    std::string path;
    std::string text;
    // Index into Profiles::all().
    int profile = 0;
    // The count linesOf gives for text; it is the price of the file when a candidate cannot format
    // it.
    std::size_t lines = 0;
    bool failed = false;  // cannot be formatted with the defaults: left out
};

// A job's headers, kept from one evaluation to the next.
struct Worker {
    // Keyed by the modernComments option because a finder is built for one value of it, so a
    // worker holds at most two. Each worker belongs to one thread at a time, hence no lock.
    std::map<bool, std::unique_ptr<HeaderFinder>> headers;
    HeaderFinder& headersFor(const Source& source, const Profile& profile)
    {
        auto& slot = headers[profile.settings.options.modernComments];
        if (!slot) {
            slot = std::make_unique<HeaderFinder>(fileio::platformOps(), profile.settings.options.modernComments);
        }
        // A finder serves many files in turn, so it must be pointed at the current one before each
        // use.
        slot->setFile(source.path, profile.includeDirs);
        return *slot;
    }
};

// The lines of text, each with its line end.
std::vector<std::string_view> linesOf(std::string_view text)
{
    // The views point into text, which must outlive them. Empty text has no lines; "a\nb" has two,
    // "a\n" and "b", so a missing final line end makes a line differ from one that has it.
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// Counts lines of before that do not survive in after. The result never exceeds the number of
// lines in before, which keeps it comparable with the whole-file count charged for a failure.
std::size_t changedLines(std::string_view before, std::string_view after)
{
    if (before == after) return 0;
    const std::vector<std::string_view> a = linesOf(before);
    const std::vector<std::string_view> b = linesOf(after);
    std::size_t changed = 0;
    // With equal counts lines are compared by position, which is cheap and covers formatting that
    // neither adds nor removes lines.
    if (a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i] ? 1 : 0;
        return changed;
    }
    dtl::Diff<std::string_view, std::vector<std::string_view>> diff(a, b);
    diff.compose();
    // A replaced line shows up in the edit script as a deletion and an insertion; counting
    // deletions alone counts it once. Going from a, b, c to a, c gives 1.
    for (const auto& e : diff.getSes().getSequence()) changed += e.second.type == dtl::SES_DELETE ? 1 : 0;
    return changed;
}

// Returns a view into the same buffer, not a copy; markChangedWords subtracts pointers to turn it
// back into an offset.
std::string_view trimmedLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// Tests ASCII ranges directly, so the result does not depend on the locale and bytes from 128 up
// end a word.
bool wordByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

const char* caseName(std::uint16_t c)
{
    switch (c) {
    case 0: return "upper";
    case 1: return "capitalize";
    case 2: return "lower";
    default: return "keep";
    }
}

// Evaluates candidates over all the files. The first call should be changed() with a failures
// list, as that marks the files later calls skip. Sources and profiles are held by reference and
// must outlive the search; jobs must be at least 1, because the calling thread uses the first
// worker.
class Search {
public:
    Search(std::vector<Source>& sources, const std::vector<Profile>& profiles, unsigned jobs)
        : sources_(sources), profiles_(profiles), workers_(jobs)
    {
    }

    // The lines all files change under c; failures are recorded for the
    // files of failures (when not null) and counted as wholly changed.
    std::size_t changed(const Candidate& c, std::vector<std::string>* failures = nullptr)
    {
        const std::string key = c.key();
        // A call that wants failures is always run in full, since the memo holds totals and no
        // reasons. Later calls with the same key take the stored total, which makes repeated
        // trials in bestLayout nearly free.
        if (auto found = memo_.find(key); found != memo_.end() && failures == nullptr) return found->second;
        std::vector<std::size_t> counts(sources_.size(), 0);
        std::vector<std::string> reasons(sources_.size());
        // The callback runs on several threads at once. Each file index is handed out once, so
        // writing only to element i of vectors sized beforehand needs no lock.
        forEachFile(c, [&](std::size_t i, bool ok, const std::string& out, const FileFormatFailure& failure) {
            // Charging a failed file all its lines steers the descent away from settings that
            // cannot format it, without dropping the file from the comparison.
            counts[i] = ok ? changedLines(sources_[i].text, out) : sources_[i].lines;
            if (!ok) reasons[i] = failure.reason;
        });
        std::size_t total = 0;
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            if (sources_[i].failed) continue;
            if (failures != nullptr && !reasons[i].empty()) {
                // Set after the threads have joined, as the workers read this flag without
                // synchronisation. From here on the file is out of every total and every word
                // count.
                sources_[i].failed = true;
                failures->push_back(sources_[i].path + ": " + reasons[i]);
                continue;
            }
            total += counts[i];
        }
        memo_[key] = total;
        return total;
    }

    // For the role (0 commands, 1 functions, 2 variables, 3 directives)
    // under the layout of c: the case at least nine in ten of its words are
    // written in, else keep.
    std::uint16_t caseOf(const Candidate& c, int role)
    {
        // For each word of the role, by where it starts: the cases it
        // changes under, one bit each.
        std::vector<std::map<std::size_t, std::uint8_t>> masks(sources_.size());
        // One formatting pass per letter case. A word that a pass leaves alone is already written
        // in that case, so the masks record the opposite of what is wanted and are inverted when
        // counted.
        for (std::uint16_t form = 0; form < 3; ++form) {
            Candidate recased = c;
            // Clears cases already chosen for earlier roles, so that the words that change are
            // those of this role alone.
            recased.cases = {};
            std::uint16_t* slots[] = {&recased.cases.commands, &recased.cases.functions, &recased.cases.variables,
                                      &recased.cases.directives};
            *slots[role] = form;
            forEachFile(recased, [&](std::size_t i, bool ok, const std::string& out, const FileFormatFailure&) {
                if (ok) markChangedWords(sources_[i].text, out, form, masks[i]);
            });
        }
        std::size_t words = 0;
        std::size_t written[3] = {};
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            if (sources_[i].failed) continue;
            // A mask of 6 (binary 110) means the word changed under cases 1 and 2 but not 0, so it
            // counts as written in upper. A mask of 7 counts as a word but for none of the cases;
            // a mask of 3 counts for lower.
            for (const auto& [start, mask] : masks[i]) {
                ++words;
                for (int form = 0; form < 3; ++form) written[form] += (mask & (1u << form)) == 0 ? 1 : 0;
            }
        }
        // max_element returns the first maximum, so a tie goes to upper before capitalize before
        // lower.
        const auto best = static_cast<std::uint16_t>(std::max_element(written, written + 3) - written);
        // Compares in integers to avoid rounding: 9 of 10 words gives 90 >= 90 and takes the case,
        // 8 of 9 gives 80 >= 81 and keeps. Without the words > 0 test a role with no words would
        // pass as 0 >= 0 and get upper.
        return words > 0 && written[best] * 10 >= words * 9 ? best : kKeep;
    }

private:
    // Formats each file not marked failed once under c and calls done from the thread that did it,
    // in no fixed order. Returns when all files are finished, so the caller may then read what
    // done stored.
    template <typename Done>
    void forEachFile(const Candidate& c, Done done)
    {
        // The threads draw indexes from this shared counter, so a thread with short files goes on
        // to take more instead of waiting for one with long files.
        std::atomic<std::size_t> next{0};
        auto work = [&](Worker& worker) {
            // Formatters carry the settings of c and so last for this call only, one per profile
            // and thread; the header finders in Worker do not depend on c and are kept.
            std::map<int, std::unique_ptr<FileFormatter>> formatters;
            std::string out;
            for (std::size_t i = next++; i < sources_.size(); i = next++) {
                const Source& source = sources_[i];
                if (source.failed) continue;
                const Profile& profile = profiles_[static_cast<std::size_t>(source.profile)];
                auto& formatter = formatters[source.profile];
                if (!formatter) {
                    formatter = std::make_unique<FileFormatter>(settingsOf(c, profile), profile.words->commands(),
                                                                profile.words->functions());
                }
                // The buffer is reused from file to file and must be emptied before each, or the
                // last output would remain in front.
                out.clear();
                FileFormatFailure failure;
                const bool ok = formatter->format(source.text, out, failure, &worker.headersFor(source, profile));
                done(i, ok, out, failure);
            }
        };
        std::vector<std::thread> threads;
        // std::ref passes the worker itself: it owns unique_ptrs and cannot be copied, and its
        // headers must survive the call. The calling thread takes worker 0, so N jobs start N - 1
        // threads.
        for (std::size_t k = 1; k < workers_.size(); ++k) threads.emplace_back(work, std::ref(workers_[k]));
        work(workers_[0]);
        // The closures refer to locals of this function and to c and done, so no thread may
        // outlive it.
        for (std::thread& t : threads) t.join();
    }

    static FileFormatSettings settingsOf(const Candidate& c, const Profile& profile)
    {
        // Starts from the profile, so that what is not searched stays as the project configured
        // it, then overwrites each searched key, even those the project's own configuration sets.
        FileFormatSettings s = profile.settings;
        s.verify = false;  // nothing is written: only lines are counted
        s.structured = c.structured;
        // The tab size lives in two places, the options and the layout, and both have to agree.
        s.options.tabSize = c.tabSize;
        s.layout.tabSize = c.tabSize;
        s.layout.routineBodiesIndented = c.routineBodiesIndented;
        s.layout.caseIndent = c.caseIndent;
        s.layout.directives = c.directives;
        s.layout.continuation = c.continuation;
        s.cases = c.cases;
        return s;
    }

    // Recasing writes over the words themselves: the lines differ only
    // in their blanks at the ends and in the words that changed.
    static void markChangedWords(std::string_view before, std::string_view after, std::uint16_t form,
                                 std::map<std::size_t, std::uint8_t>& masks)
    {
        const std::vector<std::string_view> a = linesOf(before);
        const std::vector<std::string_view> b = linesOf(after);
        // Lines are paired by position, so with different line counts no pairing can be relied on
        // and nothing is marked.
        if (a.size() != b.size()) return;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::string_view x = trimmedLine(a[i]);
            const std::string_view y = trimmedLine(b[i]);
            // Byte k of one line matches byte k of the other only when the trimmed lengths are
            // equal.
            if (x == y || x.size() != y.size()) continue;
            // The offset is taken in the original text, which is the same for all three passes, so
            // the marks for one word meet under one key even though the output differs.
            const std::size_t base = static_cast<std::size_t>(x.data() - before.data());
            for (std::size_t k = 0; k < x.size(); ++k) {
                if (x[k] == y[k]) continue;
                // The first byte that differs need not be the word's first: "Use" against "USE"
                // differs at byte 1, and stepping back gives 0. On a line whose trimmed text
                // begins at offset 40 the word's key is 40 in each pass.
                std::size_t start = k;
                while (start > 0 && wordByte(x[start - 1])) --start;
                // Adds the bit for this case: form 2 sets 4, so a word already marked by form 1
                // goes from 2 to 6. The rest of the word is then skipped.
                masks[base + start] |= static_cast<std::uint8_t>(1u << form);
                while (k + 1 < x.size() && wordByte(x[k + 1])) ++k;
            }
        }
    }

    std::vector<Source>& sources_;
    const std::vector<Profile>& profiles_;
    std::vector<Worker> workers_;
    std::map<std::string, std::size_t> memo_;
};

// Descent over one key at a time, taking a value only when it changes fewer
// lines; keys the options fix stay.
Candidate bestLayout(Search& search, Candidate start, const ModeOptions& fixed)
{
    // The letter cases of start are carried along unchanged; they are settled after the layout.
    // The result is the best found by single-key steps, not by trying all combinations.
    Candidate best = start;
    std::size_t bestCount = search.changed(best);
    auto tryValue = [&](Candidate c) {
        const std::size_t n = search.changed(c);
        // Strictly fewer, so a tie keeps the value already held, which favours the defaults and
        // keeps equal settings from alternating.
        if (n < bestCount) {
            best = c;
            bestCount = n;
            return true;
        }
        return false;
    };
    // A later round is needed because one key can change what another costs, for example a tab
    // size that pays off only after the style has switched. The bound of 8 caps the work should
    // improvements keep coming.
    for (int round = 0; round < 8; ++round) {
        bool moved = false;
        // Tests whether the option was given, not its value: a given value equal to the default
        // fixes the key as well.
        if (!fixed.tabSize) {
            for (std::uint16_t t = 1; t <= 8; ++t) {
                // Copies the current best, not the start, so an improvement found a moment ago is
                // kept while the next value is tried.
                Candidate c = best;
                c.tabSize = t;
                // tryValue stands first so that it is called even when moved is already true; the
                // other way round the short circuit would skip the remaining trials.
                moved = tryValue(c) || moved;
            }
        }
        if (!fixed.routineBodiesIndented) {
            Candidate c = best;
            c.routineBodiesIndented = !c.routineBodiesIndented;
            moved = tryValue(c) || moved;
        }
        if (!fixed.caseNested) {
            Candidate c = best;
            c.caseIndent = c.caseIndent == syntax::CaseIndent::Flat ? syntax::CaseIndent::Nested : syntax::CaseIndent::Flat;
            moved = tryValue(c) || moved;
        }
        if (!fixed.directivesAt) {
            // One of the three is the value already held; its total comes from the memo and cannot
            // be lower than itself, so it does no harm.
            for (syntax::Directives d :
                 {syntax::Directives::Column0, syntax::Directives::Nested, syntax::Directives::Keep}) {
                Candidate c = best;
                c.directives = d;
                moved = tryValue(c) || moved;
            }
        }
        if (!fixed.continuationIndent) {
            Candidate c = best;
            c.continuation = c.continuation == syntax::Continuation::Keep ? syntax::Continuation::Indent
                                                                         : syntax::Continuation::Keep;
            moved = tryValue(c) || moved;
        }
        if (!fixed.structured) {
            Candidate c = best;
            c.structured = !c.structured;
            moved = tryValue(c) || moved;
        }
        if (!moved) break;
    }
    return best;
}

std::string tomlOf(const Candidate& c)
{
    std::string out;
    out += std::string("style = \"") + (c.structured ? "structured" : "classic") + "\"\n";
    out += "tab-size = " + std::to_string(c.tabSize) + "\n";
    // These keys shape the structured layout, so with the classic style they are left out of the
    // printed file, whatever values the search ended with.
    if (c.structured) {
        out += std::string("routine-bodies = \"") + (c.routineBodiesIndented ? "indented" : "flat") + "\"\n";
        out += std::string("case-indent = \"") + (c.caseIndent == syntax::CaseIndent::Nested ? "nested" : "flat") +
               "\"\n";
        out += std::string("directives-at = \"") +
               (c.directives == syntax::Directives::Nested ? "nested"
                : c.directives == syntax::Directives::Keep ? "keep"
                                                           : "column0") +
               "\"\n";
        out += std::string("continuation = \"") +
               (c.continuation == syntax::Continuation::Indent ? "indent" : "keep") + "\"\n";
    }
    // The case keys are written for both styles, also when the value is "keep".
    out += std::string("commands = \"") + caseName(c.cases.commands) + "\"\n";
    out += std::string("functions = \"") + caseName(c.cases.functions) + "\"\n";
    out += std::string("variables = \"") + caseName(c.cases.variables) + "\"\n";
    out += std::string("directives = \"") + caseName(c.cases.directives) + "\"\n";
    return out;
}

constexpr const char* kHelp =
    "Usage: kelvra --suggest-config [OPTION]... PATH...\n"
    "Print the kelvra.toml that changes the fewest lines of the files: style, tab\n"
    "size, the layout's keys and the letter cases (a role takes the case nine in\n"
    "ten of its words are written in, else keep). Standard error tells how many\n"
    "lines change with it and with the defaults. No file is changed.\n"
    "\n"
    "A PATH is a file, or a directory walked for files ending in .prg, .ch or .hdr.\n"
    "Word sets, include directories, comments and the block table come from the\n"
    "nearest kelvra.toml as in the format mode; the keys searched do not.\n"
    "A key set by one of these options is not searched but taken as given:\n"
    "  --commands=CASE  --functions=CASE  --variables=CASE  --directives=CASE\n"
    "  --tab-size=N  --style=WORD  --routine-bodies=WORD  --case-indent=WORD\n"
    "  --directives-at=WORD  --continuation=WORD\n"
    "\n"
    "  --classic-comments    only '*' and '&&' start comments\n"
    "  --block-table=FILE    the blocks of the structured layout\n"
    "  --jobs=N              files formatted at once (default: the hardware threads)\n"
    "  --exclude=GLOB        skip the paths that match GLOB (repeatable)\n"
    "  --no-ignore           take the files git's ignore rules leave out\n"
    "  --force-exclude       exclude and ignore named files too\n"
    "  --config=FILE         read FILE instead of the nearest kelvra.toml\n"
    "  --no-config           read no configuration file\n"
    "  -h, --help            show this help\n"
    "  --                    the arguments after it are PATHs\n"
    "\n"
    "Exit status: 0 done; 2 a file could not be read or formatted (it is left out\n"
    "of the counts), or the command line or configuration is wrong.\n";

// Gives the usage exit code back so that callers can report and return in one statement.
int usageFailure(const std::string& message)
{
    say(message);
    say("Try 'kelvra --suggest-config --help' for more information.");
    return kExitFailed;
}

// Parses the command line; returns -1 to go on, else the exit code.
int parseArguments(int argc, const char* const* argv, Arguments& args)
{
    CLI::App app("", "kelvra --suggest-config");
    app.set_help_flag("-h,--help", "show this help");
    addModeOptions(app, args.common);
    addJobsOption(app, args.jobs);
    // One value per --exclude: otherwise a PATH that follows the glob could be taken as a further
    // glob.
    app.add_option("--exclude", args.excludes, "skip paths matching GLOB")->type_name("GLOB")->allow_extra_args(false);
    app.add_flag("--no-ignore", args.noIgnore, "take the files git's ignore rules leave out");
    app.add_flag("--force-exclude", args.forceExclude, "exclude and ignore named files too");
    app.add_option("PATH", args.paths, "files and directories")->type_name("");
    try {
        std::vector<std::string> rest;
        // CLI11 takes a vector of arguments in reverse order, so they are added last to first,
        // without the program name and the mode option. For "--jobs=2 src" the vector is "src",
        // "--jobs=2".
        for (int i = argc - 1; i >= 2; --i) rest.emplace_back(argv[i]);
        app.parse(rest);
    } catch (const CLI::CallForHelp&) {
        const std::string_view help = kHelp;
        int error = 0;
        // Help that was asked for goes to standard output and is a success unless the write fails.
        return fileio::platformOps().writeStdout(help.data(), help.size(), &error) ? 0 : kExitFailed;
    } catch (const CLI::ExtrasError&) {
        // CallForHelp and ExtrasError derive from ParseError, so their handlers have to come
        // before the general one. Among leftovers, one that looks like an option is named first,
        // as the likelier cause; a lone "-" does not count as one.
        for (const std::string& a : app.remaining()) {
            if (a.size() > 1 && a[0] == '-') return usageFailure("kelvra: unrecognized option '" + a + "'");
        }
        return usageFailure("kelvra: unexpected argument '" +
                            (app.remaining().empty() ? std::string() : app.remaining().front()) + "'");
    } catch (const CLI::ParseError& e) {
        return usageFailure(std::string("kelvra: ") + e.what());
    }
    if (std::count(args.paths.begin(), args.paths.end(), "-") > 0) {
        return usageFailure("kelvra: --suggest-config reads files, not standard input");
    }
    if (args.paths.empty()) return usageFailure("kelvra: no PATH given");
    if (!args.common.configFile.empty() && args.common.noConfig) {
        return usageFailure("kelvra: --config and --no-config exclude each other");
    }
    return -1;
}

// The profiles of the configurations met, with their word sets and block
// tables loaded once each; false, reported, when one cannot be loaded.
class Profiles {
public:
    // Keeps a reference to options, which must outlive this object.
    Profiles(const ModeOptions& options, std::string programDirectory)
        : options_(options), programDirectory_(std::move(programDirectory))
    {
    }

    int indexOf(const ProjectConfig* config)
    {
        // Configurations are told apart by address, so the objects must stay where they are while
        // this map is in use. Files under the same configuration share one profile.
        if (auto found = byConfig_.find(config); found != byConfig_.end()) return found->second;
        const int index = make(config);
        byConfig_[config] = index;
        return index;
    }

    [[nodiscard]] const std::vector<Profile>& all() const { return profiles_; }

private:
    // Returns the new profile's index, or -1 when its words or blocks are missing; nothing is
    // added to profiles_ in that case, so earlier indexes remain valid.
    int make(const ProjectConfig* config)
    {
        const FileSettings settings = settingsFor(config, options_, programDirectory_);
        Profile p;
        p.settings = formatterSettings(settings);
        p.includeDirs = settings.includeDirs;
        p.words = data_.words(settings.commandsPath, settings.functionsPath);
        if (p.words == nullptr) return -1;
        // The structured layout may be tried whatever the configuration says.
        p.settings.blocks = data_.blocks(settings.blocksPath);
        if (p.settings.blocks == nullptr) return -1;
        profiles_.push_back(std::move(p));
        return static_cast<int>(profiles_.size() - 1);
    }

    const ModeOptions& options_;
    std::string programDirectory_;
    std::map<const ProjectConfig*, int> byConfig_;
    LoadedData data_{say};
    std::vector<Profile> profiles_;
};

// The start of the search: the defaults, with the keys the options fix.
Candidate fixedStart(const ModeOptions& o)
{
    Candidate c;
    c.structured = o.structured.value_or(c.structured);
    c.tabSize = o.tabSize.value_or(c.tabSize);
    c.routineBodiesIndented = o.routineBodiesIndented.value_or(c.routineBodiesIndented);
    // These options hold a bool where the candidate holds an enum, so value_or cannot be used as
    // for the other keys.
    if (o.caseNested) c.caseIndent = *o.caseNested ? syntax::CaseIndent::Nested : syntax::CaseIndent::Flat;
    c.directives = o.directivesAt.value_or(c.directives);
    if (o.continuationIndent) {
        c.continuation = *o.continuationIndent ? syntax::Continuation::Indent : syntax::Continuation::Keep;
    }
    return c;
}

}  // namespace

bool isSuggestConfigOption(std::string_view first)
{
    return first == "--suggest-config";
}

// Works in a fixed order: configurations and files first, then the count with the defaults, which
// also weeds out files that cannot be formatted, then the layout, then the letter cases under that
// layout. Only the proposal goes to standard output; all messages go to standard error, so the
// output can be redirected into a kelvra.toml.
int runSuggestConfig(int argc, const char* const* argv, std::string_view programPath)
{
    Arguments args;
    if (int code = parseArguments(argc, argv, args); code >= 0) return code;
    ProjectConfig fixed;
    const bool haveFixed = !args.common.configFile.empty();
    if (haveFixed) {
        std::string error;
        if (!loadConfig(args.common.configFile, fixed, error)) {
            say("kelvra: " + error);
            return kExitFailed;
        }
    }
    // Holds a pointer to fixed, which is therefore declared in this scope and outlives the finder.
    ConfigFinder configs(args.common.noConfig, haveFixed ? &fixed : nullptr);
    WalkResult walk = walkPaths(args.paths, {args.excludes, !args.noIgnore, args.forceExclude, {}}, configs);
    for (const std::string& e : configs.errors) say("kelvra: " + e);
    // A wrong configuration ends the run, as the settings of its files would be unknown; errors
    // from the walk merely set the exit code, and the files that were found are still used.
    if (!configs.errors.empty()) return kExitFailed;
    for (const std::string& w : walk.warnings) say("kelvra: " + w);
    int code = 0;
    for (const std::string& e : walk.errors) say("kelvra: " + e);
    if (!walk.errors.empty()) code = kExitFailed;

    Profiles profiles(args.common, std::string(sys::directoryOf(programPath)));
    std::vector<Source> sources;
    sources.reserve(walk.files.size());
    for (const WalkedFile& f : walk.files) {
        Source s;
        s.path = f.path;
        s.profile = profiles.indexOf(f.config);
        if (s.profile < 0) return kExitFailed;
        int error = 0;
        if (!fileio::platformOps().readAll(f.path, s.text, &error)) {
            say("kelvra: " + f.path + ": " + fileio::errorText(error));
            code = kExitFailed;
            // An unreadable file is left out and the run goes on, but its exit code stays 2.
            continue;
        }
        s.lines = linesOf(s.text).size();
        sources.push_back(std::move(s));
    }
    if (sources.empty()) {
        say("kelvra: no files to read; nothing to suggest");
        return kExitFailed;
    }
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
    unsigned jobs = args.jobs != 0 ? args.jobs : std::max(1u, std::thread::hardware_concurrency());
    // More workers than files would have nothing to do: 16 threads and 3 files give 3. The list is
    // not empty here, so jobs stays at least 1, as Search needs.
    jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, sources.size()));
    Search search(sources, profiles.all(), jobs);

    // The files the defaults cannot format are left out of every count.
    std::vector<std::string> failures;
    // Uses the plain defaults and not the options' values, so the figure reported last compares
    // the proposal with a run without any settings. It must come before the other counts because
    // it marks the failed files.
    const std::size_t defaults = search.changed(Candidate{}, &failures);
    for (const std::string& f : failures) say("kelvra: " + f + "; not counted");
    if (!failures.empty()) code = kExitFailed;
    std::size_t files = 0;
    std::size_t lines = 0;
    for (const Source& s : sources) {
        if (s.failed) continue;
        ++files;
        lines += s.lines;
    }
    // Each failure has been reported above; with no file left there is nothing to measure.
    if (files == 0) return kExitFailed;

    Candidate best = bestLayout(search, fixedStart(args.common), args.common);
    // given and slots list the roles in the order caseOf numbers them: commands, functions,
    // variables, directives.
    const std::optional<std::uint16_t> given[] = {args.common.commandCase, args.common.functionCase,
                                                  args.common.variableCase, args.common.directiveCase};
    std::uint16_t* slots[] = {&best.cases.commands, &best.cases.functions, &best.cases.variables,
                              &best.cases.directives};
    // A case given on the command line is taken without counting. The others are measured under
    // the chosen layout.
    for (int role = 0; role < 4; ++role) *slots[role] = given[role] ? *given[role] : search.caseOf(best, role);
    // The layout's own count was made with all words kept, so the total is taken again to include
    // the lines that recasing changes.
    const std::size_t proposed = search.changed(best);

    const std::string toml = tomlOf(best);
    int error = 0;
    if (!fileio::platformOps().writeStdout(toml.data(), toml.size(), &error)) {
        say("kelvra: error writing standard output: " + fileio::errorText(error));
        return kExitFailed;
    }
    say("kelvra: " + std::to_string(proposed) + " of " + std::to_string(lines) + " lines in " +
        std::to_string(files) + (files == 1 ? " file" : " files") + " change with this configuration, " +
        std::to_string(defaults) + " with the defaults");
    // Can be 2 although a proposal was printed: some file was then left out of it.
    return code;
}

}  // namespace kelvra::cli
