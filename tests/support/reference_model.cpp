// reference_model.cpp - the rules of the lister and of the format mode, one
// after the other, in the plainest code that states them.
#include "support/reference_model.h"

#include <algorithm>
#include <cstdio>

#ifndef KELVRA_VERSION
#define KELVRA_VERSION "0.0.0"
#endif

namespace kelvra::reference {

namespace {

using test::MemoryFs;

constexpr std::uint16_t kTooLong = 303;
constexpr std::uint16_t kTooManyFiles = 263;
constexpr int kExitRuntime = 7;
constexpr int kMaxOpenFiles = 100;
constexpr std::size_t kMaxEntries = 400;
constexpr std::size_t kMaxLine = 255;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A run-time error: ends the run with its report.
struct Raised {
    std::uint16_t number;
};
// An error exit with its message already written.
struct Stop {
    int code;
};

// ---------------------------------------------------------------- strings
//
// 1-based positions, 0 for "not found"; a space is byte 32 only; letters
// are the ASCII letters; every comparison is exact.

bool isLetterUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isLetterLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// The characters from start on, at most len of them (a negative len: all).
std::string substr(const std::string& s, int start, int len)
{
    if (start < 1 || start > static_cast<int>(s.size()) || len == 0) return "";
    std::string out;
    for (int i = start; i <= static_cast<int>(s.size()) && (len < 0 || i - start < len); ++i) out += s[i - 1];
    return out;
}

bool occursAt(const std::string& needle, const std::string& hay, std::size_t i)
{
    if (i + needle.size() > hay.size()) return false;
    for (std::size_t k = 0; k < needle.size(); ++k) {
        if (hay[i + k] != needle[k]) return false;
    }
    return true;
}

// The position of the n-th occurrence, overlapping ones counted.
int atNth(const std::string& needle, const std::string& hay, int n)
{
    if (needle.empty() || n < 1) return 0;
    int seen = 0;
    for (std::size_t i = 0; i < hay.size(); ++i) {
        if (occursAt(needle, hay, i) && ++seen == n) return static_cast<int>(i) + 1;
    }
    return 0;
}

int at(const std::string& needle, const std::string& hay)
{
    return atNth(needle, hay, 1);
}

int rat(const std::string& needle, const std::string& hay)
{
    if (needle.empty()) return 0;
    for (std::size_t i = hay.size(); i-- > 0;) {
        if (occursAt(needle, hay, i)) return static_cast<int>(i) + 1;
    }
    return 0;
}

// The number of fields split at delimiter: its count plus one, or 0.
int fieldCount(const std::string& s, char delimiter)
{
    int k = 0;
    for (char c : s) {
        if (c == delimiter) ++k;
    }
    return k == 0 ? 0 : k + 1;
}

std::string fieldAt(const std::string& s, char delimiter, int n)
{
    if (fieldCount(s, delimiter) == 0) return "";
    int field = 1;
    std::string out;
    for (char c : s) {
        if (c == delimiter) {
            if (field == n) return out;
            ++field;
            out.clear();
        } else {
            out += c;
        }
    }
    return field == n ? out : "";
}

// count characters at start replaced by insert; a negative count: the rest.
std::string stuff(const std::string& s, int start, int count, const std::string& insert)
{
    if (start < 1) start = 1;
    if (start - 1 >= static_cast<int>(s.size())) return s + insert;
    std::string out = s.substr(0, static_cast<std::size_t>(start - 1)) + insert;
    if (count < 0) return out;
    std::size_t after = static_cast<std::size_t>(start - 1) + static_cast<std::size_t>(count);
    if (after < s.size()) out += s.substr(after);
    return out;
}

// Every occurrence of search, up to 99 of them, replaced by repl, scanning
// on behind each replaced text.
std::string strtran(const std::string& s, const std::string& search, const std::string& repl)
{
    if (search.empty()) return s;
    std::string out;
    int done = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (done < 99 && occursAt(search, s, i)) {
            out += repl;
            ++done;
            i += search.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string ltrim(const std::string& s)
{
    std::size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
    return s.substr(b);
}

std::string allTrim(const std::string& s)
{
    std::size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return rtrim(s.substr(b));
}

bool isBlank(const std::string& s)
{
    for (char c : s) {
        if (c != ' ') return false;
    }
    return true;
}

bool isBlankOrTab(std::string_view s)
{
    for (char c : s) {
        if (c != ' ' && c != '\t') return false;
    }
    return true;
}

std::string toUpper(std::string s)
{
    for (char& c : s) {
        if (isLetterLower(c)) c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string toLower(std::string s)
{
    for (char& c : s) {
        if (isLetterUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Leading spaces, a "0" or "0x", a sign, digits; modulo 2^32.
std::int32_t val(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    unsigned base = 10;
    if (i < s.size() && s[i] == '0') {
        ++i;
        if (i < s.size() && s[i] == 'x') {
            ++i;
            base = 16;
        }
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::uint32_t value = 0;
    bool digits = false;
    for (; i < s.size(); ++i) {
        unsigned d;
        if (s[i] >= '0' && s[i] <= '9') {
            d = static_cast<unsigned>(s[i] - '0');
        } else if (base == 16 && s[i] >= 'a' && s[i] <= 'f') {
            d = static_cast<unsigned>(s[i] - 'a' + 10);
        } else {
            break;
        }
        value = value * base + d;
        digits = true;
    }
    if (!digits) return 0;
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value);
}

std::string str(std::int64_t n)
{
    return std::to_string(n);
}

// a then b; run-time error 303 for 255 characters or more.
std::string concat(const std::string& a, const std::string& b)
{
    if (a.size() + b.size() >= kMaxLine) throw Raised{kTooLong};
    return a + b;
}

// Equal apart from trailing spaces on either side; an empty b only equals
// an empty a.
bool sameText(const std::string& a, const std::string& b)
{
    if (b.empty()) return a.empty();
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (a.compare(0, n, b, 0, n) != 0) return false;
    const std::string& longer = a.size() > b.size() ? a : b;
    return isBlank(longer.substr(n));
}

bool sameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && toLower(std::string(a)) == toLower(std::string(b));
}

// ---------------------------------------------------------------- /M pieces
//
// A line read from the left: a quote starts a string to the next quote of
// its kind (or the line's end); "//" and "&&" a comment to the line's end;
// "/*" a block comment up to and including the next "*/" (or the line's end).

enum class Kind { String, LineComment, BlockComment };

struct Piece {
    Kind kind;
    std::size_t begin;  // 0-based
    std::size_t end;    // one past
    bool open;          // cut short by the end of the line
};

std::vector<Piece> scanPieces(std::string_view s)
{
    std::vector<Piece> pieces;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const std::string_view two = s.substr(i, 2);
        if (c == '"' || c == '\'') {
            std::size_t close = s.find(c, i + 1);
            bool open = close == std::string_view::npos;
            pieces.push_back({Kind::String, i, open ? s.size() : close + 1, open});
        } else if (two == "//" || two == "&&") {
            pieces.push_back({Kind::LineComment, i, s.size(), false});
        } else if (two == "/*") {
            std::size_t close = s.find("*/", i + 2);
            bool open = close == std::string_view::npos;
            pieces.push_back({Kind::BlockComment, i, open ? s.size() : close + 2, open});
        } else {
            ++i;
            continue;
        }
        i = pieces.back().end;
    }
    return pieces;
}

// Whether a line read from its start ends inside a block comment.
bool endsInBlock(std::string_view s)
{
    for (const Piece& p : scanPieces(s)) {
        if (p.kind == Kind::BlockComment && p.open) return true;
    }
    return false;
}

// "text", or "text to" and anything after a blank, as the line's code.
bool opensText(std::string_view line)
{
    std::string_view code = line;
    for (const Piece& p : scanPieces(line)) {
        if (p.kind != Kind::String) {
            code = line.substr(0, p.begin);
            break;
        }
    }
    while (!code.empty() && (code.back() == ' ' || code.back() == '\t')) code.remove_suffix(1);
    if (sameLetters(code, "text")) return true;
    if (code.size() < 7 || !sameLetters(code.substr(0, 7), "text to")) return false;
    return code.size() == 7 || code[7] == ' ' || code[7] == '\t';
}

bool closesText(std::string_view line)
{
    std::size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
    std::size_t e = b;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    return sameLetters(line.substr(b, e - b), "endtext");
}

// A block comment that ends before `after` takes the blank after it along
// when the code before it is empty or ends in a blank.
bool takesBlank(const std::string& code, std::string_view source, std::size_t after)
{
    return after < source.size() && source[after] == ' ' && (code.empty() || code.back() == ' ');
}

// source without its comments: under /S, for the code after a "*/".
std::string dropComments(std::string_view source)
{
    std::string code;
    std::size_t pos = 0;
    for (const Piece& p : scanPieces(source)) {
        code += source.substr(pos, p.begin - pos);
        pos = p.end;
        if (p.kind == Kind::String) {
            code += source.substr(p.begin, p.end - p.begin);
        } else if (p.kind == Kind::LineComment || p.open) {
            return code;
        } else if (takesBlank(code, source, pos)) {
            ++pos;
        }
    }
    return code + std::string(source.substr(pos));
}

}  // namespace

std::uint16_t guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Raised& raised) {
        return raised.number;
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
        converted = toUpper(word);
    } else if (setting == 2) {
        converted = toLower(word);
    } else if (setting == 1) {
        converted = toUpper(substr(word, 1, 1));
        if (at("_", word) == 0 && at("[", word) == 0) {
            converted = concat(converted, substr(word, 2, static_cast<int>(word.size())));
        } else {
            int i = 2;
            while (i <= static_cast<int>(word.size())) {
                const std::string c = substr(word, i, 1);
                if (c == "_" || c == "[") {
                    converted = concat(converted, toUpper(substr(word, i, 2)));
                    i += 2;
                } else {
                    converted = concat(converted, c);
                    i += 1;
                }
            }
        }
    } else {
        return;
    }
    line = strtran(line, word, converted);
}

std::string Formatter::format(std::string line)
{
    if (!options_.modernComments) return formatClassic(line);
    const bool text = opensText(line);
    std::string out;
    bool modern = false;
    if (substr(line, 1, 1) != "*" && substr(line, 1, 2) != "&&") {
        for (const Piece& p : scanPieces(line)) {
            if (p.kind == Kind::BlockComment || (p.kind == Kind::LineComment && line[p.begin] == '/')) modern = true;
        }
    }
    out = modern ? formatModern(line) : formatClassic(line);
    if (text) comments.inText = true;
    return out;
}

std::string Formatter::formatClassic(std::string line)
{
    // Whole-line comments are only indented, or emptied under /S.
    if (substr(line, 1, 1) == "*" || substr(line, 1, 2) == "&&") {
        if (options_.stripComments) return "";
        indent(line);
        return line;
    }
    // Under /S the last "&&" ends the line, unless a quote stands after it;
    // a "*" in the code is multiplication and stays.
    if (options_.stripComments) {
        int p = rat("&&", line);
        if (p != 0) {
            std::string rest = substr(line, p, -1);
            if (at("'", rest) == 0 && at("\"", rest) == 0) line = substr(line, 1, p - 1);
        }
    }
    // The protected pieces: single-quoted strings, double-quoted strings,
    // then (comments kept) the "&&" comment and the "*" comment, each from
    // the character before its marker.
    struct Cut {
        int start;
        std::string text;
    };
    std::vector<Cut> cuts;
    for (const char* quote : {"'", "\""}) {
        while (cuts.size() < 20 && at(quote, line) != 0) {
            int first = atNth(quote, line, 1);
            int second = atNth(quote, line, 2);
            std::string text = second != 0 ? substr(line, first, second - first + 1) : substr(line, first, -1);
            cuts.push_back({first, text});
            line = stuff(line, first, static_cast<int>(text.size()), "");
        }
    }
    if (!options_.stripComments) {
        for (const char* marker : {"&&", "*"}) {
            if (cuts.size() < 20 && at(marker, line) != 0) {
                int c = at(marker, line) - 1;
                if (c == 0) c = 1;
                cuts.push_back({c, substr(line, c, -1)});
                line = substr(line, 1, c - 1);
            }
        }
    }
    scanWords(line);
    for (std::size_t i = cuts.size(); i-- > 0;) line = stuff(line, cuts[i].start, 0, cuts[i].text);
    indent(line);
    return line;
}

// A line with a "//" or "/*" comment outside its strings.
std::string Formatter::formatModern(const std::string& line)
{
    const std::vector<Piece> pieces = scanPieces(line);
    bool onlyComments = true;
    std::size_t pos = 0;
    for (const Piece& p : pieces) {
        if (p.kind == Kind::String || !isBlankOrTab(std::string_view(line).substr(pos, p.begin - pos))) {
            onlyComments = false;
        }
        if (p.kind == Kind::BlockComment && p.open) comments.inBlock = true;
        pos = p.end;
    }
    if (!isBlankOrTab(std::string_view(line).substr(pos))) onlyComments = false;
    if (onlyComments) {
        if (options_.stripComments) return "";
        std::string out = line;
        indent(out);
        return out;
    }
    // The code and the pieces set aside, from the left. Comments from their
    // marker (a block comment with one blank, see takesBlank); a "*" in the
    // code protects the rest of the line; the 20th piece takes the rest.
    // Under /S the comments go and only the strings are set aside.
    struct Cut {
        std::size_t at;  // 0-based position in the code
        std::string text;
    };
    std::vector<Cut> cuts;
    std::string code;
    pos = 0;
    bool done = false;
    for (std::size_t k = 0; k <= pieces.size() && !done; ++k) {
        const std::size_t gapEnd = k < pieces.size() ? pieces[k].begin : line.size();
        const std::string gap = line.substr(pos, gapEnd - pos);
        std::size_t star = gap.find('*');
        if (!options_.stripComments && star != std::string::npos) {
            code += gap.substr(0, star);
            cuts.push_back({code.size(), line.substr(pos + star)});
            break;
        }
        code += gap;
        if (k == pieces.size()) break;
        const Piece& p = pieces[k];
        if (options_.stripComments && p.kind != Kind::String) {
            if (p.kind == Kind::LineComment || p.open) break;
            pos = p.end;
            if (takesBlank(code, line, pos)) ++pos;
            continue;
        }
        std::size_t end = p.end;
        if (p.kind == Kind::BlockComment && takesBlank(code, line, end)) ++end;
        if (cuts.size() == 19) end = line.size();
        cuts.push_back({code.size(), line.substr(p.begin, end - p.begin)});
        pos = end;
        done = pos >= line.size();
    }
    scanWords(code);
    for (std::size_t i = cuts.size(); i-- > 0;) code.insert(cuts[i].at, cuts[i].text);
    indent(code);
    return code;
}

bool Formatter::passesThrough(std::string& line)
{
    if (comments.inBlock) {
        std::size_t close = line.find("*/");
        if (close == std::string::npos) {
            if (options_.stripComments) line.clear();
            return true;
        }
        close += 2;
        const std::string rest = line.substr(close);
        comments.inBlock = endsInBlock(rest);
        if (options_.stripComments) {
            line = dropComments(rest);
            if (isBlankOrTab(line)) line.clear();
        }
        return true;
    }
    if (comments.inText) {
        if (!closesText(line)) return true;
        comments.inText = false;
    }
    return false;
}

void Formatter::follow(std::string_view line)
{
    if (!options_.modernComments) return;
    std::string copy(line);
    if (pending() && passesThrough(copy)) return;
    std::size_t b = 0;
    std::size_t e = line.size();
    while (b < e && (line[b] == ' ' || line[b] == '\t')) ++b;
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
    const std::string_view trimmed = line.substr(b, e - b);
    const bool classic = trimmed.substr(0, 1) == "*" || trimmed.substr(0, 2) == "&&";
    comments.inBlock = !classic && endsInBlock(trimmed);
    if (opensText(trimmed)) comments.inText = true;
}

void Formatter::scanWords(std::string& line)
{
    int n = fieldCount(line, ' ');
    if (n == 0) {
        std::string word = allTrim(line);
        if (!isBlank(word)) classifyWord(line, word);
        return;
    }
    for (int w = 1; w <= n + 1; ++w) {
        std::string word = fieldAt(line, ' ', w);
        if (word.empty()) return;
        word = allTrim(word);
        if (!isBlank(word)) classifyWord(line, word);
    }
}

void Formatter::classifyWord(std::string& line, const std::string& word)
{
    const std::string lower = toLower(word);
    for (const WordSets::Command& entry : sets_.commands) {
        if (isBlank(entry.word) || !sameText(entry.word, lower)) continue;
        if (entry.tab != 0 && at("prototype", toLower(line)) == 0) pending_ = entry.tab;
        convertCase(line, word, options_.commandCase);
        return;
    }
    bool functionWord = false;
    for (int k = 1; k <= fieldCount(word, '('); ++k) {
        const std::string piece = fieldAt(word, '(', k);
        if (piece.empty()) continue;
        const std::string candidate = concat(piece, "(");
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
    convertCase(line, substr(word, p + 1, q - 1), options_.variableCase);
}

void Formatter::keepAsRead(std::string_view line, std::uint16_t indentationBefore, Comments commentsBefore)
{
    const std::uint16_t tab = pending_;
    indentation = indentationBefore;
    comments = commentsBefore;
    pending_ = tab;
    std::string none;
    if (guarded([&] { indent(none); }) != 0) pending_ = 0;
    if (options_.modernComments) follow(line);
}

void Formatter::indent(std::string& line)
{
    const std::uint16_t t = options_.tabSize;
    if ((pending_ == 2 || pending_ == 3) && indentation >= t) indentation = static_cast<std::uint16_t>(indentation - t);
    if (pending_ == 4) indentation = static_cast<std::uint16_t>(indentation + t);
    if (indentation > 0) line = concat(std::string(indentation, ' '), line);
    if (pending_ == 4 && indentation >= t) indentation = static_cast<std::uint16_t>(indentation - t);
    if (pending_ == 1 || pending_ == 3) indentation = static_cast<std::uint16_t>(indentation + t);
    pending_ = 0;
}

// ---------------------------------------------------------------- line reader

// Lines end at CR with the LFs after it, or at an LF after no CR; a line
// holds at most 255 bytes (a longer one comes in pieces, and a line end
// right after a full piece is that piece's); a byte 0 ends a line's text;
// a Ctrl-Z ends the data.
FileLines readLines(std::string_view bytes)
{
    FileLines result;
    std::string_view data = bytes.substr(0, bytes.find('\x1a'));
    if (data.empty()) {
        result.ok = false;
        return result;
    }
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::string line;
        std::size_t taken = 0;
        bool textEnded = false;
        while (pos < data.size() && data[pos] != '\r' && data[pos] != '\n' && taken < kMaxLine) {
            if (data[pos] == '\0') textEnded = true;
            if (!textEnded) line += data[pos];
            ++pos;
            ++taken;
        }
        if (pos < data.size() && data[pos] == '\r') {
            ++pos;
            while (pos < data.size() && data[pos] == '\n') ++pos;
        } else if (pos < data.size() && data[pos] == '\n') {
            ++pos;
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

class Program {
public:
    Program(const Run& run, Outcome& outcome) : run_(run), fs_(*run.fs), out_(outcome.out) {}

    void startUp();
    void loadWordSets(const std::string& directory);
    const WordSets& sets() const { return sets_; }

private:
    void printLine(std::string_view text)
    {
        out_ += "\r\n";
        out_ += text;
    }
    [[noreturn]] void fail(const std::string& message, int code)
    {
        printLine(message);
        throw Stop{code};
    }
    [[noreturn]] void showHelp()
    {
        printLine(kBanner);
        for (const char* line : kHelp) printLine(line);
        throw Stop{0};
    }

    std::string getEnv(const std::string& name) const;
    std::string includePrefix() const;
    const MemoryFs::Node* openable(const std::string& path) const;
    void parseOptions(const std::string& commandLine);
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
};

std::string Program::getEnv(const std::string& name) const
{
    const std::string key = toUpper(name) + "=";
    for (const std::string& entry : run_.environment) {
        if (entry.compare(0, key.size(), key) != 0) continue;
        std::string value = entry.substr(key.size());
        if (value.size() >= kMaxLine) throw Raised{kTooLong};
        return value;
    }
    return "";
}

// TALIM.HDR, or TALIM_HDR where that is not set or empty.
std::string Program::includePrefix() const
{
    std::string prefix = getEnv("TALIM.HDR");
    return prefix.empty() ? getEnv("TALIM_HDR") : prefix;
}

// The file a path names: by its exact name, else with each component
// matched against its directory's names without regard to letter case (the
// exact spelling where there is one, else the least in byte order).
const MemoryFs::Node* Program::openable(const std::string& path) const
{
    if (const MemoryFs::Node* node = fs_.file(path)) return node;
    std::string resolved;
    std::size_t begin = 0;
    if (!path.empty() && path[0] == '/') {
        resolved = "/";
        begin = 1;
    }
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(begin, end - begin);
        if (!component.empty() && component != "." && component != "..") {
            std::vector<std::string> names;
            if (!fs_.list(resolved, names)) return nullptr;
            std::string best;
            bool found = false;
            for (const std::string& n : names) {
                if (!sameLetters(n, component)) continue;
                if (n == component) {
                    best = n;
                    break;
                }
                if (!found || n < best) best = n;
                found = true;
            }
            if (best.empty()) return nullptr;
            component = best;
        }
        resolved += component;
        if (end < path.size()) resolved += "/";
        begin = end + 1;
    }
    return fs_.file(resolved);
}

void Program::parseOptions(const std::string& commandLine)
{
    int n = fieldCount(commandLine, '/');
    for (int i = 2; i <= n; ++i) {
        const std::string opt = substr(fieldAt(commandLine, '/', i), 1, 3);
        const std::string letter = substr(opt, 1, 1);
        auto value = [&](int width) { return static_cast<std::uint16_t>(val(substr(opt, 2, width))); };
        if (letter == "s") {
            options_.stripComments = true;
        } else if (letter == "i") {
            options_.listIncludes = true;
        } else if (letter == "p") {
            options_.numbering = true;
            options_.pageLength = value(2);
            if (options_.pageLength == 0) options_.pageLength = 66;
        } else if (letter == "f") {
            options_.functionCase = value(1);
        } else if (letter == "c") {
            options_.commandCase = value(1);
        } else if (letter == "v") {
            options_.variableCase = value(1);
        } else if (letter == "t") {
            options_.tabSize = value(2);
        } else if (letter == "m") {
            options_.modernComments = true;
        }
    }
}

void Program::loadWordSets(const std::string& directory)
{
    // Each file's lines, without a byte-order mark in front of the first.
    auto linesOf = [&](const MemoryFs::Node& file, const char* unreadable) {
        FileLines lines = readLines(file.bytes);
        if (!lines.ok) fail(unreadable, 3);
        if (lines.lines[0].compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
            lines.lines[0].erase(0, kByteOrderMark.size());
        }
        return lines.lines;
    };
    const MemoryFs::Node* file = openable(concat(directory, "commands.txt"));
    if (file == nullptr) fail("no command set present", 2);
    const std::vector<std::string> commands = linesOf(*file, "error reading file command.txt");
    for (const std::string& line : commands) {
        if (sets_.commands.size() >= kMaxEntries) fail("To many commands in text file", 4);
        WordSets::Command entry;
        if (fieldCount(line, ',') == 0) {
            entry.word = substr(toLower(allTrim(line)), 1, 15);
        } else {
            entry.word = substr(toLower(allTrim(fieldAt(line, ',', 1))), 1, 15);
            entry.tab = static_cast<std::uint16_t>(val(fieldAt(line, ',', 2)));
            if (entry.tab > 4) fail(concat("illegal tab command in commands.txt ", entry.word), 5);
        }
        sets_.commands.push_back(entry);
    }
    file = openable(concat(directory, "function.txt"));
    if (file == nullptr) fail("no function set present", 2);
    for (const std::string& line : linesOf(*file, "error reading file function.txt")) {
        if (sets_.functions.size() >= kMaxEntries) fail("To many functions in text file", 4);
        sets_.functions.push_back(substr(concat(toLower(allTrim(line)), "("), 1, 15));
    }
}

bool Program::includeName(const std::string& line, std::string& name) const
{
    const std::string low = allTrim(toLower(line));
    if (!sameText(substr(low, 1, 8), "#include")) return false;
    name = allTrim(substr(low, 10, -1));
    if (int p = at("&&", name); p != 0) name = allTrim(substr(name, 1, p - 1));
    // Under /M an unquoted name ends at a "//" or "/*".
    if (options_.modernComments && !name.empty() && name[0] != '"' && name[0] != '\'' && name[0] != '<') {
        int a = at("//", name);
        int b = at("/*", name);
        int p = a == 0 ? b : (b == 0 || a < b ? a : b);
        if (p != 0) name = allTrim(substr(name, 1, p - 1));
    }
    if (int p = at("*", name); p != 0) name = allTrim(substr(name, 1, p - 1));
    // A name in double quotes, single quotes or angle brackets is the text
    // inside them, when the closing mark is there.
    const std::string opening = substr(name, 1, 1);
    const std::string closing = opening == "\"" ? "\"" : opening == "'" ? "'" : opening == "<" ? ">" : "";
    if (!closing.empty()) {
        int close = at(closing, substr(name, 2, -1));
        if (close != 0) name = substr(name, 2, close - 1);
    }
    return true;
}

void Program::list(const std::string& name)
{
    if (static_cast<int>(open_.size()) == kMaxOpenFiles) throw Raised{kTooManyFiles};
    const MemoryFs::Node* file = openable(name);
    if (file == nullptr) {
        const std::string prefix = includePrefix();
        if (!prefix.empty()) file = openable(concat(prefix, name));
        if (file == nullptr) fail(concat("Can't open input file ", name), 1);
    }
    for (std::uint64_t id : open_) {
        if (id == file->id) fail(concat(concat("Can't open input file ", name), " (recursive include)"), 1);
    }
    open_.push_back(file->id);
    const Formatter::Comments outer = formatter_.comments;  // each file starts outside
    formatter_.comments = {};

    linesOnPage_ = options_.pageLength;
    FileLines lines = readLines(file->bytes);
    if (!lines.ok) fail(concat("problem reading ", name), 6);
    bool first = true;
    for (std::string line : lines.lines) {
        // A byte-order mark in front of the first line is written in front of
        // it again, but is no part of the code.
        std::string mark;
        if (first && line.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
            mark = kByteOrderMark;
            line.erase(0, mark.size());
        }
        first = false;
        if (options_.numbering) {
            linesOnPage_ = static_cast<std::uint16_t>(linesOnPage_ + 1);
            lineNumber_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(lineNumber_) + 1u);
            if (linesOnPage_ >= options_.pageLength) {
                pageNumber_ = static_cast<std::uint16_t>(pageNumber_ + 1);
                printLine("\f");
                printLine(concat(concat(name, " Page "), str(pageNumber_)));
                linesOnPage_ = 2;
            }
        }
        const bool asRead = options_.modernComments && formatter_.pending() && formatter_.passesThrough(line);
        if (!asRead) {
            line = ltrim(rtrim(line));
            if (!isBlank(line)) line = formatter_.format(line);
        }
        std::string include;
        const bool isInclude = !asRead && options_.listIncludes && includeName(line, include);
        if (options_.numbering) {
            // The mark is no part of the line that the number is joined
            // to: the join alone decides whether the line is too long.
            const std::string number = concat(str(lineNumber_), ": ");
            concat(number, line);
            printLine(number + mark + line);
        } else {
            printLine(mark + line);
        }
        if (isInclude) list(include);
    }
    open_.pop_back();
    formatter_.comments = outer;
    if (options_.numbering) printLine("\f");
}

void Program::startUp()
{
    // The command line: the arguments each after a blank, or the raw tail.
    std::string tail;
    std::string firstArg;
    std::string restArgs;
    std::size_t count = 0;
    if (!run_.raw) {
        count = run_.args.size();
        for (std::size_t i = 0; i < count; ++i) {
            tail = concat(concat(tail, " "), run_.args[i]);
            if (i == 1) restArgs = run_.args[i];
            if (i > 1) restArgs = concat(concat(restArgs, " "), run_.args[i]);
        }
        if (count > 0) firstArg = run_.args[0];
    } else {
        tail = concat(run_.tail, "");
        if (!isBlank(tail)) {
            count = 1;
            // A first argument in double quotes is the text inside them.
            int close = substr(tail, 1, 2) == " \"" ? at("\"", substr(tail, 3, -1)) : 0;
            if (close != 0) {
                firstArg = substr(tail, 3, close - 1);
                restArgs = substr(tail, close + 4, -1);
            } else {
                firstArg = fieldAt(tail, ' ', 2);
                restArgs = substr(tail, static_cast<int>(firstArg.size()) + 3, -1);
            }
        }
    }

    const std::string path = allTrim(run_.programPath);
    if (count == 1 && firstArg == "--help") showHelp();
    if (count == 1 && firstArg == "--version") {
        printLine(kBanner);
        throw Stop{0};
    }

    // A first argument that names a file the lister would open is the file
    // name whole; otherwise the traditional rules read the whole tail.
    bool firstIsFile = false;
    if (count > 0) {
        firstIsFile = openable(firstArg) != nullptr;
        if (!firstIsFile) {
            const std::string prefix = includePrefix();
            firstIsFile = !prefix.empty() && prefix.size() + firstArg.size() < kMaxLine &&
                          openable(prefix + firstArg) != nullptr;
        }
    }
    const std::string commandLine = toLower(allTrim(firstIsFile ? restArgs : tail));
    if ((!firstIsFile && isBlank(commandLine)) || at("/h", commandLine) > 0) showHelp();

    loadWordSets(path.substr(0, path.rfind('/') + 1));
    parseOptions(commandLine);
    list(firstIsFile ? firstArg : fieldAt(tail, ' ', 2));
}

}  // namespace

Outcome runProgram(const Run& run)
{
    Outcome outcome;
    Program program(run, outcome);
    std::uint16_t error = guarded([&] {
        try {
            program.startUp();
        } catch (const Stop& stop) {
            outcome.code = stop.code;
        }
    });
    if (error != 0) {
        outcome.out += runtimeReport(error);
        outcome.code = kExitRuntime;
    }
    return outcome;
}

Outcome loadWordSets(const MemoryFs& fs, std::string_view directory, WordSets& sets)
{
    Run run;
    run.fs = &fs;
    Outcome outcome;
    Program program(run, outcome);
    std::uint16_t error = guarded([&] {
        try {
            program.loadWordSets(std::string(directory));
        } catch (const Stop& stop) {
            outcome.code = stop.code;
        }
    });
    if (error != 0) {
        outcome.out += runtimeReport(error);
        outcome.code = kExitRuntime;
    }
    sets = program.sets();
    return outcome;
}

// ---------------------------------------------------------------- format mode

// Each line keeps its line end (CR with the LFs after it, or an LF after no
// CR) and the bytes from the first Ctrl-Z on stay; the text between goes
// through the line rules trimmed of blanks and tabs at both ends. Lines
// over 255 bytes, and lines inside a block comment or a text block, are
// kept as read, and so is a line whose text after its blanks and tabs
// starts with a form feed, and a first line whose text starts with a UTF-8
// byte-order mark (the mark and the form feed stay where they stand). A
// blank line is emptied, unless that would join its line
// end to the one before (an LF after a line end that starts with CR) or it
// is the last line, without a line end. A byte 0, or a line the rules
// refuse (303), leaves the file as it is.
FileResult formatFile(std::string_view bytes, Formatter& lines)
{
    FileResult result;
    const std::size_t dataEnd = std::min(bytes.find('\x1a'), bytes.size());
    std::size_t pos = 0;
    std::size_t number = 0;
    bool endBeforeWasCr = false;
    auto failAt = [&](std::size_t line) {
        result.ok = false;
        result.failedLine = line;
        result.out.clear();
        return result;
    };
    while (pos < dataEnd) {
        ++number;
        std::size_t end = pos;
        while (end < dataEnd && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        std::size_t next = end;
        if (next < dataEnd && bytes[next] == '\r') {
            ++next;
            while (next < dataEnd && bytes[next] == '\n') ++next;
        } else if (next < dataEnd) {
            ++next;
        }
        const std::string text(bytes.substr(pos, end - pos));
        const std::string lineEnd(bytes.substr(end, next - end));
        if (text.find('\0') != std::string::npos) return failAt(number);
        const bool blank = isBlankOrTab(text);
        const bool joins = end == dataEnd || (endBeforeWasCr && lineEnd == "\n");
        endBeforeWasCr = !lineEnd.empty() && lineEnd[0] == '\r';
        std::size_t first = 0;
        while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
        const bool standsAsRead = (first < text.size() && text[first] == '\f') ||
                                  (number == 1 && text.compare(first, 3, "\xEF\xBB\xBF") == 0);
        if (blank && !text.empty() && joins) {
            result.out += text;
        } else if (text.size() > kMaxLine || standsAsRead) {
            lines.follow(text);
            result.out += text;
        } else {
            std::string line = text;
            if (lines.pending() && lines.passesThrough(line)) {
                result.out += text;
            } else {
                std::size_t b = 0;
                std::size_t e = text.size();
                while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
                while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
                if (e > b) {
                    std::string formatted;
                    const std::uint16_t indentationBefore = lines.indentation;
                    const Formatter::Comments commentsBefore = lines.comments;
                    if (guarded([&] { formatted = lines.format(text.substr(b, e - b)); }) != 0) {
                        lines.keepAsRead(text, indentationBefore, commentsBefore);
                        result.keptLines.push_back(number);
                        formatted = text;
                    }
                    result.out += formatted;
                }
            }
        }
        result.out += lineEnd;
        pos = next;
    }
    result.out += bytes.substr(dataEnd);
    return result;
}

}  // namespace kelvra::reference
