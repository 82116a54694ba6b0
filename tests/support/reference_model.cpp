// reference_model.cpp - the rules of the lister, one after the other, in
// the plainest code that states them.
#include "support/reference_model.h"

#include <cstdio>

#include "support/string_oracles.h"
#include "text/failure.h"
#include "text/string_ops.h"

#ifndef KELVRA_VERSION
#define KELVRA_VERSION "0.0.0"
#endif

namespace kelvra::reference {

namespace {

using test::MemoryFs;

std::string s(const Str& text)
{
    return std::string(text.view());
}

// A run-time error raised by the model itself rather than by a string operation.
struct RuntimeError {
    std::uint16_t number;
};
// An error exit with its message already written.
struct Stop {
    int code;
};

constexpr std::uint16_t kTooLong = 303;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Takes a UTF-8 byte-order mark off the front of the first line of a file;
// true when there was one.
bool takeMark(std::string& line)
{
    if (line.substr(0, kByteOrderMark.size()) != kByteOrderMark) return false;
    line.erase(0, kByteOrderMark.size());
    return true;
}
constexpr std::uint16_t kTooManyFiles = 263;
constexpr int kMaxOpenFiles = 100;
constexpr int kMaxEntries = 400;

}  // namespace

std::uint16_t guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Failure&) {
        // A string operation raised run-time error 303.
        return kTooLong;
    }
    return 0;
}

std::string runtimeReport(std::uint16_t number)
{
    char text[64];
    std::snprintf(text, sizeof text, "\r\nTALIM Runtime: Error #%06u\r\n\r\n", static_cast<unsigned>(number));
    return text;
}

// ---------------------------------------------------------------- formatter

void convertCase(std::string& line, const std::string& word, std::uint16_t setting)
{
    std::string converted;
    if (setting == 0) {
        converted = s(toUpper(word));
    } else if (setting == 2) {
        converted = s(toLower(word));
    } else if (setting == 1) {
        converted = s(toUpper(substr(word, 1, 1)));
        if (at("_", word) == 0 && at("[", word) == 0) {
            converted = s(concat(converted, substr(word, 2, static_cast<int>(word.size()))));
        } else {
            int i = 2;
            while (i <= static_cast<int>(word.size())) {
                std::string c = s(substr(word, i, 1));
                if (c != "_" && c != "[") {
                    converted = s(concat(converted, c));
                    i += 1;
                } else {
                    converted = s(concat(converted, toUpper(substr(word, i, 2))));
                    i += 2;
                }
            }
        }
    } else {
        return;
    }
    line = s(strtran(line, word, converted, 1, 99));
}

std::string Formatter::format(std::string line)
{
    // Whole-line comments are only indented, or emptied under /S.
    if (s(substr(line, 1, 1)) == "*" || s(substr(line, 1, 2)) == "&&") {
        if (options_.stripComments) return "";
        indent(line);
        return line;
    }
    // Under /S the last "&&" ends the line, unless a quote stands after it.
    if (options_.stripComments) {
        int p = rat("&&", line);
        if (p != 0) {
            std::string rest = s(substr(line, p, 255));
            if (at("'", rest) == 0 && at("\"", rest) == 0) line = s(substr(line, 1, p - 1));
        }
    }
    // The protected pieces: single-quoted strings, double-quoted strings,
    // then (comments kept) the "&&" comment and the "*" comment.
    struct Piece {
        int start;
        std::string text;
    };
    std::vector<Piece> pieces;
    for (const char* quote : {"'", "\""}) {
        while (pieces.size() < 20 && at(quote, line) != 0) {
            int first = atNth(quote, line, 1);
            int second = atNth(quote, line, 2);
            std::string text = second != 0 ? s(substr(line, first, second - first + 1)) : s(substr(line, first, 255));
            pieces.push_back({first, text});
            line = s(stuff(line, first, static_cast<int>(text.size()), ""));
        }
    }
    if (!options_.stripComments) {
        for (const char* marker : {"&&", "*"}) {
            if (pieces.size() < 20 && at(marker, line) != 0) {
                int c = at(marker, line) - 1;
                if (c == 0) c = 1;
                pieces.push_back({c, s(substr(line, c, 255))});
                line = s(substr(line, 1, c - 1));
            }
        }
    }
    scanWords(line);
    for (std::size_t i = pieces.size(); i-- > 0;) line = s(stuff(line, pieces[i].start, 0, pieces[i].text));
    indent(line);
    return line;
}

void Formatter::scanWords(std::string& line)
{
    int n = fieldCount(line, " ");
    if (n == 0) {
        std::string word = s(allTrim(line));
        if (!isBlank(word)) classifyWord(line, word);
        return;
    }
    for (int w = 1; w <= n + 1; ++w) {
        std::string word = s(fieldAt(line, " ", w));
        if (word.empty()) return;
        word = s(allTrim(word));
        if (!isBlank(word)) classifyWord(line, word);
    }
}

void Formatter::classifyWord(std::string& line, const std::string& word)
{
    const std::string lower = s(toLower(word));
    for (const WordSets::Command& entry : sets_.commands) {
        if (isBlank(entry.word) || !sameText(entry.word, lower)) continue;
        if (entry.tab != 0 && at("prototype", toLower(line)) == 0) pending_ = entry.tab;
        convertCase(line, word, options_.commandCase);
        return;
    }
    bool functionWord = false;
    for (int k = 1; k <= fieldCount(word, "("); ++k) {
        std::string piece = s(fieldAt(word, "(", k));
        if (piece.empty()) continue;
        std::string candidate = s(concat(piece, "("));
        for (const std::string& entry : sets_.functions) {
            if (!isBlank(entry) && sameText(entry, toLower(candidate))) {
                convertCase(line, candidate, options_.functionCase);
                functionWord = true;
                break;
            }
        }
    }
    if (!functionWord) {
        convertCase(line, word, options_.variableCase);
        return;
    }
    int p = rat("(", word);
    int q = at(")", word);
    if (q == 0) q = static_cast<int>(word.size()) + 1;
    convertCase(line, s(substr(word, p + 1, q - 1)), options_.variableCase);
}

void Formatter::indent(std::string& line)
{
    const std::uint16_t t = options_.tabSize;
    if ((pending_ == 2 || pending_ == 3) && indentation >= t) indentation = static_cast<std::uint16_t>(indentation - t);
    if (pending_ == 4) indentation = static_cast<std::uint16_t>(indentation + t);
    if (indentation > 0) line = s(concat(spaces(indentation), line));
    if (pending_ == 4 && indentation >= t) indentation = static_cast<std::uint16_t>(indentation - t);
    if (pending_ == 1 || pending_ == 3) indentation = static_cast<std::uint16_t>(indentation + t);
    pending_ = 0;
}

// ---------------------------------------------------------------- line reader

FileLines readLines(std::string_view bytes)
{
    FileLines result;
    std::string_view data = bytes.substr(0, bytes.find('\x1a'));  // Ctrl-Z ends the data
    if (data.empty()) {
        result.ok = false;
        return result;
    }
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::string line;
        int budget = 255;
        bool textEnded = false;  // a byte 0 ends the line's text
        for (;;) {
            char c = data[pos];
            if (c == '\r') {
                ++pos;
                while (pos < data.size() && data[pos] == '\n') ++pos;
                break;
            }
            if (c == '\n') {
                ++pos;
                break;
            }
            if (c == '\0') textEnded = true;
            if (!textEnded) line += c;
            ++pos;
            --budget;
            if (budget == 0) {
                // A full piece: a line end right after it belongs to it.
                if (pos < data.size() && data[pos] == '\r') {
                    ++pos;
                    while (pos < data.size() && data[pos] == '\n') ++pos;
                } else if (pos < data.size() && data[pos] == '\n') {
                    ++pos;
                }
                break;
            }
            if (pos == data.size()) break;
        }
        result.lines.push_back(line);
    }
    return result;
}

// ---------------------------------------------------------------- the run

namespace {

const char* const kHelp[] = {
    "usage : kelvra <filename> <options>",
    "",
    "   Options summary",
    "      /H  - Show this help screen",
    "      /I  - List Include files",
    "      /Px - Enable page/line numbers, x = page len (standard 66 lines)",
    "      /S  - Strip Comments",
    "      /Tx - Set tabsize (standard 3)",
    "",
    "      /Cx - Set commands case, x = case setting",
    "      /Fx - Set function case, x = case setting",
    "      /Vx - Set variables case, x = case setting",
    "",
    "   Valid case settings are :",
    "      0 = Convert to uppercase",
    "      1 = Only convert first letter to uppercase",
    "      2 = Convert to lowercase",
    "      3 = Just as it is",
    "",
};
const char* const kBanner = "kelvra - Talim Program Lister / formatter  V1.0 (release " KELVRA_VERSION ")";

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (s(toLower(a.substr(i, 1))) != s(toLower(b.substr(i, 1)))) return false;
    }
    return true;
}

class Program {
public:
    Program(const Run& run, Outcome& outcome) : run_(run), fs_(*run.fs), out_(outcome.out) {}

    void startUp();

private:
    void printLine(std::string_view text)
    {
        out_ += "\r\n";
        out_ += text;
    }
    [[noreturn]] void fail(std::string_view message, std::string_view name, int code)
    {
        printLine(s(concat(message, name)));
        throw Stop{code};
    }
    [[noreturn]] void showHelp()
    {
        printLine(kBanner);
        for (const char* line : kHelp) printLine(line);
        throw Stop{0};
    }

    std::string getEnv(const std::string& name) const;
    std::string includePrefix() const { return getEnv("TALIM.HDR").empty() ? getEnv("TALIM_HDR") : getEnv("TALIM.HDR"); }
    std::string resolveCase(const std::string& path) const;
    const MemoryFs::Node* openable(const std::string& path) const;
    void parseOptions(const std::string& commandLine);
    void loadWordSets(std::string_view directory);
    bool includeName(const std::string& line, std::string& name) const;
    void list(const std::string& name);

    const Run& run_;
    const MemoryFs& fs_;
    std::string& out_;
    Options options_;
    WordSets sets_;
    Formatter formatter_{options_, sets_};
    std::vector<std::uint64_t> open_;  // the files being listed, outermost first
    std::uint16_t linesOnPage_ = 0;
    std::int32_t lineNumber_ = 0;
    std::uint16_t pageNumber_ = 0;

    friend Outcome reference::loadWordSets(const MemoryFs&, std::string_view, WordSets&);
};

std::string Program::getEnv(const std::string& name) const
{
    const std::string key = name + "=";
    for (const std::string& entry : run_.environment) {
        if (entry.compare(0, key.size(), key) != 0) continue;
        std::string value = entry.substr(key.size());
        if (value.size() > 255) throw RuntimeError{kTooLong};
        return value;
    }
    return "";
}

// Each component of the path matched against its directory's names with
// letter case ignored: the exact spelling if present, else the least in
// byte order; "" when some component matches nothing.
std::string Program::resolveCase(const std::string& path) const
{
    std::string out = path;
    std::size_t begin = 0;
    while (begin < out.size()) {
        std::size_t end = out.find('/', begin);
        if (end == std::string::npos) end = out.size();
        std::string component = out.substr(begin, end - begin);
        if (!component.empty() && component != "." && component != "..") {
            std::vector<std::string> names;
            if (!fs_.list(out.substr(0, begin), names)) return "";
            std::string best;
            bool exact = false;
            for (const std::string& n : names) {
                if (n == component) exact = true;
                if (sameIgnoringCase(n, component) && (best.empty() || n < best)) best = n;
            }
            if (!exact) {
                if (best.empty()) return "";
                out.replace(begin, component.size(), best);
            }
        }
        begin = end + 1;
    }
    return out;
}

const MemoryFs::Node* Program::openable(const std::string& path) const
{
    if (const MemoryFs::Node* node = fs_.file(path)) return node;
    std::string resolved = resolveCase(path);
    if (resolved.empty() || resolved == path) return nullptr;
    return fs_.file(resolved);
}

void Program::parseOptions(const std::string& commandLine)
{
    int n = fieldCount(commandLine, "/");
    for (int i = 2; i <= n; ++i) {
        std::string opt = s(substr(fieldAt(commandLine, "/", i), 1, 3));
        std::string letter = s(substr(opt, 1, 1));
        auto value = [&](int width) { return static_cast<std::uint16_t>(val(substr(opt, 2, width))); };
        if (sameText(letter, "s")) {
            options_.stripComments = true;
        } else if (sameText(letter, "i")) {
            options_.listIncludes = true;
        } else if (sameText(letter, "p")) {
            options_.numbering = true;
            options_.pageLength = value(2);
            if (options_.pageLength == 0) options_.pageLength = 66;
        } else if (sameText(letter, "f")) {
            options_.functionCase = value(1);
        } else if (sameText(letter, "c")) {
            options_.commandCase = value(1);
        } else if (sameText(letter, "v")) {
            options_.variableCase = value(1);
        } else if (sameText(letter, "t")) {
            options_.tabSize = value(2);
        }
    }
}

void Program::loadWordSets(std::string_view directory)
{
    const MemoryFs::Node* file = openable(s(concat(directory, "commands.txt")));
    if (file == nullptr) fail("no command set present", "", 2);
    FileLines commands = readLines(file->bytes);
    if (!commands.ok) fail("error reading file command.txt", "", 3);
    if (!commands.lines.empty()) takeMark(commands.lines[0]);
    for (std::size_t n = 0; n < commands.lines.size(); ++n) {
        const std::string& line = commands.lines[n];
        if (n >= kMaxEntries) fail("To many commands in text file", "", 4);
        WordSets::Command entry;
        if (fieldCount(line, ",") == 0) {
            entry.word = s(substr(toLower(allTrim(line)), 1, 15));
        } else {
            entry.word = s(substr(toLower(allTrim(fieldAt(line, ",", 1))), 1, 15));
            entry.tab = static_cast<std::uint16_t>(val(fieldAt(line, ",", 2)));
            if (entry.tab > 4) fail("illegal tab command in commands.txt ", entry.word, 5);
        }
        sets_.commands.push_back(entry);
    }
    file = openable(s(concat(directory, "function.txt")));
    if (file == nullptr) fail("no function set present", "", 2);
    FileLines functions = readLines(file->bytes);
    if (!functions.ok) fail("error reading file function.txt", "", 3);
    if (!functions.lines.empty()) takeMark(functions.lines[0]);
    for (std::size_t n = 0; n < functions.lines.size(); ++n) {
        if (n >= kMaxEntries) fail("To many functions in text file", "", 4);
        sets_.functions.push_back(s(substr(concat(toLower(allTrim(functions.lines[n])), "("), 1, 15)));
    }
}

bool Program::includeName(const std::string& line, std::string& name) const
{
    std::string low = s(allTrim(toLower(line)));
    if (!sameText(substr(low, 1, 8), "#include")) return false;
    name = s(allTrim(substr(low, 10, 255)));
    if (int p = at("&&", name); p != 0) name = s(allTrim(substr(name, 1, p - 1)));
    if (int p = at("*", name); p != 0) name = s(allTrim(substr(name, 1, p - 1)));
    // A name in double quotes, single quotes or angle brackets is the text
    // inside them, when the closing mark is there.
    for (const char* pair : {"\"\"", "''", "<>"}) {
        if (s(substr(name, 1, 1)) != std::string(1, pair[0])) continue;
        int close = at(std::string(1, pair[1]), substr(name, 2, 255));
        if (close != 0) name = s(substr(name, 2, close - 1));
        break;
    }
    return true;
}

void Program::list(const std::string& name)
{
    if (open_.size() == kMaxOpenFiles) throw RuntimeError{kTooManyFiles};
    const MemoryFs::Node* file = openable(name);
    if (file == nullptr) {
        std::string prefix = includePrefix();
        if (!prefix.empty()) file = openable(s(concat(prefix, name)));
        if (file == nullptr) fail("Can't open input file ", name, 1);
    }
    for (std::uint64_t id : open_) {
        if (id == file->id) fail("Can't open input file ", s(concat(name, " (recursive include)")), 1);
    }
    open_.push_back(file->id);

    linesOnPage_ = options_.pageLength;
    FileLines lines = readLines(file->bytes);
    if (!lines.ok) fail("problem reading ", name, 6);
    bool first = true;
    for (std::string line : lines.lines) {
        // A byte-order mark in front of the first line is written in front of
        // it again, but is no part of the code.
        const std::string mark = first && takeMark(line) ? std::string(kByteOrderMark) : std::string();
        first = false;
        if (options_.numbering) {
            linesOnPage_ = static_cast<std::uint16_t>(linesOnPage_ + 1);
            lineNumber_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(lineNumber_) + 1u);
            if (linesOnPage_ >= options_.pageLength) {
                pageNumber_ = static_cast<std::uint16_t>(pageNumber_ + 1);
                printLine(s(chr(12)));
                printLine(s(concat(concat(name, " Page "), str(pageNumber_))));
                linesOnPage_ = 2;
            }
        }
        line = s(ltrim(rtrim(line)));
        if (!isBlank(line)) line = formatter_.format(line);
        std::string include;
        bool isInclude = options_.listIncludes && includeName(line, include);
        if (options_.numbering) {
            std::string numbered = s(concat(concat(str(lineNumber_), ": "), line));
            printLine(numbered.insert(numbered.size() - line.size(), mark));
        } else {
            printLine(mark + line);
        }
        if (isInclude) list(include);
    }
    open_.pop_back();
    if (options_.numbering) printLine(s(chr(12)));
}

void Program::startUp()
{
    // The command line as the front end builds it.
    std::string tail;
    std::string firstArg;
    std::string restArgs;
    int count = 0;
    if (!run_.raw) {
        count = static_cast<int>(run_.args.size());
        for (int i = 0; i < count; ++i) {
            tail = s(concat(concat(tail, " "), run_.args[i]));
            if (i == 0) {
                firstArg = run_.args[i];
            } else {
                restArgs = s(concat(concat(restArgs, i > 1 ? " " : ""), run_.args[i]));
            }
        }
    } else {
        tail = s(concat(run_.tail, ""));
        if (!isBlank(tail)) {
            count = 1;
            int close = tail.size() > 2 && tail[0] == ' ' && tail[1] == '"' ? at("\"", substr(tail, 3, 255)) : 0;
            if (close != 0) {
                firstArg = s(substr(tail, 3, close - 1));
                restArgs = s(substr(tail, close + 4, 255));
            } else {
                firstArg = s(fieldAt(tail, " ", 2));
                restArgs = s(substr(tail, static_cast<int>(firstArg.size()) + 3, 255));
            }
        }
    }

    std::string path = run_.programPath;
    while (!path.empty() && path.front() == ' ') path.erase(0, 1);
    while (!path.empty() && path.back() == ' ') path.pop_back();
    if (count == 1 && (firstArg == "--help" || firstArg == "--version")) {
        if (firstArg == "--help") showHelp();
        printLine(kBanner);
        throw Stop{0};
    }

    // A first argument that names a file the lister would open is the file
    // name whole; otherwise the traditional rules read the whole tail.
    bool firstIsFile = false;
    if (count > 0) {
        firstIsFile = openable(firstArg) != nullptr;
        if (!firstIsFile) {
            std::string prefix = includePrefix();
            firstIsFile = !prefix.empty() && prefix.size() + firstArg.size() < 255 &&
                          openable(s(concat(prefix, firstArg))) != nullptr;
        }
    }
    std::string commandLine = s(toLower(allTrim(firstIsFile ? restArgs : tail)));
    if ((!firstIsFile && isBlank(commandLine)) || at("/h", commandLine) > 0) showHelp();

    loadWordSets(std::string_view(path).substr(0, path.rfind('/') + 1));
    parseOptions(commandLine);
    list(firstIsFile ? firstArg : s(fieldAt(tail, " ", 2)));
}

}  // namespace

Outcome runProgram(const Run& run)
{
    Outcome outcome;
    Program program(run, outcome);
    std::uint16_t error = 0;
    std::uint16_t raised = guarded([&] {
        try {
            program.startUp();
        } catch (const Stop& stop) {
            outcome.code = stop.code;
        } catch (const RuntimeError& e) {
            error = e.number;
        }
    });
    if (raised != 0) error = raised;
    if (error != 0) {
        outcome.out += runtimeReport(error);
        outcome.code = kExitRuntimeError;
    }
    return outcome;
}

Outcome loadWordSets(const MemoryFs& fs, std::string_view directory, WordSets& sets)
{
    Run run;
    run.fs = &fs;
    Outcome outcome;
    Program program(run, outcome);
    std::uint16_t raised = guarded([&] {
        try {
            program.loadWordSets(directory);
        } catch (const Stop& stop) {
            outcome.code = stop.code;
        }
    });
    if (raised != 0) {
        outcome.out += runtimeReport(raised);
        outcome.code = kExitRuntimeError;
    }
    sets = program.sets_;
    return outcome;
}

}  // namespace kelvra::reference
