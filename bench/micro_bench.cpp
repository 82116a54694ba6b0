// micro_bench.cpp - Google Benchmark micro benchmarks of kelvra's hot paths:
// the line formatter, the word-set lookups, the line reader, the console and
// the whole in-process listing of a generated program.
//
// Nothing is printed by the format and lookup benchmarks; the console and
// listing benchmarks swap the system table's writeOut for one that discards,
// so only Google Benchmark's report reaches standard output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/lister_options.h"
#include "format/indenter.h"
#include "format/line_formatter.h"
#include "lister/classic_writer.h"
#include "lister/file_lister.h"
#include "lister/listing_state.h"
#include "program_gen.h"
#include "text/console.h"
#include "text/line_reader.h"
#include "text/str.h"
#include "text/string_ops.h"
#include "text/sys.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#ifndef KELVRA_BENCH_DATA_DIR
#define KELVRA_BENCH_DATA_DIR "data"
#endif

namespace {

using kelvra::Str;

// The process id goes into the name of the temporary directory, so that two runs of the benchmark
// at the same time do not write into, or delete, each other's files.
long processId()
{
#ifdef _WIN32
    return static_cast<long>(::_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

// An existing value of the variable is replaced: setenv gets 1 as its overwrite argument, and
// _putenv_s overwrites by itself. The change stays in force for the rest of the process.
void setEnvironment(const char* name, const std::string& value)
{
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

// ---------------------------------------------------------------------------
// Shared fixtures, built once

const kelvra_bench::Vocabulary& vocabulary()
{
    // The word lists are loaded on the first call and shared by the later ones. A failed load ends
    // the process with code 1, since both the program generator and the word sets are built from
    // these lists.
    static const kelvra_bench::Vocabulary v = [] {
        kelvra_bench::Vocabulary voc;
        std::string error;
        if (!voc.load(KELVRA_BENCH_DATA_DIR, &error)) {
            std::fprintf(stderr, "micro_bench: %s\n", error.c_str());
            std::exit(1);
        }
        return voc;
    }();
    return v;
}

// The word sets filled the way the loader fills them.
struct WordSets {
    kelvra::CommandSet commands;
    kelvra::FunctionSet functions;
};

// Converts the shared vocabulary into the two lookup sets on the first call; later calls return
// the same object. It is held by pointer, so no destructor runs for it at exit and a reference to
// it stays valid until the process ends.
const WordSets& wordSets()
{
    static const WordSets* sets = [] {
        auto* s = new WordSets();
        int n = 0;
        for (const auto& [word, tab] : vocabulary().commands) {
            // A set has kWordSetSize places. Words past that number are left out, so n stays a
            // valid position for set.
            if (n >= kelvra::kWordSetSize) break;
            // The position is the word's place in the vocabulary, and a word longer than
            // kEntryLength is cut to that length. The temporary view is taken from the
            // vocabulary's own string, which outlives the call.
            s->commands.set(n++, std::string_view(word).substr(0, kelvra::kEntryLength),
                            static_cast<std::uint16_t>(tab));
        }
        n = 0;
        for (const std::string& name : vocabulary().functions) {
            if (n >= kelvra::kWordSetSize) break;
            // Function names are stored with their opening parenthesis, so "upper" becomes
            // "upper(". The lookups in BM_FunctionContains pass their words in the same form;
            // without the parenthesis they would all miss.
            std::string text = name + "(";
            s->functions.set(n++, std::string_view(text).substr(0, kelvra::kEntryLength));
        }
        return s;
    }();
    return *sets;
}

// Maps a benchmark argument to lister options. 1 and 2 pick the sets noted beside them, and any
// other number leaves the defaults. optionLabel must be changed together with this, or the report
// would name the wrong switches.
kelvra::ListerOptions optionSet(int which)
{
    kelvra::ListerOptions o;
    if (which == 1) {  // /c0 /f1 /v2 /s
        o.commandCase = 0;
        o.functionCase = 1;
        o.variableCase = 2;
        o.stripComments = true;
    } else if (which == 2) {  // /i /p66
        o.listIncludes = true;
        o.numbering = true;
        o.pageLength = 66;
    }
    return o;
}

const char* optionLabel(int which)
{
    return which == 1 ? "/c0 /f1 /v2 /s" : which == 2 ? "/i /p66" : "defaults";
}

// Lines of a generated program as the lister hands them to the formatter:
// trimmed and not blank.
const std::vector<Str>& generatedLines()
{
    // The line count and the seed are fixed, so that runs of the same build format the same text.
    // Blank lines are dropped below, which can leave fewer than 4000 entries.
    static const std::vector<Str> lines = [] {
        kelvra_bench::GenOptions g;
        g.lines = 4000;
        g.seed = 7;
        std::string text = kelvra_bench::generateProgramText(vocabulary(), g);
        std::vector<Str> out;
        std::size_t b = 0;
        while (b < text.size()) {
            // Lines end in CR LF. If the last one has no ending, e becomes the end of the text; b
            // then moves to size + 2, past the end, and the loop stops.
            std::size_t e = text.find("\r\n", b);
            if (e == std::string::npos) e = text.size();
            Str line = kelvra::ltrim(kelvra::rtrim(std::string_view(text).substr(b, e - b)));
            if (!kelvra::isBlank(line)) out.push_back(line);
            b = e + 2;
        }
        return out;
    }();
    return lines;
}

// A temporary directory holding a generated program and its include files.
struct TempProgram {
    // The object owns this directory: the constructor makes it and fills it, and the destructor
    // removes it with all it holds. Copying the object would let two destructors delete the same
    // directory.
    std::filesystem::path dir;
    std::filesystem::path program;
    std::uint64_t bytes = 0;

    explicit TempProgram(std::uint64_t size)
    {
        dir = std::filesystem::temp_directory_path() /
              ("kelvra_micro_bench_" + std::to_string(processId()));
        std::filesystem::create_directories(dir);
        program = dir / "bench.prg";
        kelvra_bench::GenOptions g;
        // The generator stops at the first procedure end at or past this size, so the file is
        // usually a little larger. The real length is kept in bytes, and the throughput figures
        // are worked out from that.
        g.targetBytes = size;
        std::FILE* f = std::fopen(program.string().c_str(), "wb");
        if (f == nullptr) {
            std::fprintf(stderr, "micro_bench: cannot write %s\n", program.string().c_str());
            std::exit(1);
        }
        bytes = kelvra_bench::generateProgram(vocabulary(), g, f).bytes;
        std::fclose(f);
        // The include files go beside the program because BM_ListFile names this directory as the
        // place to look for them. They are written in binary mode so that their CR LF endings stay
        // as they are on every platform.
        for (const auto& [name, text] : kelvra_bench::includeFiles()) {
            std::ofstream(dir / name, std::ios::binary) << text;
        }
    }
    ~TempProgram()
    {
        // The error_code form of remove_all reports a failure instead of throwing it. An exception
        // leaving a destructor would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const TempProgram& tempProgram()
{
    // The size is 4 << 20 = 4194304 bytes. The program is generated on the first call, shared by
    // the line reader and listing benchmarks, and removed when static objects are destroyed at a
    // normal exit.
    static const TempProgram program(4u << 20);
    return program;
}

// writeOut that throws everything away, for the console and listing benchmarks.
long discardOut(const char*, std::size_t size, int*)
{
    // Returning the full size tells the caller that the whole block was written, so there is no
    // short write for it to handle.
    return static_cast<long>(size);
}

kelvra::sys::Ops discardingOps()
{
    // This starts from a copy of the platform's table and changes one entry, so the other
    // operations, such as those that read files, still do real work in the benchmarks.
    kelvra::sys::Ops ops = kelvra::sys::platformOps();
    ops.writeOut = discardOut;
    return ops;
}

// ---------------------------------------------------------------------------
// LineFormatter::format

// Typical lines, already trimmed.
const char* const kTypicalLines[] = {
    "cName := Upper(AllTrim(cFirst)) + \" \" + cLast",
    "IF nTotal > CREDIT_DAYS .AND. .NOT. Empty(cCustNo)",
    "@ 10, 5 SAY \"Customer name:\" GET cCustName PICTURE \"@!\"",
    "REPLACE invoice->total WITH nNet + nVat  && gross amount",
    "* Enter a new invoice with its lines",
    "nSum += Round(nQty * nPrice, 2)",
    "DO WHILE .NOT. Eof() .AND. invline->invno == cInvNo",
    "endif",
};
// The count is taken from the array, so a line added above is picked up by the benchmark's
// argument range without another change.
constexpr int kTypicalCount = static_cast<int>(sizeof kTypicalLines / sizeof kTypicalLines[0]);

// Formats one line again and again. The first argument is an index into kTypicalLines and the
// second an option set. The copy of the source line and the reset of the indenter are inside the
// timed loop and are part of the measured time.
void BM_FormatTypical(benchmark::State& state)
{
    const Str source(kTypicalLines[state.range(0)]);
    const kelvra::ListerOptions options = optionSet(static_cast<int>(state.range(1)));
    const WordSets& sets = wordSets();
    kelvra::Indenter indenter;
    kelvra::LineFormatter formatter(options, sets.commands, sets.functions, indenter);
    for (auto _ : state) {
        Str line = source;
        // The depth is reset each time. Otherwise the block opened by the "DO WHILE" line would
        // still be open in the next iteration, and the indentation would grow for as long as the
        // benchmark ran.
        indenter = kelvra::Indenter{};
        formatter.format(line);
        benchmark::DoNotOptimize(line.data());
        benchmark::ClobberMemory();
    }
    // The 2 added to the size stands for the CR LF that the line would have in a file, so the rate
    // compares with those of the whole-file benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(source.size() + 2));
    state.SetLabel(std::string(optionLabel(static_cast<int>(state.range(1)))) + ": " +
                   std::string(source.view().substr(0, 32)));
}
// The product of 8 lines and 2 option sets registers 16 benchmarks.
BENCHMARK(BM_FormatTypical)->ArgsProduct({benchmark::CreateDenseRange(0, kTypicalCount - 1, 1), {0, 1}});

// A few thousand lines of a generated program, formatted in order.
void BM_FormatGenerated(benchmark::State& state)
{
    const std::vector<Str>& lines = generatedLines();
    const kelvra::ListerOptions options = optionSet(static_cast<int>(state.range(0)));
    const WordSets& sets = wordSets();
    kelvra::Indenter indenter;
    kelvra::LineFormatter formatter(options, sets.commands, sets.functions, indenter);
    std::int64_t bytes = 0;
    for (const Str& l : lines) bytes += static_cast<std::int64_t>(l.size() + 2);
    try {
        for (auto _ : state) {
            // The indenter is reset once per pass and not per line, because a block opened on one
            // line has to indent the lines after it, as in a real listing.
            indenter = kelvra::Indenter{};
            for (const Str& source : lines) {
                Str line = source;
                formatter.format(line);
                benchmark::DoNotOptimize(line.data());
            }
            benchmark::ClobberMemory();
        }
    } catch (const kelvra::ProgramExit&) {
        // The formatter can end the program by throwing ProgramExit. It is caught here so that
        // this benchmark is reported as failed and the remaining ones still run; the console is
        // reset for them.
        state.SkipWithError("format ended the program");
        kelvra::resetConsole();
        return;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(lines.size()));
    state.SetLabel(optionLabel(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_FormatGenerated)->Arg(0)->Arg(1);

// ---------------------------------------------------------------------------
// Word-set lookups

void BM_CommandFind(benchmark::State& state)
{
    // Hits with and without tab commands, and the variables that miss.
    static const char* const kWords[] = {"if", "endif", "replace", "#include", "say",
                                         "cname", "ntotal", "invoice->total", "0", "upper(cname)"};
    // Argument 0 takes the first five words, which are the hits, and argument 1 the last five, the
    // misses. The two are timed apart because a failed search may cost differently from a
    // successful one.
    const bool hits = state.range(0) == 0;
    const WordSets& sets = wordSets();
    std::vector<Str> words;
    // The words are turned into Str objects before the timed loop, so the loop measures the
    // lookups and not the construction of their keys.
    for (int i = hits ? 0 : 5; i < (hits ? 5 : 10); ++i) words.emplace_back(kWords[i]);
    for (auto _ : state) {
        for (const Str& w : words) benchmark::DoNotOptimize(sets.commands.find(w));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.size()));
    state.SetLabel(hits ? "hits" : "misses");
}
BENCHMARK(BM_CommandFind)->Arg(0)->Arg(1);

void BM_FunctionContains(benchmark::State& state)
{
    static const char* const kWords[] = {"alltrim(", "upper(", "dbseek(", "transform(", "eof(",
                                         "cname(", "invadd(", "ntotal(", "x(", "!empty("};
    const bool hits = state.range(0) == 0;
    const WordSets& sets = wordSets();
    std::vector<Str> words;
    for (int i = hits ? 0 : 5; i < (hits ? 5 : 10); ++i) words.emplace_back(kWords[i]);
    for (auto _ : state) {
        for (const Str& w : words) benchmark::DoNotOptimize(sets.functions.contains(w));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.size()));
    state.SetLabel(hits ? "hits" : "misses");
}
BENCHMARK(BM_FunctionContains)->Arg(0)->Arg(1);

// ---------------------------------------------------------------------------
// LineReader over a generated file

void BM_LineReader(benchmark::State& state)
{
    const TempProgram& program = tempProgram();
    const std::string path = program.program.string();
    std::int64_t lines = 0;
    for (auto _ : state) {
        kelvra::LineReader reader;
        if (!reader.open(path)) {
            state.SkipWithError("cannot open the generated program");
            return;
        }
        Str line;
        // The count restarts with each pass. After the loop it holds the lines of a single pass,
        // which is why it is multiplied by the number of iterations below.
        lines = 0;
        while (!reader.atEnd()) {
            if (!reader.readLine(line)) break;
            benchmark::DoNotOptimize(line.data());
            ++lines;
        }
        reader.close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(program.bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * lines);
}
BENCHMARK(BM_LineReader)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Console: printLine into the output buffer, written out to nowhere

void BM_PrintLine(benchmark::State& state)
{
    // The table is declared before the guard that uses it. Locals are destroyed in reverse order,
    // so the table still exists when the guard goes away.
    const kelvra::sys::Ops ops = discardingOps();
    kelvra::sys::ScopedOps scoped(ops);
    kelvra::resetConsole();
    const Str line("   cName := Upper(AllTrim(cFirst)) + \" \" + cLast");
    for (auto _ : state) kelvra::printLine(line);
    // What is left in the buffer has to be flushed while the discarding table is in force; later
    // it could reach the real standard output and mix with the benchmark report.
    kelvra::flushOutput();
    kelvra::resetConsole();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(line.size() + 2));
}
BENCHMARK(BM_PrintLine);

// ---------------------------------------------------------------------------
// The whole listing of a 4 MiB generated program, in process (no start-up,
// no word-set loading), output discarded.

void BM_ListFile(benchmark::State& state)
{
    const TempProgram& program = tempProgram();
    const int which = static_cast<int>(state.range(0));
    const kelvra::ListerOptions options = optionSet(which);
    const WordSets& sets = wordSets();
    // Include files are found through the prefix variable.
    const std::string prefix = program.dir.string() + "/";
    // The variable must be set before the first listing, since option set 2 lists include files
    // and they lie in the temporary directory, not in the current one.
    setEnvironment("TALIM_HDR", prefix);
    const kelvra::sys::Ops ops = discardingOps();
    kelvra::sys::ScopedOps scoped(ops);
    kelvra::resetConsole();
    const std::string path = program.program.string();
    for (auto _ : state) {
        // The indenter, the listing state, the formatter, the writer and the lister are made anew
        // in each iteration, so that no depth, line count or page position carries over from the
        // listing before.
        kelvra::Indenter indenter;
        kelvra::ListingState listing;
        kelvra::LineFormatter formatter(options, sets.commands, sets.functions, indenter);
        kelvra::ClassicWriter writer;
        kelvra::FileLister lister(options, listing, formatter, writer);
        try {
            lister.list(path);
        } catch (const kelvra::ProgramExit&) {
            kelvra::resetConsole();
            state.SkipWithError("the listing ended the program");
            return;
        }
        // Flushing inside the loop charges each iteration for its own output instead of leaving
        // the tail of it to the next one.
        kelvra::flushOutput();
    }
    kelvra::resetConsole();
    // The bytes are those of the main program alone. With option set 2 the included files are
    // listed as well but not counted, so its rate is not directly comparable with the other two.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(program.bytes));
    state.SetLabel(optionLabel(which));
}
BENCHMARK(BM_ListFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
