// format_mode.cpp - the format mode: arguments, configuration, word sets,
// the jobs and what each mode writes.
//
// Everything that can be wrong before a file is touched (the command line,
// a configuration file, a word set) is found first and ends the run with
// exit code 2 and nothing written. Then the jobs take the files in order;
// with --check and --diff they start on the files of a directory while it
// is still walked, and nothing is reported before the walk ends, so what
// ends a run then still ends it before any report. Each job owns its
// formatters, the word sets are shared read-only. The
// main thread reports the results in the order of the files, whatever the
// number of jobs, and is one of the jobs: it formats a file whenever the
// one it reports next is not done. With --diff it only reports and lets
// the other jobs run a few files ahead of it, so memory stays at a fixed
// amount per job plus the diffs in flight. A diff goes to standard output
// as it is made by whichever thread formats the file next in turn; only
// the diffs of the files further on are held until theirs.
#include "cli/format_mode.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define KELVRA_ISATTY _isatty
#define KELVRA_FILENO _fileno
#else
#include <unistd.h>
#define KELVRA_ISATTY isatty
#define KELVRA_FILENO fileno
#endif

#include "cli/config.h"
#include "cli/diff_colour.h"
#include "cli/file_io.h"
#include "cli/file_walk.h"
#include "cli/header_finder.h"
#include "cli/mode_options.h"
#include "cli/quoted_name.h"
#include "cli/unified_diff.h"
#include "format/file_formatter.h"
#include "syntax/block_table.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/sys.h"
#include "wordsets/word_set_loader.h"

namespace kelvra::cli {

namespace {

enum class Mode { Write, Check, Diff, Stdin };
enum class Colour { Auto, Always, Never };

constexpr int kExitFound = 1;
constexpr int kExitFailed = 2;

struct Arguments {
    Mode mode = Mode::Check;
    ModeOptions common;
    unsigned jobs = 0;
    std::string backupSuffix;  // empty: no backup
    std::vector<std::string> excludes;
    bool noIgnore = false;
    bool forceExclude = false;
    std::string stdinName;
    bool standardInput = false;  // "-" as the PATH of --check or --diff
    bool quiet = false;
    bool verbose = false;
    Colour colour = Colour::Auto;
    std::vector<LineRange> lineRanges;  // --line-ranges
    std::vector<std::string> paths;
    std::string workingDirectory;  // --diff: its headers name paths below it relative to it
};

// Standard error is the last resort for messages: a failed write there has
// nowhere to be reported.
void say(const std::string& text)
{
    std::string line = text + "\n";
    (void)std::fwrite(line.data(), 1, line.size(), stderr);
    (void)std::fflush(stderr);
}

void report(const std::string& path, const std::string& reason)
{
    say("kelvra: " + path + ": " + reason);
}

// Standard output, collected and written in large blocks.
class Output {
public:
    void add(std::string_view text)
    {
        if (text.size() >= kBlock) {
            // A large text (a whole formatted file) goes out as it is, not
            // copied once more.
            flush();
            write(text);
            return;
        }
        buffer_.append(text);
        if (buffer_.size() >= kBlock) flush();
    }
    bool flush()
    {
        write(buffer_);
        buffer_.clear();
        return !failed_;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    void write(std::string_view text)
    {
        int error = 0;
        if (!failed_ && !text.empty() && !fileio::platformOps().writeStdout(text.data(), text.size(), &error)) {
            say("kelvra: error writing standard output: " + fileio::errorText(error));
            failed_ = true;
        }
    }

    std::string buffer_;
    bool failed_ = false;
};

// What applies to the files of one configuration.
struct Profile {
    FileFormatSettings settings;
    const WordSets* words = nullptr;
    std::vector<std::string> includeDirs;
};

class Profiles {
public:
    Profiles(const Arguments& args, std::string programDirectory)
        : args_(args), programDirectory_(std::move(programDirectory))
    {
    }

    // The profile of a configuration (null: none), made on first use; null
    // when its word sets cannot be loaded (already reported, or held). A
    // profile stays where it is for the whole run.
    const Profile* find(const ProjectConfig* config)
    {
        auto found = byConfig_.find(config);
        if (found != byConfig_.end()) return found->second;
        const Profile* profile = make(config);
        byConfig_[config] = profile;
        return profile;
    }

    // While held, what loading a profile has to say is kept, to be said
    // where it would have been without the hold.
    void holdMessages() { holding_ = true; }
    void releaseMessages()
    {
        holding_ = false;
        for (const std::string& m : held_) say(m);
        held_.clear();
    }

private:
    const Profile* make(const ProjectConfig* config)
    {
        Profile p;
        FileSettings settings = settingsFor(config, args_.common, programDirectory_);
        p.settings = formatterSettings(settings);
        p.includeDirs = settings.includeDirs;
        p.words = data_.words(settings.commandsPath, settings.functionsPath);
        if (p.words == nullptr) return nullptr;
        p.settings.ranges = args_.lineRanges;
        if (settings.structured) {
            p.settings.blocks = data_.blocks(settings.blocksPath);
            if (p.settings.blocks == nullptr) return nullptr;
        }
        profiles_.push_back(std::move(p));
        return &profiles_.back();
    }

    void tell(const std::string& message)
    {
        if (holding_) {
            held_.push_back(message);
        } else {
            say(message);
        }
    }

    const Arguments& args_;
    std::string programDirectory_;
    std::map<const ProjectConfig*, const Profile*> byConfig_;
    LoadedData data_{[this](const std::string& message) { tell(message); }};
    std::deque<Profile> profiles_;  // never moved: the jobs hold pointers into it
    bool holding_ = false;
    std::vector<std::string> held_;
};

// One job's formatters, one for each profile it met, and its headers.
class JobFormatters {
public:
    // The headers read, shared by the jobs: one store for each comment rule.
    using Stores = std::shared_ptr<HeaderStore>[2];

    // pipelined: each formatter lexes and checks a large file's windows on
    // threads beside its own (FileFormatSettings::pipelined).
    JobFormatters(Stores& stores, bool pipelined) : stores_(stores), pipelined_(pipelined) {}

    // The headers for the file of the task, from the profile's directories.
    HeaderFinder& headersFor(const std::string& path, const Profile& p)
    {
        const bool modern = p.settings.options.modernComments;
        auto& slot = headers_[modern];
        if (!slot) slot = std::make_unique<HeaderFinder>(stores_[modern ? 1 : 0]);
        slot->setFile(path, p.includeDirs);
        return *slot;
    }

    FileFormatter& forProfile(const Profile& p)
    {
        auto& slot = formatters_[&p];
        if (!slot) {
            FileFormatSettings settings = p.settings;
            settings.pipelined = pipelined_;
            slot = std::make_unique<FileFormatter>(settings, p.words->commands(), p.words->functions());
        }
        return *slot;
    }

private:
    Stores& stores_;
    bool pipelined_;
    std::map<const Profile*, std::unique_ptr<FileFormatter>> formatters_;
    std::map<bool, std::unique_ptr<HeaderFinder>> headers_;
};

// The note for a header not found: once in a run for each name, at its
// end, with the number of files that include it.
class HeaderNotes {
public:
    // reasons: for each of missing, why a file of that name was not read,
    // or empty.
    void note(const std::string& path, const std::vector<std::string>& missing,
              const std::vector<std::string>& reasons)
    {
        std::set<std::string_view> once;
        for (std::size_t i = 0; i < missing.size(); ++i) {
            const std::string& name = missing[i];
            if (!once.insert(name).second) continue;
            auto [it, added] = byName_.try_emplace(name, Seen{path, i < reasons.size() ? reasons[i] : "", 0});
            if (added) order_.push_back(name);
            ++it->second.files;
        }
    }

    void report() const
    {
        for (const std::string& name : order_) {
            const Seen& seen = byName_.at(name);
            const std::string what = seen.reason.empty() ? " not found" : ": " + seen.reason;
            if (seen.files == 1) {
                say("kelvra: " + seen.first + ": header " + name + what + "; words in capitals keep their case");
            } else {
                say("kelvra: header " + name + what + ", included by " + std::to_string(seen.files) + " files (" +
                    seen.first + " first); words in capitals keep their case");
            }
        }
    }

private:
    struct Seen {
        std::string first;
        std::string reason;
        std::size_t files;
    };
    std::map<std::string, Seen> byName_;
    std::vector<std::string> order_;
};

enum class Outcome { Unchanged, Changed, Failed };

struct Task {
    std::string path;
    const Profile* profile = nullptr;
};

struct Result {
    Outcome outcome = Outcome::Unchanged;
    std::string message;  // the failure's reason
    std::string note;     // what to tell of a file replaced all the same
    std::string diff;     // --diff: the file's diff
    std::vector<FileFormatWarning> warnings;
    std::vector<std::string> missingHeaders;
    std::vector<std::string> headerReasons;  // for each, why it was not read, or empty
};

// What the formatter warns of (lines kept as read, blocks closed by
// force), one line each; warnings change nothing else, and --quiet drops
// them.
void reportWarnings(const Arguments& args, const std::string& path, const std::vector<FileFormatWarning>& warnings)
{
    if (args.quiet) return;
    for (const FileFormatWarning& w : warnings) {
        report(path, "line " + std::to_string(w.line) + ": warning: " + w.reason);
    }
}

// Under --verbose, what was done with each file.
void reportDone(const Arguments& args, const std::string& path, Outcome outcome)
{
    if (!args.verbose || args.quiet || outcome == Outcome::Failed) return;
    if (outcome == Outcome::Unchanged) {
        report(path, "unchanged");
    } else {
        report(path, args.mode == Mode::Check || args.mode == Mode::Diff ? "would reformat" : "reformatted");
    }
}

// Whether --diff writes in colour: --color, and for auto a terminal on
// standard output and no NO_COLOR in the environment.
bool diffInColour(Colour colour)
{
    if (colour != Colour::Auto) return colour == Colour::Always;
    const char* noColour = std::getenv("NO_COLOR");
    return (noColour == nullptr || *noColour == '\0') && KELVRA_ISATTY(KELVRA_FILENO(stdout)) != 0;
}

// The file is read through source, which the caller closes; before and
// after are the job's buffers, reused from file to file. A diff goes to
// diffSink as it is made, or without one into the result.
Result formatOneFile(const Arguments& args, const Task& task, FileFormatter& formatter, HeaderFinder& headers,
                     fileio::Source& source, std::string& before, std::string& after, DiffSink* diffSink)
{
    Result result;
    const fileio::Ops& ops = fileio::platformOps();
    std::string reason;
    FileFormatFailure failure;
    if (!fileio::readSource(ops, task.path, source, before, reason)) {
        result.outcome = Outcome::Failed;
        result.message = reason;
        return result;
    }
    const bool formatted = formatter.format(before, after, failure, &headers);
    result.missingHeaders = formatter.missingHeaders();
    for (const std::string& name : result.missingHeaders) result.headerReasons.push_back(headers.whyNotRead(name));
    if (!formatted) {
        result.outcome = Outcome::Failed;
        result.message = failure.changesProgram ? failure.reason : failure.reason + "; left unchanged";
    } else if (result.warnings = formatter.warnings(); after != before) {
        result.outcome = Outcome::Changed;
        if (args.mode == Mode::Diff) {
            const std::string name = pathFromWorkingDirectory(task.path, args.workingDirectory);
            if (diffSink != nullptr) {
                writeUnifiedDiff(name, before, after, *diffSink);
            } else {
                appendUnifiedDiff(name, before, after, result.diff);
            }
        }
        if (args.mode == Mode::Write) {
            // The backup is made only for a file that may be replaced, and
            // goes again when the replace fails: the run leaves nothing.
            const std::string backup = args.backupSuffix.empty() ? "" : source.target + args.backupSuffix;
            if (!fileio::mayReplace(ops, source, reason)) {
                result.outcome = Outcome::Failed;
                result.message = reason;
            } else if (!backup.empty() && !fileio::writeBackup(ops, source, backup, before, reason)) {
                result.outcome = Outcome::Failed;
                result.message = "no backup written: " + reason + "; the file is left as it is";
            } else if (!fileio::replaceSource(ops, source, after, reason, result.note)) {
                result.outcome = Outcome::Failed;
                result.message = reason;
                if (!backup.empty()) ops.remove(backup);
            }
        }
    }
    return result;
}

// Running out of memory fails the file, not the run: what the file held is
// given back before the next one.
Result processFile(const Arguments& args, const Task& task, FileFormatter& formatter, HeaderFinder& headers,
                   std::string& before, std::string& after, DiffSink* diffSink = nullptr)
{
    fileio::Source source;
    Result result;
    try {
        result = formatOneFile(args, task, formatter, headers, source, before, after, diffSink);
    } catch (const std::bad_alloc&) {
        result = Result();
        result.outcome = Outcome::Failed;
        result.message = "out of memory; left unchanged";
    }
    fileio::closeSource(fileio::platformOps(), source);
    return result;
}

// "files done of total" on a terminal, once the work has taken a second.
class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), start_(std::chrono::steady_clock::now()) {}
    void update(std::size_t done)
    {
        // Whether standard error is a terminal is asked once the second has
        // passed: a short run never asks.
        if (terminal_ == Terminal::No || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
        if (terminal_ == Terminal::Unknown) {
            terminal_ = KELVRA_ISATTY(KELVRA_FILENO(stderr)) != 0 ? Terminal::Yes : Terminal::No;
            if (terminal_ == Terminal::No) return;
        }
        std::string line = "\rkelvra: " + std::to_string(done) + " of " + std::to_string(total_) + " files";
        width_ = line.size() - 1;
        (void)std::fwrite(line.data(), 1, line.size(), stderr);
        (void)std::fflush(stderr);
    }
    void erase()
    {
        if (width_ == 0) return;
        std::string blank = "\r" + std::string(width_, ' ') + "\r";
        (void)std::fwrite(blank.data(), 1, blank.size(), stderr);
        (void)std::fflush(stderr);
        width_ = 0;
    }

private:
    enum class Terminal { Unknown, Yes, No };

    std::size_t total_;
    std::chrono::steady_clock::time_point start_;
    Terminal terminal_ = Terminal::Unknown;
    std::size_t width_ = 0;
};

// One file's diff onto standard output as it comes, coloured under --color.
class OutputDiffSink : public DiffSink {
public:
    OutputDiffSink(Output& out, bool colour) : out_(out), colour_(colour) {}
    void write(std::string_view text) override
    {
        if (!colour_) {
            out_.add(text);
            return;
        }
        coloured_.clear();
        colourer_.append(text, coloured_);
        out_.add(coloured_);
    }

private:
    Output& out_;
    bool colour_;
    DiffColourer colourer_;
    std::string coloured_;
};

void addDiff(const Arguments& args, const std::string& diff, Output& out)
{
    OutputDiffSink sink(out, diffInColour(args.colour));
    sink.write(diff);
}

// The hand-off between the jobs and the thread that reports, in order. The
// files come in order, while the jobs already work, and are published a
// few at a time; a job claims the next file with one atomic step, waiting
// only when no published file is left, and marks its slot ready; it takes
// the lock only when the reporter sleeps on that very slot, or when a diff
// window is full. The reporter sleeps only on a slot not ready. No one
// spins: a wait is a sleep on a condition variable.
// Standard output belongs to the reporter, except that once it has written
// all there is of the files before file i (written(i)) the job of file i
// may write its diff there itself, until that file's slot is ready.
class HandOff {
public:
    static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

    // window: how many files past the one the reporter waits for the jobs
    // may start; kEnd for no limit.
    explicit HandOff(std::size_t window = kEnd) : window_(window) {}

    // Only the thread that adds files calls add, count and publish.
    void add(Task task)
    {
        const Place p = placeOf(added_);
        if (!chunks_[p.chunk]) chunks_[p.chunk] = std::make_unique<Slot[]>(kFirstChunk << p.chunk);
        chunks_[p.chunk][p.offset].task = std::move(task);
        ++added_;
    }
    [[nodiscard]] std::size_t count() const { return added_; }
    // The jobs may take the files added until now.
    void publish()
    {
        published_.store(added_, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            more_.notify_all();
        }
    }
    // No file comes after those added.
    void close()
    {
        publish();
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        more_.notify_all();
    }
    // No file is to be started any more: the run ends without a report.
    void stop()
    {
        stopped_.store(true, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        more_.notify_all();
        room_.notify_all();
    }

    [[nodiscard]] const Task& task(std::size_t i) const { return slot(i).task; }
    // File i is reported: its path is given back now, while the jobs still
    // work, not all at once at the end of the run.
    void forget(std::size_t i) { std::string().swap(slot(i).task.path); }

    // The reporter has written everything of the files before file i.
    void written(std::size_t i) { written_.store(i, std::memory_order_release); }
    // Whether the job of file i may write to standard output.
    [[nodiscard]] bool mayWrite(std::size_t i) const { return written_.load(std::memory_order_acquire) == i; }

    // The next file for a job, once it is published and the window lets it
    // start; kEnd once there is none.
    std::size_t claim()
    {
        if (stopped_.load(std::memory_order_relaxed)) return kEnd;
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= published_.load(std::memory_order_acquire)) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            more_.wait(lock, [&] { return i < published_.load(std::memory_order_seq_cst) || closed_; });
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            if (i >= published_.load(std::memory_order_relaxed)) return kEnd;
        }
        if (window_ == kEnd) return i;
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return i < reported_ + window_ || stopped_.load(std::memory_order_relaxed); });
        return stopped_.load(std::memory_order_relaxed) ? kEnd : i;
    }

    void done(std::size_t i, Result result)
    {
        Slot& s = slot(i);
        s.result = std::move(result);
        s.ready.store(true, std::memory_order_seq_cst);
        if (awaited_.load(std::memory_order_seq_cst) == i) {
            std::lock_guard<std::mutex> lock(mutex_);
            arrived_.notify_one();
        }
    }

    bool ready(std::size_t i) const { return slot(i).ready.load(std::memory_order_acquire); }

    // The result of file i, waiting for it; frees the slot.
    Result take(std::size_t i)
    {
        Slot& s = slot(i);
        if (!s.ready.load(std::memory_order_acquire)) {
            std::unique_lock<std::mutex> lock(mutex_);
            awaited_.store(i, std::memory_order_seq_cst);
            arrived_.wait(lock, [&] { return s.ready.load(std::memory_order_seq_cst); });
            awaited_.store(kEnd, std::memory_order_relaxed);
        }
        Result r = std::move(s.result);
        s.result = Result{};
        if (window_ != kEnd) {
            std::lock_guard<std::mutex> lock(mutex_);
            reported_ = i + 1;
            room_.notify_all();
        }
        return r;
    }

private:
    // One file's place in the run: its task, its result, and whether the
    // result is there yet.
    struct Slot {
        Task task;
        Result result;
        std::atomic<bool> ready{false};
    };
    // The slots lie in chunks that never move, each twice the one before,
    // so files are added while the jobs read the slots before them; a run
    // of one file makes one.
    static constexpr std::size_t kFirstChunk = 1;
    static constexpr int kChunks = 64;
    struct Place {
        int chunk;
        std::size_t offset;
    };
    static Place placeOf(std::size_t i)
    {
        const std::size_t j = i + kFirstChunk;
        const int chunk = std::bit_width(j) - std::bit_width(kFirstChunk);
        return {chunk, j - (kFirstChunk << chunk)};
    }
    Slot& slot(std::size_t i) const
    {
        const Place p = placeOf(i);
        return chunks_[p.chunk][p.offset];
    }

    std::unique_ptr<Slot[]> chunks_[kChunks];
    std::size_t added_ = 0;  // the adding thread's
    const std::size_t window_;
    std::atomic<std::size_t> published_{0};
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> sleepers_{0};
    std::atomic<std::size_t> awaited_{kEnd};
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable more_;     // more files are published, or no more will be
    std::condition_variable arrived_;  // the awaited slot is ready
    std::condition_variable room_;     // the window moved on
    bool closed_ = false;              // under mutex_
    std::size_t reported_ = 0;         // under mutex_
    std::atomic<std::size_t> written_{kEnd};
};

// A job's diff of file i: onto standard output from the moment the
// reporter has written the files before it (what was held until then goes
// first), else held for the reporter.
class TurnDiffSink : public DiffSink {
public:
    TurnDiffSink(const HandOff& handOff, std::size_t i, Output& out, bool colour)
        : handOff_(handOff), i_(i), direct_(out, colour)
    {
    }
    void write(std::string_view text) override
    {
        if (!onTurn_ && handOff_.mayWrite(i_)) {
            onTurn_ = true;
            if (!held_.empty()) direct_.write(held_);
            held_ = std::string();
        }
        if (onTurn_) {
            direct_.write(text);
        } else {
            held_.append(text);
        }
    }
    // What is left for the reporter to write.
    std::string held() { return std::move(held_); }

private:
    const HandOff& handOff_;
    std::size_t i_;
    OutputDiffSink direct_;
    bool onTurn_ = false;
    std::string held_;
};

// Whether a run of files leaves processors idle, so that a large file may
// use two more: only when --jobs leaves the count to the program.
bool hasSpareCores(const Arguments& args, std::size_t files)
{
    return args.jobs == 0 && files < sys::processorCount();
}

// How many files came to each outcome, by Outcome.
struct Tally {
    std::size_t counts[3] = {0, 0, 0};
};

// The files of a run over paths, their jobs and the report. Files are
// added in order, after the walk or while it goes on; the jobs start as
// files come (never more than there are files) and the report, in the
// files' order, starts once the last file is added.
class Run {
public:
    Run(const Arguments& args, Profiles& profiles, Output& out) : args_(args), profiles_(profiles), out_(out) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    // A run left before its report starts no more files.
    ~Run()
    {
        if (handOff_) handOff_->stop();
        for (std::thread& t : threads_) t.join();
    }

    // The jobs a run of count files (kEnd: not known yet) has.
    static unsigned jobsFor(const Arguments& args, std::size_t count)
    {
        // One file needs one job: the processors are not counted for it.
        unsigned jobs = args.jobs;
        if (jobs == 0) jobs = count <= 1 ? 1 : std::max(1u, std::thread::hardware_concurrency());
        return static_cast<unsigned>(std::min<std::size_t>(jobs, std::max<std::size_t>(count, 1)));
    }

    // The files added so far.
    [[nodiscard]] std::size_t count() const { return handOff_ ? handOff_->count() : 0; }

    // Adds files in order and lets the jobs take them; more: files may
    // follow (the walk goes on), so the number of jobs is fixed before the
    // files are counted. False once a file's word sets could not be loaded
    // (said, or held with the profiles' messages): then no file is added
    // any more.
    bool add(const WalkedFile* files, std::size_t count, bool more)
    {
        if (failed_) return false;
        if (!handOff_) plan(more ? HandOff::kEnd : count);
        for (std::size_t k = 0; k < count; ++k) {
            // Files come a directory at a time, each with its directory's
            // configuration: the last one's profile is asked for again.
            if (files[k].config != lastConfig_ || lastProfile_ == nullptr) {
                lastConfig_ = files[k].config;
                lastProfile_ = profiles_.find(files[k].config);
            }
            if (lastProfile_ == nullptr) {
                failed_ = true;
                break;
            }
            handOff_->add({files[k].path, lastProfile_});
        }
        handOff_->publish();
        startJobs();
        return !failed_;
    }

    // The first count files of the walk are settled: the jobs may start on
    // them, once there are enough of them that the count of files cannot
    // change how each is formatted (hasSpareCores). False as add.
    bool addSettled(const WalkedFile* files, std::size_t count)
    {
        if (!handOff_ && hasSpareCores(args_, count)) return !failed_;
        const std::size_t added = this->count();
        return add(files + added, count - added, true);
    }

    // Formats what is left and reports every file in order; the exit code.
    int finish(Tally& tally);

private:
    // A job's formatters and buffers, reused from file to file.
    struct Job {
        JobFormatters formatters;
        std::string before;
        std::string after;
    };

    // The jobs, the window and who formats, for files (kEnd: not known).
    void plan(std::size_t files)
    {
        jobs_ = jobsFor(args_, files);
        // Only a diff makes a result of any size: then the jobs run at most
        // a few files ahead of the report. Otherwise a result is a few
        // bytes and the jobs never wait for the report.
        std::size_t window = HandOff::kEnd;
        if (args_.mode == Mode::Diff && static_cast<std::size_t>(jobs_) * 4 < files) window = jobs_ * 4u;
        handOff_ = std::make_unique<HandOff>(window);
        // Where no window holds the jobs back, the reporting thread is one
        // of them: it formats a file whenever the one it is to report next
        // is not done, and sleeps only once every file is taken. With a
        // window it only reports, so the jobs never wait on a file it
        // formats. One job is the reporting thread itself: each file is
        // done, then told, and nothing is handed over.
        reporterWorks_ = jobs_ == 1 || window == HandOff::kEnd;
        helpers_ = reporterWorks_ ? jobs_ - 1 : jobs_;
        pipelined_ = hasSpareCores(args_, files);
    }

    // A helper for each file the others do not have, up to the number.
    void startJobs()
    {
        const std::size_t others = reporterWorks_ ? 1 : 0;
        while (threads_.size() < helpers_ && threads_.size() + others < handOff_->count()) {
            threads_.emplace_back([this] {
                Job job{JobFormatters(stores_, pipelined_), {}, {}};
                for (std::size_t i = handOff_->claim(); i != HandOff::kEnd; i = handOff_->claim()) {
                    handOff_->done(i, processAt(job, i));
                }
            });
        }
    }

    // File i by job; its diff onto standard output if its turn comes while
    // it is made.
    Result processAt(Job& job, std::size_t i)
    {
        const Task& task = handOff_->task(i);
        std::optional<TurnDiffSink> diffSink;
        if (args_.mode == Mode::Diff) diffSink.emplace(*handOff_, i, out_, colour_);
        Result r = processFile(args_, task, job.formatters.forProfile(*task.profile),
                               job.formatters.headersFor(task.path, *task.profile), job.before, job.after,
                               diffSink ? &*diffSink : nullptr);
        if (diffSink) r.diff = diffSink->held();
        return r;
    }

    const Arguments& args_;
    Profiles& profiles_;
    Output& out_;
    const bool colour_ = args_.mode == Mode::Diff && diffInColour(args_.colour);
    JobFormatters::Stores stores_ = {std::make_shared<HeaderStore>(fileio::platformOps(), false),
                                     std::make_shared<HeaderStore>(fileio::platformOps(), true)};
    std::unique_ptr<HandOff> handOff_;
    unsigned jobs_ = 1;
    bool reporterWorks_ = true;
    unsigned helpers_ = 0;
    bool pipelined_ = false;
    bool failed_ = false;
    const ProjectConfig* lastConfig_ = nullptr;
    const Profile* lastProfile_ = nullptr;
    std::vector<std::thread> threads_;
};

int Run::finish(Tally& tally)
{
    if (!handOff_) plan(0);
    handOff_->close();
    const std::size_t n = handOff_->count();
    std::optional<Job> ownJob;
    if (reporterWorks_) ownJob.emplace(Job{JobFormatters(stores_, pipelined_), {}, {}});
    Progress progress(n);
    HeaderNotes notes;
    std::size_t (&counts)[3] = tally.counts;
    for (std::size_t i = 0; i < n; ++i) {
        // Everything of the files before this one is written: its diff
        // may go out as it is made.
        handOff_->written(i);
        if (jobs_ > 1 && reporterWorks_) {
            while (!handOff_->ready(i)) {
                const std::size_t j = handOff_->claim();
                if (j == HandOff::kEnd) break;
                handOff_->done(j, processAt(*ownJob, j));
            }
        }
        Result r = jobs_ == 1 ? processAt(*ownJob, i) : handOff_->take(i);
        const std::string& path = handOff_->task(i).path;
        progress.update(i + 1);
        ++counts[static_cast<int>(r.outcome)];
        if (!r.warnings.empty() || !r.missingHeaders.empty() || args_.verbose) progress.erase();
        notes.note(path, r.missingHeaders, r.headerReasons);
        reportWarnings(args_, path, r.warnings);
        reportDone(args_, path, r.outcome);
        if (!r.note.empty() && !args_.quiet) {
            progress.erase();
            report(path, r.note);
        }
        if (r.outcome == Outcome::Failed) {
            progress.erase();
            report(quotedName(path), r.message);
        } else if (r.outcome == Outcome::Changed) {
            if (args_.mode == Mode::Check) out_.add(quotedName(path) + "\n");
            if (args_.mode == Mode::Diff) addDiff(args_, r.diff, out_);
        }
        handOff_->forget(i);
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    progress.erase();
    if (!args_.quiet) notes.report();
    if (counts[2] > 0) return kExitFailed;
    if (counts[1] > 0 && (args_.mode == Mode::Check || args_.mode == Mode::Diff)) return kExitFound;
    return 0;
}

// The line that ends a run over files (not with --quiet, nor when no file
// was found): what each outcome counted, the paths that could not be
// walked among the failures.
void reportSummary(const Arguments& args, const Tally& tally, std::size_t unwalked)
{
    const std::size_t* counts = tally.counts;
    if (args.quiet || counts[0] + counts[1] + counts[2] == 0) return;
    const bool dryRun = args.mode == Mode::Check || args.mode == Mode::Diff;
    say("kelvra: " + std::to_string(counts[1]) + (dryRun ? " would change, " : " changed, ") +
        std::to_string(counts[0]) + " unchanged, " + std::to_string(counts[2] + unwalked) + " failed");
}

// The name standard input goes by in messages, --check and --diff.
std::string stdinDisplayName(const Arguments& args)
{
    return args.stdinName.empty() ? std::string("-") : args.stdinName;
}

// Whether standard output stands in for the text read: --stdin (and
// --write -), an editor's filter.
bool isFilter(const Arguments& args)
{
    return args.mode == Mode::Stdin;
}

// A filter that fails gives its input back unchanged, so the caller's text
// is never replaced by nothing; the cause is already on standard error.
int failStdin(const Arguments& args, std::string_view input, Output& out)
{
    if (isFilter(args)) out.add(input);
    (void)out.flush();
    return kExitFailed;
}

// A filter's input over the limit: given back as it comes, the part read
// and then the rest, a piece at a time.
int passStdinThrough(const Arguments& args, std::string& input, Output& out)
{
    if (!isFilter(args)) return kExitFailed;
    out.add(input);
    input.clear();
    input.shrink_to_fit();
    char chunk[65536];
    for (;;) {
        int error = 0;
        const long n = fileio::platformOps().readStdinSome(chunk, sizeof chunk, &error);
        if (n <= 0) break;
        out.add(std::string_view(chunk, static_cast<std::size_t>(n)));
    }
    (void)out.flush();
    return kExitFailed;
}

bool readStandardInput(const Arguments& args, std::string& input, bool* tooLarge = nullptr)
{
    int error = 0;
    if (fileio::platformOps().readStdin(input, &error)) return true;
    if (tooLarge != nullptr) *tooLarge = error == EFBIG;
    report(stdinDisplayName(args),
           error == EFBIG ? "standard input is larger than " + std::to_string(fileio::kMaxFileBytes >> 20) +
                                " MiB, the limit for one file"
                          : "cannot read standard input: " + fileio::errorText(error));
    return false;
}

// Standard input formatted: onto standard output (--stdin), or checked or
// diffed as a file named by --stdin-name.
int runStdin(const Arguments& args, const Profile& profile, std::string_view input, Output& out)
{
    const std::string name = stdinDisplayName(args);
    JobFormatters::Stores stores = {std::make_shared<HeaderStore>(fileio::platformOps(), false),
                                    std::make_shared<HeaderStore>(fileio::platformOps(), true)};
    JobFormatters formatters(stores, hasSpareCores(args, 1));
    FileFormatter& formatter = formatters.forProfile(profile);
    std::string after;
    FileFormatFailure failure;
    HeaderFinder& headers = formatters.headersFor(name, profile);
    const bool formatted = formatter.format(input, after, failure, &headers);
    if (!args.quiet) {
        std::vector<std::string> reasons;
        for (const std::string& header : formatter.missingHeaders()) reasons.push_back(headers.whyNotRead(header));
        HeaderNotes notes;
        notes.note(name, formatter.missingHeaders(), reasons);
        notes.report();
    }
    if (!formatted) {
        report(name, failure.reason);
        return failStdin(args, input, out);
    }
    reportWarnings(args, name, formatter.warnings());
    const Outcome outcome = after == input ? Outcome::Unchanged : Outcome::Changed;
    reportDone(args, name, outcome);
    if (args.mode == Mode::Stdin) {
        out.add(after);
        return 0;
    }
    if (outcome == Outcome::Unchanged) return 0;
    if (args.mode == Mode::Check) out.add(name + "\n");
    if (args.mode == Mode::Diff) {
        OutputDiffSink sink(out, diffInColour(args.colour));
        writeUnifiedDiff(pathFromWorkingDirectory(name, args.workingDirectory), input, after, sink);
    }
    return kExitFound;
}

const char* modeName(Mode mode)
{
    switch (mode) {
    case Mode::Write: return "--write";
    case Mode::Check: return "--check";
    case Mode::Diff: return "--diff";
    case Mode::Stdin: return "--stdin";
    }
    return "";
}

constexpr const char* kHelp =
    "Usage: kelvra --write [OPTION]... PATH...   rewrite each file that formatting changes\n"
    "       kelvra --check [OPTION]... PATH...   list the files that formatting would change\n"
    "       kelvra --diff  [OPTION]... PATH...   print a unified diff of what would change\n"
    "       kelvra --stdin [OPTION]...           format standard input to standard output\n"
    "\n"
    "A PATH is a file, or a directory walked for files ending in .prg, .ch or .hdr;\n"
    "'-' is standard input (then the only PATH; --write - is --stdin).\n"
    "Settings come from the nearest kelvra.toml; these options override it.\n"
    "\n"
    "  --commands=CASE       letter case of command words\n"
    "  --functions=CASE      letter case of function names\n"
    "  --variables=CASE      letter case of other words\n"
    "  --directives=CASE     letter case of directive words (#include, #define)\n"
    "                        CASE: upper, capitalize, lower, keep (the default),\n"
    "                        or 0 to 3\n"
    "  --tab-size=N          columns of one indentation step (default 3)\n"
    "  --classic-comments    only '*' and '&&' start comments\n"
    "  --style=WORD          structured (default: by the program's blocks) or classic\n"
    "  --routine-bodies=WORD indented (default) or flat\n"
    "  --case-indent=WORD    flat (default) or nested\n"
    "  --directives-at=WORD  column0 (default), nested or keep\n"
    "  --continuation=WORD   keep (default) or indent\n"
    "  --unbalanced=WORD     keep-routine (default: a routine whose blocks do not\n"
    "                        balance is kept as read, with a warning) or format\n"
    "  --spacing=WORD        blanks inside lines: keep (default) or normalize\n"
    "  --spaces-inside=WORD  inside brackets under normalize: add (default),\n"
    "                        remove or keep\n"
    "  --block-table=FILE    the blocks of the structured layout\n"
    "  --line-ranges=START-END  format only the statements on these lines (repeatable)\n"
    "  --jobs=N              files formatted at once (default: the hardware threads)\n"
    "  --backup[=SUFFIX]     with --write, keep the original as PATH.SUFFIX (.bak)\n"
    "  --exclude=GLOB        skip the paths that match GLOB (repeatable)\n"
    "  --no-ignore           take the files git's ignore rules leave out\n"
    "  --force-exclude       exclude and ignore named files too\n"
    "  --config=FILE         read FILE instead of the nearest kelvra.toml\n"
    "  --no-config           read no configuration file\n"
    "  --no-verify           skip the check that the program stays the same\n"
    "  --stdin-name=NAME     with --stdin or '-': the name for the configuration\n"
    "                        search and for messages\n"
    "  --color[=WHEN]        colour the diff: auto (on a terminal, unless NO_COLOR\n"
    "                        is set), always (--color alone) or never\n"
    "  -v, --verbose         tell each file and what was done, on standard error\n"
    "  -q, --quiet           only errors on standard error: no warnings, no summary\n"
    "                        line, no --verbose lines\n"
    "  -h, --help            show this help\n"
    "  --                    the arguments after it are PATHs\n"
    "\n"
    "In the classic style a line that cannot be formatted within 255 characters\n"
    "is kept as read, with a warning; warnings do not change the exit status.\n"
    "On a failure --stdin writes its input back unchanged.\n"
    "\n"
    "Exit status: 0 nothing to report; 1 --check or --diff found files to change;\n"
    "2 a file failed, or the command line or configuration is wrong.\n";

// The message for arguments the command line does not take: an option as
// GNU tools word it, else the first of them.
std::string unexpectedArgument(const std::vector<std::string>& rest)
{
    for (const std::string& a : rest) {
        if (a.size() > 1 && a[0] == '-') return "kelvra: unrecognized option '" + a + "'";
    }
    return "kelvra: unexpected argument '" + (rest.empty() ? std::string() : rest.front()) + "'";
}

// A usage error: its message and the hint, on standard error.
int usageFailure(Mode mode, const std::string& message)
{
    say(message);
    say(std::string("Try 'kelvra ") + modeName(mode) + " --help' for more information.");
    return kExitFailed;
}

// "START-END", lines counted from 1.
bool parseLineRange(std::string_view text, LineRange& range)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) return false;
    auto number = [](std::string_view digits, std::size_t& out) {
        if (digits.empty() || digits.size() > 12) return false;
        out = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            out = out * 10 + static_cast<std::size_t>(c - '0');
        }
        return true;
    };
    return number(text.substr(0, dash), range.first) && number(text.substr(dash + 1), range.last) &&
           range.first >= 1 && range.first <= range.last;
}

// A parse with only the named options defined refused the command line.
constexpr int kParseAgain = -2;

Mode modeOf(std::string_view first)
{
    return first == "--write" ? Mode::Write
           : first == "--diff"  ? Mode::Diff
           : first == "--stdin" ? Mode::Stdin
                                : Mode::Check;
}

// What the parsed arguments may not be; returns -1 to go on, else the exit
// code.
int settleArguments(Arguments& args)
{
    auto usageError = [&](const std::string& what) { return usageFailure(args.mode, "kelvra: " + what); };
    if (std::count(args.paths.begin(), args.paths.end(), "-") > 0) {
        if (args.paths.size() > 1) return usageError("'-' (standard input) must be the only PATH");
        args.paths.clear();
        if (args.mode == Mode::Write) args.mode = Mode::Stdin;
        if (args.mode != Mode::Stdin) args.standardInput = true;
    } else if (args.mode == Mode::Stdin && !args.paths.empty()) {
        return usageError("--stdin takes no PATH");
    }
    if (args.mode != Mode::Stdin && !args.standardInput && args.paths.empty()) return usageError("no PATH given");
    if (!args.backupSuffix.empty() && args.mode != Mode::Write) return usageError("--backup goes with --write");
    if (!args.common.configFile.empty() && args.common.noConfig) {
        return usageError("--config and --no-config exclude each other");
    }
    return -1;
}

// Reads a command line of PATHs and flags without values, each flag once,
// as the parser reads it, without defining the parser's options (that
// costs more than the rest of a short run, and most command lines are
// such). False for any other: the parser reads it, and words its messages.
bool parsePlain(int argc, const char* const* argv, Arguments& args)
{
    const std::pair<std::string_view, bool*> flags[] = {
        {"--no-config", &args.common.noConfig},
        {"--no-verify", &args.common.noVerify},
        {"--classic-comments", &args.common.classicComments},
        {"--no-ignore", &args.noIgnore},
        {"--force-exclude", &args.forceExclude},
        {"-q", &args.quiet},
        {"--quiet", &args.quiet},
        {"-v", &args.verbose},
        {"--verbose", &args.verbose},
    };
    args.mode = modeOf(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a.empty()) return false;
#ifdef _WIN32
        // There the parser also takes "/name" for an option.
        if (a[0] == '/') return false;
#endif
        if (a[0] != '-') {
            args.paths.emplace_back(a);
            continue;
        }
        const auto* flag =
            std::find_if(std::begin(flags), std::end(flags), [a](const auto& f) { return f.first == a; });
        if (flag == std::end(flags) || *flag->second) return false;
        *flag->second = true;
    }
    return true;
}

// Parses the command line with the options named defines; returns -1 to go
// on, kParseAgain, else the exit code.
int parseDefined(int argc, const char* const* argv, Arguments& args, const NamedOptions& named)
{
    args.mode = modeOf(argv[1]);
    CLI::App app("", std::string("kelvra ") + modeName(args.mode));
    app.set_help_flag("-h,--help", "show this help");
    addModeOptions(app, args.common, named);
    addJobsOption(app, args.jobs, named);
    std::string backup;
    if (named.wanted("--backup")) {
        app.add_flag("--backup{.bak}", backup, "with --write, keep the original as PATH.SUFFIX (default .bak)")
            ->type_name("[=SUFFIX]");
    }
    if (named.wanted("--exclude")) {
        app.add_option("--exclude", args.excludes, "skip paths matching GLOB (repeatable)")
            ->type_name("GLOB")
            ->allow_extra_args(false);
    }
    addFlag(app, named, "--no-ignore", args.noIgnore, "take the files git's ignore rules leave out");
    addFlag(app, named, "--force-exclude", args.forceExclude, "exclude and ignore named files too");
    addText(app, named, "--stdin-name", args.stdinName,
            "with --stdin, the file's name for the configuration search and messages", "NAME");
    addFlag(app, named, "-q,--quiet", args.quiet, "only errors on standard error");
    addFlag(app, named, "-v,--verbose", args.verbose, "tell each file and what was done");
    // As in GNU tools the value is optional and comes only after "=":
    // "--color" alone is "always", and the next argument stays a PATH.
    std::string colour;
    if (named.wanted("--color")) app.add_flag("--color{always}", colour, "colour the diff")->type_name("[=WHEN]");
    if (named.wanted("--line-ranges")) {
        app.add_option_function<std::vector<std::string>>(
               "--line-ranges",
               [&args](const std::vector<std::string>& values) {
                   for (const std::string& v : values) {
                       LineRange r;
                       if (!parseLineRange(v, r)) {
                           throw CLI::ValidationError("--line-ranges",
                                                      "'" + v + "' is not START-END, 1 <= START <= END");
                       }
                       args.lineRanges.push_back(r);
                   }
               },
               "format only the statements that touch lines START to END (repeatable)")
            ->type_name("START-END")
            ->allow_extra_args(false);
    }
    app.add_option("PATH", args.paths, "files and directories")->type_name("");
    try {
        std::vector<std::string> rest;
        for (int i = argc - 1; i >= 2; --i) rest.emplace_back(argv[i]);
        try {
            app.parse(rest);
        } catch (const CLI::ParseError&) {
            if (!named.all()) return kParseAgain;
            throw;
        }
    } catch (const CLI::CallForHelp&) {
        std::string_view help = kHelp;
        int error = 0;
        if (!fileio::platformOps().writeStdout(help.data(), help.size(), &error)) return kExitFailed;
        return 0;
    } catch (const CLI::ExtrasError&) {
        return usageFailure(args.mode, unexpectedArgument(app.remaining()));
    } catch (const CLI::ParseError& e) {
        return usageFailure(args.mode, std::string("kelvra: ") + e.what());
    }
    args.backupSuffix = backup;
    if (named.wanted("--color") && app.count("--color") > 0) {
        if (colour == "auto") {
            args.colour = Colour::Auto;
        } else if (colour == "always") {
            args.colour = Colour::Always;
        } else if (colour == "never") {
            args.colour = Colour::Never;
        } else {
            return usageFailure(args.mode, "kelvra: --color: '" + colour + "' is not auto, always or never");
        }
    }
    return settleArguments(args);
}

// Parses the command line; returns -1 to go on, else the exit code. A
// plain command line is read without the parser; for any other, only the
// options it names are defined for a first parse, and a command line that
// parse refuses is parsed again with all of them, for the messages.
int parseArguments(int argc, const char* const* argv, Arguments& args)
{
    if (parsePlain(argc, argv, args)) return settleArguments(args);
    args = Arguments{};
    const int code = parseDefined(argc, argv, args, NamedOptions(argc, argv, 2));
    if (code != kParseAgain) return code;
    args = Arguments{};
    return parseDefined(argc, argv, args, NamedOptions());
}

// Whether the command line asks for a filter of standard input (--stdin,
// --write -), read without the parser, for a command line it refused.
bool filtersOnCommandLine(int argc, const char* const* argv)
{
    const std::string_view mode = argv[1];
    if (mode == "--stdin") return true;
    if (mode != "--write") return false;
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "-") return true;
    }
    return false;
}

}  // namespace

bool isFormatModeOption(std::string_view first)
{
    return first == "--write" || first == "--check" || first == "--diff" || first == "--stdin";
}

int runFormatMode(int argc, const char* const* argv, std::string_view programPath)
{
    Arguments args;
    Output out;
    if (int code = parseArguments(argc, argv, args); code >= 0) {
        if (code == kExitFailed && filtersOnCommandLine(argc, argv)) {
            // A wrong option in an editor's command still keeps its text.
            args.mode = Mode::Stdin;
            std::string input;
            (void)readStandardInput(args, input);
            return failStdin(args, input, out);
        }
        return code;
    }
    const bool fromStdin = args.mode == Mode::Stdin || args.standardInput;
    std::string input;
    bool tooLarge = false;
    if (fromStdin && !readStandardInput(args, input, &tooLarge)) {
        return tooLarge ? passStdinThrough(args, input, out) : failStdin(args, input, out);
    }
    auto failed = [&] { return fromStdin ? failStdin(args, input, out) : kExitFailed; };
    if (args.mode == Mode::Write) fileio::removeTempFilesOnSignals();
    if (args.mode == Mode::Diff) {
        std::error_code ec;
        args.workingDirectory = std::filesystem::current_path(ec).generic_string();
    }

    ProjectConfig fixed;
    bool haveFixed = !args.common.configFile.empty();
    if (haveFixed) {
        std::string error;
        if (!loadConfig(args.common.configFile, fixed, error)) {
            say("kelvra: " + error);
            return failed();
        }
    }
    ConfigFinder configs(args.common.noConfig, haveFixed ? &fixed : nullptr);
    Profiles profiles(args, std::string(sys::directoryOf(programPath)));
    int code = 0;
    if (fromStdin) {
        std::string dir = args.stdinName.empty() ? std::string() : std::string(sys::directoryOf(args.stdinName));
        const ProjectConfig* config = configs.forDirectory(dir);
        for (const std::string& e : configs.errors) say("kelvra: " + e);
        if (!configs.errors.empty()) return failed();
        const Profile* profile = profiles.find(config);
        if (profile == nullptr) return failed();
        code = runStdin(args, *profile, input, out);
    } else {
        // Where nothing is written, the jobs start on the files the walk
        // settles while it goes on; nothing is reported before it ends.
        // (The processors are counted only once a walk settles files.)
        const bool streaming =
            (args.mode == Mode::Check || args.mode == Mode::Diff) && args.lineRanges.empty() && args.jobs != 1;
        Run run(args, profiles, out);
        WalkOptions walkOptions{args.excludes, !args.noIgnore, args.forceExclude, {}};
        if (streaming) {
            profiles.holdMessages();
            walkOptions.settled = [&run](const WalkedFile* files, std::size_t count) {
                (void)run.addSettled(files, count);
            };
        }
        WalkResult walk = walkPaths(args.paths, walkOptions, configs);
        for (const std::string& e : configs.errors) say("kelvra: " + e);
        if (!configs.errors.empty()) return kExitFailed;
        // Without git's answer any file may be one the project ignores.
        if (!walk.refusals.empty()) {
            for (const std::string& e : walk.refusals) say("kelvra: " + e);
            // Jobs that started while the walk went on may have read the
            // files before a work tree nested below the argument.
            say(std::string("kelvra: no file was ") + (run.count() == 0 ? "read" : "reported") +
                "; --no-ignore takes the files without git's ignore rules");
            return kExitFailed;
        }
        if (!args.quiet) {
            for (const std::string& w : walk.warnings) say("kelvra: " + w);
        }
        // A path that is not there is the one thing to say of it.
        if (walk.files.empty() && walk.errors.empty() && !args.quiet) say("kelvra: no files to format");
        // Line numbers name the lines of one file.
        if (!args.lineRanges.empty() && walk.files.size() > 1) {
            return usageFailure(args.mode,
                                "kelvra: --line-ranges goes with one file, not " + std::to_string(walk.files.size()));
        }
        profiles.releaseMessages();
        const std::size_t settled = run.count();
        if (!run.add(walk.files.data() + settled, walk.files.size() - settled, false)) return kExitFailed;
        std::vector<WalkedFile>().swap(walk.files);  // the run holds its own copies
        Tally tally;
        code = run.finish(tally);
        // What went to standard output comes before the last lines of
        // standard error, where both are one terminal.
        if (!out.flush()) code = kExitFailed;
        for (const std::string& e : walk.errors) say("kelvra: " + e);
        if (!walk.errors.empty()) code = kExitFailed;
        reportSummary(args, tally, walk.errors.size());
    }
    if (!out.flush()) code = kExitFailed;
    return code;
}

}  // namespace kelvra::cli
