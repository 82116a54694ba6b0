// program_gen.cpp - the generator of realistic TALIM programs.
#include "program_gen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace kelvra_bench {

namespace {

// ---------------------------------------------------------------------------
// Vocabulary files

std::string readFile(const std::string& path, bool* ok)
{
    // Binary mode keeps the bytes as they are; splitLines deals with either kind of line ending.
    // The flag records whether the file could be opened, so an empty file counts as a success with
    // empty text.
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CR and LF each end a line, and empty pieces are dropped. That way CR LF needs no special case:
// "a\r\n\r\nb" gives "a" and "b". Blank lines are lost, which suits word lists but not general
// text.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!cur.empty()) lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // The last line may lack a line ending and would otherwise be lost.
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Trims blanks but not tabs, and lowers the letters A to Z without regard to the locale, so the
// result is the same on every machine. Other bytes pass through unchanged.
std::string trimLower(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// ---------------------------------------------------------------------------
// Random numbers: splitmix64, fixed for every platform.

class Rng {
public:
    // The seed is multiplied and shifted by a constant, so neighbouring seeds start far apart and
    // seed 0 does not start from state 0.
    explicit Rng(std::uint64_t seed) : state_(seed * 0x2545F4914F6CDD1Dull + 0x9E3779B97F4A7C15ull) {}

    // The state advances by a fixed odd step and a mixed copy of it is returned, so each call
    // depends on how many were made before. Adding or removing a single draw anywhere in the
    // generator therefore changes all the text after it.
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    unsigned below(unsigned n) { return static_cast<unsigned>(((next() >> 32) * n) >> 32); }
    // lo .. hi
    int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<unsigned>(hi - lo + 1))); }
    // True in the given percentage of cases: 0 gives false and 100 gives true. A number is drawn
    // in either case.
    bool chance(unsigned percent) { return below(100) < percent; }
    // Entries are equally likely, so a value repeated in an array comes up more often. The word
    // lists below use repetition as their weights.
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[below(static_cast<unsigned>(N))];
    }
    // The vector must not be empty, since there would be no valid element to return. Callers test
    // for this first or rely on a list that was filled earlier.
    template <class T>
    const T& pick(const std::vector<T>& items)
    {
        return items[below(static_cast<unsigned>(items.size()))];
    }

private:
    std::uint64_t state_;
};

// ---------------------------------------------------------------------------
// Word lists of business code

constexpr std::string_view kStems[] = {
    "Name",  "Total", "Count", "Cust",  "Inv",    "Item",  "Qty",   "Price", "Vat",   "Rec",
    "Key",   "Line",  "Row",   "Col",   "Sum",    "Due",   "Limit", "Flag",  "File",  "Path",
    "Msg",   "Choice", "Code", "Desc",  "Amount", "Disc",  "Page",  "Ok",    "Found", "Done",
    "Area",  "Old",   "New",   "Buf",   "Len",    "Pos",   "Net",   "Gross", "Rate",  "Stock",
    "Order", "Pay",   "Acct",  "Bal",   "Tmp",    "Head",  "Text",  "Zip",   "City",  "Phone",
};
// With twelve entries, c and n come up in 3 of 12 cases each, l in 2 and the others in 1.
constexpr char kPrefixes[] = {'c', 'c', 'c', 'n', 'n', 'n', 'l', 'l', 'd', 'a', 'b', 'o'};

constexpr std::string_view kTables[] = {
    "customer", "invoice", "invline", "items",   "stock",
    "orders",   "payments", "ledger", "accounts", "supplier",
};
constexpr std::string_view kFields[] = {
    "name",  "custno", "invno", "itemno", "qty",     "price", "paid",   "invdate", "duedate",
    "vat",   "descr",  "city",  "zip",    "phone",   "balance", "status", "amount", "acctno",
    "total", "date",
};
// Each of these names is defined in one of the texts returned by includeFiles. A constant added
// here needs a definition there to keep the two in step.
constexpr std::string_view kConstants[] = {
    "CREDIT_DAYS", "MAX_LINES", "VAT_RATE", "CO_NAME", "K_ESC",     "K_ENTER",
    "K_F10",       "PAGE_LEN",  "CLR_NORMAL", "CLR_ALERT", "MAX_QTY", "DEF_PRINTER",
};
constexpr std::string_view kModules[] = {
    "Inv", "Cust", "Stk", "Ord", "Pay", "Rep", "Sys", "Util", "Ledg", "Acc", "Sup", "Prn",
};
constexpr std::string_view kVerbs[] = {
    "Add",  "Edit", "Del",  "List", "Print", "Check", "Find",  "Load", "Save",
    "Calc", "Post", "Menu", "Init", "Close", "Show",  "Browse", "Sum", "Fix",
};
// Four of the ten entries are empty, so about 40 percent of routine names end with the verb.
constexpr std::string_view kSuffixes[] = {"", "", "", "", "Line", "Head", "Tot", "Ex", "2", "All"};

// None of the phrases contains a double quote, so a literal in double quotes is well formed for
// all of them; stringLiteral checks for the apostrophe. The "&&" inside one phrase puts the
// comment marker within a string, where it must not start a comment.
constexpr std::string_view kPhrases[] = {
    "Customer not found",  "Press any key to continue", "Can't open the invoice files",
    "Total: ",             "Invoice ",                  "Delete this record",
    "Enter the item number", "Out of stock",             "Printing...",
    " ",                   "",                          "Credit limit exceeded",
    "Y",                   "N",                         "@!",
    "999,999.99",          "W/B,N/W",                   "Record locked by another user",
    "Don't forget to post the ledger", "Page ",         "Balance",
    "Quit without saving", "  Qty  Description                 Price",
    "Tom && Jerry Ltd",    "Due date",                  "*** END OF REPORT ***",
};
constexpr std::string_view kCommentWords[] = {
    "check",  "the",     "customer", "invoice", "lines", "before", "posting", "new",
    "VAT",    "classes", "credit",   "limit",   "on",    "entry",  "print",   "totals",
    "fix",    "rounding", "see",     "ticket",  "old",   "code",   "keep",    "for",
    "now",    "TODO",    "do",       "not",     "touch", "this",   "loop",    "moved",
    "here",   "from",    "ledger",   "module",  "skip",  "deleted", "records", "index",
};
// Functions real code calls most, in the spelling the programmers use.
constexpr std::string_view kCommonFunctions[] = {
    "AllTrim", "Str",   "Len",    "SubStr", "Upper",   "Empty", "Date",    "DtoC",  "Val",
    "Space",   "Left",  "Right",  "Trim",   "LTrim",   "RTrim", "Round",   "Int",   "Eof",
    "RecNo",   "Chr",   "At",     "Replicate", "PadR", "PadL",  "Transform", "IIf", "Max",
    "Min",     "Found", "DbSeek", "DbSkip", "DbGoTop", "InKey", "LastKey", "SetColor",
    "StrZero", "CtoD",  "Year",   "Month",  "Day",     "Lower", "ValType", "AScan", "AAdd",
    "Select",  "Alias", "Deleted", "RLock", "DbCommit", "Time", "MaxRow",  "MaxCol",
};
constexpr std::string_view kSetWords[] = {
    "deleted", "exact", "century", "softseek", "confirm", "cursor",
    "bell",    "escape", "intensity", "wrap",  "scoreboard", "console",
};
constexpr std::string_view kBinaryOps[] = {
    " + ", " + ", " + ", " - ", " - ", " * ", " / ",
};
constexpr std::string_view kCompareOps[] = {
    " == ", " = ", " != ", " <> ", " >= ", " <= ", " > ", " < ", " $ ",
};

// Include files: the name written on disk and how the directive writes it.
struct IncludeSpec {
    std::string_view diskName;
    std::string_view directive;
};
// The four directives use four forms of quoting: double quotes, angle brackets, none, and single
// quotes. Two of them also differ from the disk name in letter case. The disk names must match
// those in includeFiles.
constexpr IncludeSpec kIncludes[] = {
    {"COMMON.HDR", "\"common.hdr\""},
    {"colors.ch", "<colors.ch>"},
    {"Inkey.ch", "inkey.ch"},
    {"DEFS.HDR", "'Defs.hdr'"},
};

// ---------------------------------------------------------------------------
// The generator

class Generator {
public:
    // The vocabulary and the options are kept by reference and must outlive the generator. A null
    // out means that the text stays in the buffer for takeText.
    Generator(const Vocabulary& vocabulary, const GenOptions& options, std::FILE* out)
        : vocab_(vocabulary), options_(options), rng_(options.seed), out_(out)
    {
        // A common function is used if the vocabulary knows it, so that the program calls
        // functions the lister can recognise. The test is made in lower case, as the vocabulary
        // stores its names, but the usual spelling is kept.
        for (std::string_view f : kCommonFunctions) {
            if (vocab_.hasFunction(trimLower(f))) common_.emplace_back(f);
        }
        // If none of the common names is known, the whole vocabulary takes their place. function
        // picks from this list and needs it to have an entry.
        if (common_.empty()) {
            for (const std::string& f : vocab_.functions) common_.push_back(capitalized(f));
        }
        // A flush happens after the line that passes the limit, so the buffer can run over by one
        // line. The extra 4096 bytes leave room for that without a new allocation.
        buffer_.reserve(kFlushAt + 4096);
    }

    // Modules are written until the target is met. module also stops by itself after the procedure
    // that reaches it, so a program need not end with a complete module.
    GenResult run()
    {
        while (!done()) module();
        flush();
        return result_;
    }

    // Hands over the text without copying it. It is meant for a generator without an output file;
    // with one, run has already flushed the buffer and left it empty.
    std::string takeText() { return std::move(buffer_); }

private:
    static constexpr std::size_t kFlushAt = 1 << 20;
    // Real code keeps its lines short: a statement, a condition and a line
    // with its trailing comment stay within these lengths.
    static constexpr std::size_t kMaxLine = 110;
    static constexpr std::size_t kMaxCondition = 90;
    static constexpr std::size_t kMaxTrailed = 140;

    // --- output -------------------------------------------------------------

    bool done() const
    {
        // A line count takes precedence over the size: once it is set, targetBytes plays no part.
        if (options_.lines != 0) return result_.lines >= options_.lines;
        return result_.bytes >= options_.targetBytes;
    }

    // All output passes through here, which keeps the byte and line counts in step with the text.
    // An empty line counts as 2 bytes and 1 line.
    void raw(std::string_view text)
    {
        // Lines past the requested count are dropped here, so callers may go on writing, for
        // example the endif of an open block, and the program still has exactly that many lines.
        if (options_.lines != 0 && result_.lines >= options_.lines) return;
        buffer_.append(text);
        buffer_.append("\r\n");
        result_.bytes += text.size() + 2;
        ++result_.lines;
        if (out_ != nullptr && buffer_.size() >= kFlushAt) flush();
    }

    void flush()
    {
        // Without an output file this does nothing, so the buffer keeps the whole program.
        if (out_ == nullptr || buffer_.empty()) return;
        std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
        buffer_.clear();
    }

    // A source line at block depth d, in the indentation style of the procedure.
    void line(int depth, std::string_view text)
    {
        std::string s;
        // Works on a local copy, so a messy procedure stays messy: the style drawn for one line
        // does not replace the one chosen for the procedure.
        int style = indentStyle_;
        if (style == 5) style = rng_.range(0, 4);  // messy: every line its own way
        if (rng_.chance(4)) depth += rng_.range(-1, 1);  // somebody's stray edit
        // A stray edit at depth 0 can give -1, which would turn into a huge length in the casts
        // below. At depth 2 the styles give 2 tabs, 6, 4 or 8 blanks, or no indentation.
        if (depth < 0) depth = 0;
        switch (style) {
        case 0: s.assign(static_cast<std::size_t>(depth), '\t'); break;
        case 1: s.assign(static_cast<std::size_t>(depth) * 3, ' '); break;
        case 2: s.assign(static_cast<std::size_t>(depth) * 2, ' '); break;
        case 3: s.assign(static_cast<std::size_t>(depth) * 4, ' '); break;
        default: break;  // flat
        }
        s.append(text);
        // About 3 lines in 100 end in one to four blanks, which gives the lister trailing space to
        // trim.
        if (rng_.chance(3)) s.append(static_cast<std::size_t>(rng_.range(1, 4)), ' ');
        raw(s);
    }

    void blank()
    {
        // Blank lines are sometimes not quite empty.
        if (rng_.chance(15)) {
            raw(std::string(static_cast<std::size_t>(rng_.range(1, 6)), rng_.chance(50) ? ' ' : '\t'));
        } else {
            raw("");
        }
    }

    // --- letter case ----------------------------------------------------------

    static std::string upper(std::string_view s)
    {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    static std::string lower(std::string_view s) { return trimLower(s); }
    // The text is lowered first, so "VAT" becomes "Vat". A word that starts with another
    // character, such as ".and." or "#ifdef", has no first letter to raise and comes out in lower
    // case.
    static std::string capitalized(std::string_view s)
    {
        std::string out = lower(s);
        if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
        return out;
    }

    // A keyword (given lower case) in the style of the procedure's author.
    std::string kw(std::string_view word)
    {
        // About one keyword in ten ignores the author's style and draws one of the three at
        // random, which may turn out to be the same.
        int style = keywordStyle_;
        if (rng_.chance(10)) style = rng_.range(0, 2);
        if (style == 0) return upper(word);
        if (style == 1) return capitalized(word);
        return std::string(word);
    }
    // Several keywords separated by blanks.
    std::string kws(std::string_view words)
    {
        std::string out;
        std::size_t b = 0;
        // Each word goes through kw by itself, so "do while" can come out as "DO while". The last
        // word sets b to the length plus one, which ends the loop.
        while (b <= words.size()) {
            std::size_t e = words.find(' ', b);
            if (e == std::string_view::npos) e = words.size();
            if (!out.empty()) out.push_back(' ');
            out += kw(words.substr(b, e - b));
            b = e + 1;
        }
        return out;
    }

    // Three names in four come from the common list and the rest from the whole vocabulary, which
    // Vocabulary::load guarantees is not empty. Style 1 leaves the name as it was picked.
    std::string function()
    {
        std::string name;
        if (rng_.chance(75)) {
            name = rng_.pick(common_);
        } else {
            name = capitalized(rng_.pick(vocab_.functions));
        }
        int style = functionStyle_;
        if (rng_.chance(8)) style = rng_.range(0, 2);
        if (style == 0) return upper(name);
        if (style == 2) return lower(name);
        return name;
    }

    std::string variable()
    {
        // Each procedure works mostly with its own handful of variables.
        if (!locals_.empty() && rng_.chance(80)) {
            // A local keeps its spelling in most uses, but now and then it is written in lower or
            // upper case. The language ignores case, so this gives the variable-case options
            // something to change.
            std::string v = rng_.pick(locals_);
            if (rng_.chance(6)) return lower(v);  // written as it came to mind
            if (rng_.chance(2)) return upper(v);
            return v;
        }
        return newVariable();
    }

    // Joins a prefix letter with one stem or, in 40 percent of cases, two: c, Cust and Name give
    // cCustName. The same name can be drawn twice.
    std::string newVariable()
    {
        std::string v(1, rng_.pick(kPrefixes));
        v += rng_.pick(kStems);
        if (rng_.chance(40)) v += rng_.pick(kStems);
        return v;
    }

    std::string table() { return rng_.chance(70) ? lower(rng_.pick(kTables)) : upper(rng_.pick(kTables)); }

    std::string field()
    {
        std::string f(rng_.pick(kFields));
        if (rng_.chance(40)) f = upper(f);
        return f;
    }

    std::string aliasedField()
    {
        std::string t = rng_.chance(60) ? lower(rng_.pick(kTables)) : upper(rng_.pick(kTables));
        return t + "->" + field();
    }

    // Mostly names a routine already defined in this module. In one case of five, or when there is
    // none yet, it makes up a name, which need not be defined anywhere; the program is meant to be
    // listed, not run.
    std::string routine()
    {
        if (routines_.empty() || rng_.chance(20)) return newRoutineName();
        return rng_.pick(routines_);
    }

    std::string newRoutineName()
    {
        std::string name(module_);
        name += rng_.pick(kVerbs);
        name += rng_.pick(kSuffixes);
        return name;
    }

    // --- expressions ------------------------------------------------------------

    std::string stringLiteral()
    {
        std::string_view text = rng_.pick(kPhrases);
        // Single quotes are considered only when the text has no apostrophe. "Can't open the
        // invoice files" would otherwise end after "Can".
        bool single = text.find('\'') == std::string_view::npos && rng_.chance(25);
        char q = single ? '\'' : '"';
        std::string out(1, q);
        out += text;
        out.push_back(q);
        return out;
    }

    std::string number()
    {
        // The six cases are equally likely, so plain 0 and 1 make up at least a third of all
        // numbers. Case 3 pastes digits after the point: 5 gives 0.5 and 50 gives 0.50.
        switch (rng_.below(6)) {
        case 0: return std::to_string(rng_.range(0, 9));
        case 1: return std::to_string(rng_.range(10, 99));
        case 2: return std::to_string(rng_.range(100, 9999));
        case 3: return "0." + std::to_string(rng_.range(1, 99));
        case 4: return "1";
        default: return "0";
        }
    }

    // Arguments are terms one level deeper, and a term can again be a call. From depth 2 on there
    // is at most one argument, which keeps nested calls narrow.
    std::string call(int depth)
    {
        std::string out = function();
        out.push_back('(');
        int args = depth >= 2 ? rng_.range(0, 1) : rng_.range(0, 3);
        for (int i = 0; i < args; ++i) {
            if (i > 0) out += rng_.chance(85) ? ", " : ",";
            out += term(depth + 1);
        }
        out.push_back(')');
        return out;
    }

    std::string term(int depth)
    {
        // The limits are running totals: 34 percent variables, 14 numbers, 12 strings, 22 calls, 8
        // fields, 5 constants and 5 logical values. At depth 3 calls are ruled out and their share
        // falls to the next test, making fields 30 percent. This is what ends the recursion.
        unsigned r = rng_.below(100);
        if (r < 34) return variable();
        if (r < 48) return number();
        if (r < 60) return stringLiteral();
        if (r < 82 && depth < 3) return call(depth);
        if (r < 90) return aliasedField();
        if (r < 95) return std::string(rng_.pick(kConstants));
        return rng_.chance(50) ? kw(".t.") : kw(".f.");
    }

    std::string expression(int maxTerms)
    {
        std::string out = term(0);
        // maxTerms must be at least 1. With 1 the range is 0 to 0 and the expression is a single
        // term, apart from the rare parenthesised form below.
        int extra = rng_.range(0, maxTerms - 1);
        // A term is taken for text if it starts with a quote. Terms are not empty, so looking at
        // the first character is valid.
        bool text = out.front() == '"' || out.front() == '\'';
        for (int i = 0; i < extra; ++i) {
            std::string next = term(0);
            bool nextText = next.front() == '"' || next.front() == '\'';
            // Texts are joined with "+"; numbers meet every operator.
            out += (text || nextText) ? std::string_view(" + ") : rng_.pick(kBinaryOps);
            out += next;
            text = nextText;
        }
        if (rng_.chance(8)) out = "(" + out + ")" + std::string(rng_.pick(kBinaryOps)) + term(0);
        return out;
    }

    // Gives a call, with or without .not., in 15 percent of cases, a negated call without
    // arguments in 10, a bare variable in 10, and otherwise two terms around a comparison
    // operator. The terms start at depth 1, which limits how deep their calls go.
    std::string comparison()
    {
        unsigned r = rng_.below(100);
        if (r < 15) return (rng_.chance(50) ? kw(".not.") + " " : std::string()) + call(1);
        if (r < 25) return kw(".not.") + " " + function() + "()";
        if (r < 35) return variable();
        std::string out = rng_.chance(50) ? variable() : term(1);
        out += rng_.pick(kCompareOps);
        out += term(1);
        return out;
    }

    std::string condition()
    {
        // Draws again until the condition fits. Short results such as a single variable are
        // frequent, so the loop ends soon; the rejected attempts still use up random numbers.
        for (;;) {
            std::string c = conditionOnce();
            if (c.size() <= kMaxCondition) return c;
        }
    }

    std::string conditionOnce()
    {
        std::string out = comparison();
        // About two conditions in three are a single comparison; the others join two or three with
        // .and. or .or.
        int extra = rng_.chance(35) ? rng_.range(1, 2) : 0;
        for (int i = 0; i < extra; ++i) {
            out += " ";
            out += kw(rng_.chance(60) ? ".and." : ".or.");
            out += " ";
            out += comparison();
        }
        return out;
    }

    std::string comment()
    {
        std::string out;
        int n = rng_.range(2, 9);
        for (int i = 0; i < n; ++i) {
            if (i > 0) out.push_back(' ');
            std::string_view w = rng_.pick(kCommentWords);
            out += (i == 0 && rng_.chance(50)) ? capitalized(w) : std::string(w);
        }
        return out;
    }

    // Appends a trailing comment now and then.
    std::string withTrailer(std::string text)
    {
        // The comment is drawn before its length is checked, and dropped if the line would pass
        // kMaxTrailed. The indentation is not part of that length, since line adds it later.
        if (rng_.chance(10)) {
            std::string trailer = rng_.chance(70) ? "  && " : "\t&& ";
            trailer += comment();
            if (text.size() + trailer.size() <= kMaxTrailed) text += trailer;
        }
        return text;
    }

    // --- statements -------------------------------------------------------------

    // A simple statement, regenerated until it is of a sensible length.
    std::string simpleStatement(bool inLoop, bool inSequence)
    {
        // Attempts 0 to 3 may use long expressions. From attempt 4 on the plain form is asked for,
        // in which expressions have one term, so a fitting statement turns up quickly.
        for (int attempt = 0;; ++attempt) {
            std::string s = simpleStatementOnce(inLoop, inSequence, attempt > 3);
            if (s.size() <= kMaxLine) return s;
        }
    }

    std::string simpleStatementOnce(bool inLoop, bool inSequence, bool plain)
    {
        // One draw chooses the statement, and the limits below are running totals: r < 34 is an
        // assignment, 34 to 43 a call, 44 to 49 a DO. The order of the tests matters, as each
        // relies on the ones before it having failed.
        unsigned r = rng_.below(100);
        int terms = plain ? 1 : 4;
        if (r < 34) {
            std::string target = rng_.chance(10) ? aliasedField() : variable();
            std::string_view op = rng_.chance(80) ? " := " : (rng_.chance(50) ? " += " : " -= ");
            return target + std::string(op) + expression(terms);
        }
        if (r < 44) return call(0);
        if (r < 50) {
            std::string s = kw("do") + " " + routine();
            if (rng_.chance(50)) s += " " + kw("with") + " " + expression(1);
            return s;
        }
        if (r < 54) return variable() + " := " + routine() + "(" + (rng_.chance(60) ? variable() : "") + ")";
        if (r < 58) return "? " + expression(terms) + (rng_.chance(40) ? ", " + variable() : "");
        if (r < 66) {
            // Rows run from 0 to 24 and columns from 0 to 79, the positions of a text screen of 25
            // by 80.
            std::string s = "@ " + std::to_string(rng_.range(0, 24)) + (rng_.chance(80) ? ", " : ",") +
                            std::to_string(rng_.range(0, 79)) + " " + kw("say") + " ";
            s += rng_.chance(60) ? stringLiteral() : variable();
            if (rng_.chance(40)) {
                s += " " + kw("get") + " " + variable();
                if (rng_.chance(50)) s += " " + kw("picture") + " " + stringLiteral();
                if (rng_.chance(20)) s += " " + kw("valid") + " !" + function() + "(" + variable() + ")";
            }
            return s;
        }
        if (r < 70) return kw("replace") + " " + field() + " " + kw("with") + " " + expression(terms);
        if (r < 72) {
            std::string s = kw("use") + " " + table();
            if (rng_.chance(60)) s += " " + kw("index") + " " + table();
            if (rng_.chance(40)) s += " " + kw("shared");
            s += " " + kw("new");
            return s;
        }
        if (r < 74) return kw("select") + " " + table();
        if (r < 77) return rng_.chance(50) ? kws("go top") : (rng_.chance(50) ? kws("go bottom") : kw("skip"));
        if (r < 79) return kw("seek") + " " + variable();
        if (r < 81) {
            return kw("set") + " " + kw(std::string(rng_.pick(kSetWords))) + " " +
                   kw(rng_.chance(60) ? "on" : "off");
        }
        if (r < 82) return kws("set order to") + " " + std::to_string(rng_.range(1, 3));
        if (r < 83) return kws("set color to") + " " + stringLiteral();
        if (r < 84) return rng_.chance(70) ? kw("clear") : kws("clear gets");
        if (r < 85) return kw("read");
        if (r < 86) return rng_.chance(50) ? kws("append blank") : kw("delete");
        if (r < 87) return rng_.chance(50) ? kw("commit") : kw("unlock");
        if (r < 88) return kw("wait") + " " + stringLiteral();
        if (r < 89) return kws("store 0 to") + " " + variable() + ", " + variable();
        if (r < 90) {
            // A scope clause after two blanks, so that its FOR opens no block.
            return kw("count") + " " + kw("to") + " " + variable() + "  " + kw("for") + " " + condition();
        }
        // The two blanks before WHILE serve the same purpose as those before FOR above: here the
        // word is a scope clause and must not open a block.
        if (r < 91) return kw("sum") + " " + field() + " " + kw("to") + " " + variable() + "  " + kw("while") + " " + condition();
        if (r < 92) return kw("keyboard") + " " + function() + "(" + number() + ")";
        // EXIT and LOOP make sense only within a loop. Elsewhere the values 92 to 94 fall through
        // to the tests below and give BREAK inside a sequence, or else CLOSE DATABASES.
        if (inLoop && r < 95) return rng_.chance(50) ? kw("exit") : kw("loop");
        if (inSequence && r < 96) return kw("break");
        if (r < 97) return kws("close databases");
        return variable() + " := " + function() + "(" + variable() + ")";
    }

    void statement(int depth, bool inLoop, bool inSequence)
    {
        // About 12 percent of the lines are blank, 6 percent are comments and the rest are
        // statements.
        unsigned r = rng_.below(100);
        if (r < 12) {
            blank();
        } else if (r < 18) {
            line(depth, (rng_.chance(70) ? "* " : "&& ") + comment());
        } else {
            line(depth, withTrailer(simpleStatement(inLoop, inSequence)));
        }
    }

    // The count is of items, not of lines: a nested block is one item however long it gets. The
    // two flags are passed down so that EXIT, LOOP and BREAK appear only where something encloses
    // them.
    void body(int depth, int count, bool inLoop, bool inSequence)
    {
        for (int i = 0; i < count && !stopNow(); ++i) {
            // Blocks grow rarer with depth, and from depth 5 on the chance is 0. This bounds both
            // the nesting and the recursion between body and block.
            int blockChance = depth <= 1 ? 16 : depth == 2 ? 11 : depth == 3 ? 7 : depth == 4 ? 4 : 0;
            if (rng_.chance(static_cast<unsigned>(blockChance))) {
                block(depth, inLoop, inSequence);
            } else {
                statement(depth, inLoop, inSequence);
            }
        }
    }

    // With a line count asked for, generation may stop anywhere.
    bool stopNow() const { return options_.lines != 0 && result_.lines >= options_.lines; }

    // Four bodies in five have 1 to 5 items; the others have 5 to 14.
    int bodyLength() { return rng_.chance(20) ? rng_.range(5, 14) : rng_.range(1, 5); }

    void block(int depth, bool inLoop, bool inSequence)
    {
        // The shares are 42 percent IF, 16 DO WHILE, 14 FOR, 16 DO CASE, 8 BEGIN SEQUENCE and 4
        // #ifdef. Each branch writes its own closing line, so blocks are balanced unless a line
        // count cuts the program short.
        unsigned r = rng_.below(100);
        if (r < 42) {
            line(depth, withTrailer(kw("if") + " " + condition()));
            body(depth + 1, bodyLength(), inLoop, inSequence);
            int elseifs = rng_.chance(20) ? rng_.range(1, 3) : 0;
            for (int i = 0; i < elseifs; ++i) {
                line(depth, kw("elseif") + " " + condition());
                body(depth + 1, bodyLength(), inLoop, inSequence);
            }
            if (rng_.chance(40)) {
                line(depth, kw("else"));
                body(depth + 1, bodyLength(), inLoop, inSequence);
            }
            line(depth, kw("endif"));
        } else if (r < 58) {
            line(depth, withTrailer(kws("do while") + " " + condition()));
            // The body counts as inside a loop from here on, also in blocks nested within it,
            // while inSequence is passed on unchanged. The added 1 gives the loop at least two
            // items.
            body(depth + 1, bodyLength() + 1, true, inSequence);
            if (rng_.chance(50)) line(depth + 1, kw("skip"));
            line(depth, kw("enddo"));
        } else if (r < 72) {
            // The loop variable is nI or nRow in 35 percent of cases each, and otherwise one of
            // the procedure's variables. It is kept in v so that NEXT can repeat the same name.
            std::string v = rng_.chance(70) ? std::string("n") + (rng_.chance(50) ? "I" : "Row") : variable();
            std::string s = kw("for") + " " + v + " := " + std::to_string(rng_.range(0, 2)) + " " + kw("to") +
                            " " + (rng_.chance(50) ? function() + "(" + variable() + ")" : number());
            if (rng_.chance(15)) s += " " + kw("step") + " " + std::to_string(rng_.range(2, 5));
            line(depth, s);
            body(depth + 1, bodyLength(), true, inSequence);
            line(depth, rng_.chance(50) ? kw("next") : kw("next") + " " + v);
        } else if (r < 88) {
            line(depth, kws("do case"));
            int cases = rng_.range(2, 5);
            for (int i = 0; i < cases; ++i) {
                line(depth, kw("case") + " " + condition());
                body(depth + 1, rng_.range(1, 4), inLoop, inSequence);
            }
            if (rng_.chance(60)) {
                line(depth, kw("otherwise"));
                body(depth + 1, rng_.range(1, 3), inLoop, inSequence);
            }
            line(depth, kw("endcase"));
        } else if (r < 96) {
            line(depth, kws("begin sequence"));
            // BREAK is allowed in this body. The RECOVER part below gets the outer flag back,
            // because a BREAK there would belong to an enclosing sequence.
            body(depth + 1, bodyLength(), inLoop, true);
            line(depth, rng_.chance(50) ? kw("recover") : kw("recover") + " " + kw("using") + " oErr");
            body(depth + 1, rng_.range(1, 3), inLoop, inSequence);
            line(depth, kws("end sequence"));
        } else {
            // Directives are written with raw and so start in the first column, whatever the
            // style. They add no depth, so the statements between them stay at the level of the
            // code around them.
            raw(kw("#ifdef") + " DEBUG");
            body(depth, rng_.range(1, 3), inLoop, inSequence);
            if (rng_.chance(50)) {
                raw(kw("#else"));
                body(depth, rng_.range(1, 2), inLoop, inSequence);
            }
            raw(kw("#endif"));
        }
    }

    // --- procedures and modules ---------------------------------------------------

    void startAuthor()
    {
        // The second draw is made only if the first fails. Keywords come out upper in 40 percent
        // of cases, capitalized in 9 (15 percent of 60) and lower in 51. The function styles on
        // the next line are chosen the same way.
        keywordStyle_ = rng_.chance(40) ? 0 : rng_.chance(15) ? 1 : 2;
        functionStyle_ = rng_.chance(55) ? 1 : rng_.chance(55) ? 2 : 0;
        // Values 0 to 4 are the styles in line and 5 is the messy one. 6 is turned into 1, so
        // three blanks are twice as likely as any other style.
        indentStyle_ = static_cast<int>(rng_.below(7));
        if (indentStyle_ == 6) indentStyle_ = 1;
    }

    void routineDefinition()
    {
        // The style is drawn before anything is written, because the keywords and the indentation
        // of the whole procedure depend on it.
        startAuthor();
        locals_.clear();
        // There are at least three locals, which the parameter list below relies on: it takes up
        // to three from the front.
        int n = rng_.range(3, 8);
        for (int i = 0; i < n; ++i) locals_.push_back(newVariable());

        if (rng_.chance(50)) {
            line(0, "* " + comment());
            if (rng_.chance(30)) line(0, "*");
        }
        std::string name = newRoutineName();
        // The name is recorded before the body is written, so a routine can call itself as well as
        // the earlier ones of its module.
        routines_.push_back(name);
        bool isFunction = rng_.chance(45);
        std::string head;
        if (isFunction) {
            if (rng_.chance(30)) head = kw("static") + " ";
            head += kw("function") + " " + name + "(";
            int params = rng_.range(0, 3);
            for (int i = 0; i < params; ++i) {
                if (i > 0) head += ", ";
                head += locals_[static_cast<std::size_t>(i)];
            }
            head += ")";
        } else {
            head = kw("procedure") + " " + name;
        }
        line(0, head);
        if (rng_.chance(40)) line(rng_.chance(50) ? 0 : 1, "* " + comment());
        int decls = rng_.range(1, 3);
        for (int i = 0; i < decls; ++i) {
            // Declarations start at every second local: 0, 2 and 4, wrapped to the list's length.
            // With three locals the third starts at 4 % 3 = 1. The second name on a line wraps in
            // the same way.
            std::size_t v = static_cast<std::size_t>(i) * 2 % locals_.size();
            std::string s = kw("local") + " " + locals_[v];
            if (rng_.chance(50)) s += " := " + term(2);
            if (rng_.chance(50)) s += ", " + locals_[(v + 1) % locals_.size()];
            line(1, s);
        }
        if (rng_.chance(60)) blank();
        body(1, rng_.range(6, 40), false, false);
        // A function ends by returning one of its locals, while about three procedures in ten end
        // without a RETURN, so the next heading has to close them.
        if (isFunction) {
            line(1, kw("return") + " " + rng_.pick(locals_));
        } else if (rng_.chance(70)) {
            line(1, kw("return"));
        }
        blank();
        if (rng_.chance(40)) blank();
    }

    void module()
    {
        module_ = std::string(rng_.pick(kModules));
        // Routine names begin with the module's name, so the list starts afresh and calls do not
        // reach back into an earlier module.
        routines_.clear();
        std::string file = upper(module_) + std::to_string(rng_.range(1, 99)) + ".PRG";
        // The two rows of stars draw their widths separately, so the top and bottom of a heading
        // seldom match.
        raw(std::string(static_cast<std::size_t>(rng_.range(40, 70)), '*'));
        raw("* " + file);
        raw("*");
        int n = rng_.range(1, 4);
        for (int i = 0; i < n; ++i) raw("* " + comment());
        raw(std::string(static_cast<std::size_t>(rng_.range(40, 70)), '*'));
        int includes = rng_.range(1, 3);
        for (int i = 0; i < includes; ++i) {
            const IncludeSpec& inc = rng_.pick(kIncludes);
            raw((rng_.chance(70) ? "#include " : "#INCLUDE ") + std::string(inc.directive));
            ++result_.includes;
        }
        raw("");
        if (rng_.chance(60)) {
            raw("&& module-wide values");
            int statics = rng_.range(1, 3);
            for (int i = 0; i < statics; ++i) {
                // No procedure has begun in this module yet, so the keyword style and any local
                // picked by term are those left by the last procedure of the module before, or the
                // initial ones in the first module.
                raw(kw("static") + " " + newVariable() + " := " + term(2));
            }
            raw("");
        }
        int routines = rng_.range(6, 20);
        for (int i = 0; i < routines && !stopNow(); ++i) {
            routineDefinition();
            // The size is checked after each complete procedure and not inside it. This is why a
            // program of a given size ends with its blocks closed and may run over by up to one
            // procedure.
            if (done()) return;
        }
    }

    const Vocabulary& vocab_;
    const GenOptions& options_;
    Rng rng_;
    std::FILE* out_;
    std::string buffer_;
    GenResult result_;
    std::vector<std::string> common_;
    std::vector<std::string> locals_;
    std::vector<std::string> routines_;
    std::string module_;
    int keywordStyle_ = 2;   // 0 upper, 1 capitalized, 2 lower
    int functionStyle_ = 1;  // 0 upper, 1 as commonly spelled, 2 lower
    // 0 is a tab per level, 1 three blanks, 2 two, 3 four, 4 no indentation, and 5 a new choice
    // for every line.
    int indentStyle_ = 0;
};

// Every line gets an ending, the last one too, so the include files have the same CR LF form as
// the generated program.
std::string crlf(std::initializer_list<std::string_view> lines)
{
    std::string out;
    for (std::string_view l : lines) {
        out.append(l);
        out.append("\r\n");
    }
    return out;
}

}  // namespace

// Fills both lists from files in dir; an empty dir means the current directory. error is set only
// on failure. The lists are cleared first, and a failure at the second file leaves the commands
// loaded, so a failed vocabulary should not be used.
bool Vocabulary::load(const std::string& dir, std::string* error)
{
    commands.clear();
    functions.clear();
    std::string prefix = dir.empty() ? std::string() : dir + "/";
    bool ok = false;
    std::string text = readFile(prefix + "commands.txt", &ok);
    if (!ok) {
        *error = "cannot read " + prefix + "commands.txt";
        return false;
    }
    for (const std::string& l : splitLines(text)) {
        std::size_t comma = l.find(',');
        // Without a comma the position is npos and substr takes the whole line, so a bare word is
        // valid. "IF,3" gives the word "if" and the number 3; a bare word, or text that is not a
        // number, gives 0.
        std::string word = trimLower(std::string_view(l).substr(0, comma));
        int tab = comma == std::string::npos ? 0 : std::atoi(l.c_str() + comma + 1);
        if (!word.empty()) commands.emplace_back(word, tab);
    }
    text = readFile(prefix + "function.txt", &ok);
    if (!ok) {
        *error = "cannot read " + prefix + "function.txt";
        return false;
    }
    for (const std::string& l : splitLines(text)) {
        std::string name = trimLower(l);
        if (!name.empty()) functions.push_back(name);
    }
    // An empty function list is an error because the generator picks names from it. An empty
    // command list is accepted.
    if (functions.empty()) {
        *error = "no function names in " + prefix + "function.txt";
        return false;
    }
    return true;
}

// The search compares exactly, and the stored words are in lower case, so the caller must pass
// lower case too. It walks the whole list, which is fine for a few checks at start-up.
bool Vocabulary::hasCommand(const std::string& word) const
{
    return std::any_of(commands.begin(), commands.end(),
                       [&](const auto& c) { return c.first == word; });
}

bool Vocabulary::hasFunction(const std::string& name) const
{
    return std::find(functions.begin(), functions.end(), name) != functions.end();
}

// The caller opens out and closes it afterwards. Part of the text may still be in the stream's
// buffer on return, so a write error can first show when the file is closed.
GenResult generateProgram(const Vocabulary& vocabulary, const GenOptions& options, std::FILE* out)
{
    Generator g(vocabulary, options, out);
    return g.run();
}

// With no output file the whole program is collected in memory, so this suits small programs such
// as the 4000 lines of the formatting benchmark.
std::string generateProgramText(const Vocabulary& vocabulary, const GenOptions& options)
{
    Generator g(vocabulary, options, nullptr);
    g.run();
    return g.takeText();
}

// The texts are fixed and do not depend on the seed. The names are relative, so the caller puts
// its own directory in front of them.
std::vector<std::pair<std::string, std::string>> includeFiles()
{
    std::vector<std::pair<std::string, std::string>> files;
    // This file includes colors.ch itself, which gives the lister a nested include to follow. Its
    // own content lies within a guard, since a program may name the file more than once.
    files.emplace_back("COMMON.HDR", crlf({
        "*****************************************************************",
        "* COMMON.HDR - values shared by every module of the ledger",
        "*****************************************************************",
        "#ifndef COMMON_HDR",
        "#define COMMON_HDR",
        "",
        "#define CO_NAME      \"Harbour Trading Ltd\"",
        "#define CREDIT_DAYS  30",
        "#define VAT_RATE     0.19",
        "#define MAX_LINES    40",
        "#define MAX_QTY      9999",
        "#define PAGE_LEN     66",
        "#define DEF_PRINTER  \"LPT1\"",
        "",
        "#include colors.ch",
        "",
        "#endif  && COMMON_HDR",
    }));
    files.emplace_back("colors.ch", crlf({
        "* colors.ch - screen colours",
        "#define CLR_NORMAL   \"W/B,N/W\"",
        "#define CLR_ALERT    \"W+/R,N/W\"",
        "#define CLR_BROWSE   \"W/N,N/W,,,W+/N\"",
        "#define CLR_HELP     'N/BG,W+/B'",
    }));
    files.emplace_back("Inkey.ch", crlf({
        "&& Inkey.ch - key codes returned by InKey()",
        "#define K_ENTER    13",
        "#define K_ESC      27",
        "#define K_UP        5",
        "#define K_DOWN     24",
        "#define K_PGUP     18",
        "#define K_PGDN      3",
        "#define K_F1       28",
        "#define K_F10     -9",
        "",
    }));
    files.emplace_back("DEFS.HDR", crlf({
        "* DEFS.HDR - table names and record layouts",
        "#define CUST_FILE   \"CUSTOMER\"",
        "#define INV_FILE    \"INVOICE\"",
        "#define LINE_FILE   \"INVLINE\"",
        "#define ITEM_FILE   \"ITEMS\"",
        "#define CUSTNO_LEN  6",
        "#define INVNO_LEN   8",
        "#define ITEMNO_LEN 10",
    }));
    return files;
}

}  // namespace kelvra_bench
