// spacing_oracle.cpp - its own reading of lines, statements and tokens.
#include "support/spacing_oracle.h"

#include <cctype>

namespace kelvra::test {

namespace {

// Judges whether one program text differs from another only in blanks that may change.
// judgeSpacing() has a Reader cut each text into lines, and the lines into tokens that remember
// the blanks before them and the statement they belong to. The Reader carries its state from line
// to line, because statements, block comments and text blocks can span several, so lines must be
// read in order. keptStatements() then picks, from the first text alone, the statements whose
// blanks must all stay. Last, both texts are compared line by line and token by token, and the
// first difference that is not allowed is reported.
enum class Kind { Word, Number, Dotted, String, Macro, Operator, Semicolon, Comment, Directive, Other };

struct Tok {
    std::string_view text;
    std::string_view gap;  // the blanks before it
    Kind kind;
    std::size_t statement;
};

// end holds the line's own ending bytes, empty for a last line without one. An exact line has no
// tokens, so its text is all there is to compare.
struct Line {
    std::string_view text;
    std::string_view end;
    bool exact = false;  // compared byte for byte
    std::vector<Tok> toks;
};

// statements is both the number of statements and the next free index, so Tok::statement can index
// a vector of that size. heads holds lower-case words taken from the text's own directives.
struct Program {
    std::vector<Line> lines;
    std::string_view tail;  // from the first Ctrl-Z
    std::vector<std::string> heads;
    std::size_t statements = 0;
};

std::string low(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool wordChar(char c)
{
    return letter(c) || (c >= '0' && c <= '9') || c == '_';
}

// Only space and tab are blanks. Other control characters become tokens of kind Other, so losing
// one is noticed.
bool blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The first word of s (after blanks), up to a blank.
std::string firstField(std::string_view s)
{
    std::size_t b = 0;
    while (b < s.size() && blank(s[b])) ++b;
    std::size_t e = b;
    while (e < s.size() && !blank(s[e])) ++e;
    return low(s.substr(b, e - b));
}

// "#pragma WORD" with any blanks.
bool pragmaIs(std::string_view s, const std::string& word)
{
    std::size_t p = 0;
    while (p < s.size() && blank(s[p])) ++p;
    if (p >= s.size() || s[p] != '#') return false;
    ++p;
    while (p < s.size() && blank(s[p])) ++p;
    std::size_t e = p;
    while (e < s.size() && wordChar(s[e])) ++e;
    if (low(s.substr(p, e - p)) != "pragma") return false;
    p = e;
    while (p < s.size() && blank(s[p])) ++p;
    e = p;
    while (e < s.size() && wordChar(s[e])) ++e;
    return low(s.substr(p, e - p)) == word;
}

// Decides whether a semicolon just before p continues the statement on the next line. Nothing, or
// only comments, after it means yes; in "a = 1; b = 2" the b makes it a separator. A block comment
// left open also counts as nothing more.
bool onlyCommentAfter(std::string_view s, std::size_t p)
{
    for (;;) {
        while (p < s.size() && blank(s[p])) ++p;
        if (p >= s.size()) return true;
        if (s.substr(p, 2) == "&&" || s.substr(p, 2) == "//") return true;
        if (s.substr(p, 2) != "/*") return false;
        const std::size_t close = s.find("*/", p + 2);
        if (close == std::string_view::npos) return true;
        p = close + 2;
    }
}

class Reader {
public:
    explicit Reader(Program& program) : p_(program) {}

    // A CR takes all the LFs right after it into one line end, while an LF without a CR ends a
    // line by itself. So CR LF LF is one ending, but LF LF is two. Empty text gives no lines.
    void read(std::string_view text)
    {
        const std::size_t z = text.find('\x1a');
        p_.tail = z == std::string_view::npos ? std::string_view() : text.substr(z);
        std::string_view data = text.substr(0, z == std::string_view::npos ? text.size() : z);
        std::size_t pos = 0;
        while (pos < data.size()) {
            std::size_t e = pos;
            while (e < data.size() && data[e] != '\r' && data[e] != '\n') ++e;
            std::size_t n = e;
            if (n < data.size()) {
                if (data[n] == '\r') {
                    ++n;
                    while (n < data.size() && data[n] == '\n') ++n;
                } else {
                    ++n;
                }
            }
            Line line;
            line.text = data.substr(pos, e - pos);
            line.end = data.substr(e, n - e);
            readLine(line);
            p_.lines.push_back(line);
            pos = n;
        }
    }

private:
    enum class Region { Code, Block, Text, Dump };

    void readLine(Line& line)
    {
        const std::string_view s = line.text;
        switch (region_) {
        case Region::Block: {
            line.exact = true;
            const std::size_t close = s.find("*/");
            if (close == std::string_view::npos) return;
            region_ = Region::Code;
            // The closing line is compared whole, so its tokens are thrown away. What follows the
            // comment is still read as code, because it may continue a statement or open a text
            // block that affects later lines.
            std::vector<Tok> ignored;
            code(s, close + 2, ignored);
            return;
        }
        case Region::Text:
            if (firstField(s) != "endtext") {
                line.exact = true;
                return;
            }
            region_ = Region::Code;
            // The closing line itself is no longer exact; it is read below as ordinary code.
            break;
        case Region::Dump:
            if (!pragmaIs(s, "enddump")) {
                line.exact = true;
                return;
            }
            region_ = Region::Code;
            break;
        case Region::Code: break;
        }
        code(s, 0, line.toks);
    }

    void newStatement()
    {
        statement_ = p_.statements++;
        words_ = 0;
        text_ = 0;
    }

    // Called when a statement is complete, not at each line end, so a continued opening line
    // switches region only after its last part. The dump is checked second and wins over a text
    // block.
    void endStatement()
    {
        if (text_ == 1 || text_ == 2) region_ = Region::Text;
        if (dump_) region_ = Region::Dump;
        dump_ = false;
        directive_ = false;
    }

    void push(std::vector<Tok>& out, std::string_view s, std::size_t gapFrom, std::size_t at, std::size_t end,
              Kind kind)
    {
        out.push_back({s.substr(at, end - at), s.substr(gapFrom, at - gapFrom), kind, statement_});
        // Comments and semicolons are not counted as words, so "text ;" followed by "to x" on the
        // next line still opens a text block.
        if (kind != Kind::Comment && kind != Kind::Semicolon) {
            const std::string w = low(s.substr(at, end - at));
            if (words_ == 0) text_ = kind == Kind::Word && w == "text" ? 1 : 3;
            else if (words_ == 1 && text_ == 1) text_ = kind == Kind::Word && (w == "to" || w == "into") ? 2 : 3;
            ++words_;
        }
    }

    // Reads one line from pos on, appending its tokens to out. On return continued_ tells whether
    // the next code line belongs to the same statement.
    void code(std::string_view s, std::size_t pos, std::vector<Tok>& out)
    {
        // start stays true until a token other than a comment has been read. It decides whether
        // '*', "note" and '#' have their special meaning, so "a * b" keeps its star as an
        // operator.
        bool start = !continued_;
        if (start) newStatement();
        continued_ = false;
        if (directive_) {
            // The rest of a continued preprocessor line, as one token.
            std::size_t b = pos;
            while (b < s.size() && blank(s[b])) ++b;
            const std::string_view rest = trimRight(s.substr(b));
            if (!rest.empty()) push(out, s, pos, b, b + rest.size(), Kind::Directive);
            continued_ = !rest.empty() && rest.back() == ';';
            if (!continued_) endStatement();
            return;
        }
        // These are reset for each line, so a '[' that opens a continuation line is not taken for
        // a subscript of the word on the line before.
        Kind prev = Kind::Semicolon;
        char prevLast = 0;
        while (pos < s.size()) {
            const std::size_t gapFrom = pos;
            while (pos < s.size() && blank(s[pos])) ++pos;
            // Blanks at the end of a line belong to no token, so on a code line they may be added
            // or dropped freely.
            if (pos >= s.size()) break;
            const bool touches = pos == gapFrom;
            const char c = s[pos];
            const char d = pos + 1 < s.size() ? s[pos + 1] : '\0';
            std::size_t e = pos + 1;
            Kind kind = Kind::Operator;
            // A comment that takes the whole line leaves continued_ false, so a semicolon at its
            // end does not carry it to the next line. "note" must be a whole word: "notes = 1" is
            // code.
            if (start && (c == '*' || (c == '&' && d == '&') ||
                          (letter(c) && low(s.substr(pos, 4)) == "note" && (pos + 4 >= s.size() || !wordChar(s[pos + 4]))))) {
                push(out, s, gapFrom, pos, pos + trimRight(s.substr(pos)).size(), Kind::Comment);
                break;
            }
            if (start && c == '#') {
                std::size_t w = pos + 1;
                while (w < s.size() && blank(s[w])) ++w;
                std::size_t we = w;
                while (we < s.size() && wordChar(s[we])) ++we;
                // A '#' without a name after it is no directive and falls through to the operators
                // below.
                if (we > w && (letter(s[w]) || s[w] == '_')) {
                    const std::string word = low(s.substr(w, we - w));
                    const std::string_view rest = trimRight(s.substr(pos));
                    push(out, s, gapFrom, pos, pos + rest.size(), Kind::Directive);
                    // For "#xcommand say <x>" this records "say"; "#uncommand say" records
                    // nothing. Only the directive's first line is searched.
                    if ((word.find("command") != std::string::npos || word.find("translate") != std::string::npos) &&
                        word.rfind("un", 0) != 0) {
                        std::size_t h = we;
                        while (h < s.size() && !letter(s[h]) && s[h] != '_') ++h;
                        std::size_t he = h;
                        while (he < s.size() && wordChar(s[he])) ++he;
                        if (he > h) p_.heads.push_back(low(s.substr(h, he - h)));
                    }
                    if (word == "pragma") {
                        std::size_t q = we;
                        while (q < s.size() && blank(s[q])) ++q;
                        std::size_t qe = q;
                        while (qe < s.size() && wordChar(s[qe])) ++qe;
                        if (low(s.substr(q, qe - q)) == "begindump") dump_ = true;
                    }
                    // endStatement() clears this flag again at once unless the line ends with a
                    // semicolon; then the next line is read as the rest of the directive.
                    directive_ = true;
                    continued_ = !rest.empty() && rest.back() == ';';
                    if (!continued_) endStatement();
                    return;
                }
            }
            if ((c == '&' && d == '&') || (c == '/' && d == '/')) {
                push(out, s, gapFrom, pos, pos + trimRight(s.substr(pos)).size(), Kind::Comment);
                break;
            }
            if (c == '/' && d == '*') {
                const std::size_t close = s.find("*/", pos + 2);
                if (close == std::string_view::npos) {
                    push(out, s, gapFrom, pos, pos + trimRight(s.substr(pos)).size(), Kind::Comment);
                    region_ = Region::Block;
                    return;  // the statement goes on after the comment
                }
                push(out, s, gapFrom, pos, close + 2, Kind::Comment);
                pos = close + 2;
                continue;
            }
            // Must come before the test for words, which would take the e by itself. A backslash
            // skips the character after it, so an escaped quote does not end the string. The skip
            // can run past the end of the line, hence the test with >=.
            if ((c == 'e' || c == 'E') && d == '"') {
                std::size_t i = pos + 2;
                while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
                e = i >= s.size() ? pos + trimRight(s.substr(pos)).size() : i + 1;
                kind = Kind::String;
            } else if (letter(c) || c == '_') {
                while (e < s.size() && wordChar(s[e])) ++e;
                kind = Kind::Word;
            } else if (c == '"' || c == '\'') {
                const std::size_t close = s.find(c, pos + 1);
                // A string without its closing quote runs to the end of the line, less the blanks
                // there.
                e = close == std::string_view::npos ? pos + trimRight(s.substr(pos)).size() : close + 1;
                kind = Kind::String;
            } else if (c == '[' && !start &&
                       ((prev == Kind::Word && touches) || prev == Kind::String || prev == Kind::Macro ||
                        (prev == Kind::Operator && (prevLast == ')' || prevLast == ']' || prevLast == '}')))) {
                kind = Kind::Operator;  // a subscript
            } else if (c == '[' && s.find(']', pos + 1) != std::string_view::npos) {
                e = s.find(']', pos + 1) + 1;
                kind = Kind::String;
            } else if (c == ';') {
                kind = Kind::Semicolon;
                push(out, s, gapFrom, pos, pos + 1, kind);
                ++pos;
                if (onlyCommentAfter(s, pos)) {
                    continued_ = true;
                } else {
                    // The semicolon token still belongs to the statement it ends; the new number
                    // is used from the next token on.
                    endStatement();
                    newStatement();
                    start = true;
                    prev = Kind::Semicolon;
                    continue;
                }
                prev = kind;
                // A dot joins the number only when a digit follows, so "1.5" is one token while
                // "1.and.2" gives "1", ".and." and "2".
                continue;
            } else if ((c >= '0' && c <= '9') || (c == '.' && d >= '0' && d <= '9')) {
                while (e < s.size() && (wordChar(s[e]) || (s[e] == '.' && e + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[e + 1]))))) ++e;
                kind = Kind::Number;
            } else if (c == '.' && letter(d)) {
                std::size_t i = pos + 1;
                while (i < s.size() && letter(s[i])) ++i;
                // Without the second dot right after the letters, the first dot stays a
                // one-character operator.
                if (i < s.size() && s[i] == '.') {
                    e = i + 1;
                    kind = Kind::Dotted;
                }
            } else if (c == '&' && d == '(') {
                int depth = 0;
                std::size_t i = pos + 1;
                for (; i < s.size(); ++i) {
                    // Quoted parts are jumped over, so in &("a)") the bracket inside the quotes
                    // does not close the macro.
                    if (s[i] == '"' || s[i] == '\'') {
                        const std::size_t q = s.find(s[i], i + 1);
                        if (q == std::string_view::npos) {
                            i = s.size();
                            break;
                        }
                        i = q;
                    } else if (s[i] == '(') {
                        ++depth;
                    } else if (s[i] == ')' && --depth == 0) {
                        break;
                    }
                }
                // If the brackets never balance on this line, the '&' is left as an operator by
                // itself.
                if (i < s.size()) {
                    e = i + 1;
                    kind = Kind::Macro;
                }
            } else if (c == '&' && (letter(d) || d == '_')) {
                e = pos + 1;
                while (e < s.size() && wordChar(s[e])) ++e;
                // One dot and the word characters after it belong to the macro, so "&pre.fix" is a
                // single token.
                if (e < s.size() && s[e] == '.') {
                    ++e;
                    while (e < s.size() && wordChar(s[e])) ++e;
                }
                kind = Kind::Macro;
            } else if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x21) {
                while (static_cast<unsigned char>(c) >= 0x80 && e < s.size() && static_cast<unsigned char>(s[e]) >= 0x80) ++e;
                kind = Kind::Other;
            } else {
                // Keeping these pairs whole means a blank put inside one, as in ": =", shows up as
                // a changed token count.
                static const char* const kTwo[] = {":=", "==", "!=", "<>", "<=", ">=", "++", "--", "->",
                                                   "::", "**", "+=", "-=", "*=", "/=", "%=", "^="};
                for (const char* t : kTwo) {
                    if (s.substr(pos, 2) == t) e = pos + 2;
                }
            }
            push(out, s, gapFrom, pos, e, kind);
            prev = kind;
            prevLast = s[e - 1];
            start = false;
            pos = e;
        }
        if (!continued_) endStatement();
    }

    Program& p_;
    Region region_ = Region::Code;
    bool continued_ = false;
    bool directive_ = false;
    bool dump_ = false;
    std::size_t statement_ = 0;
    int words_ = 0;
    // 0 before the first word, 1 after a lone "text", 2 after "text to" or "text into", 3 for any
    // other statement. Only 1 and 2 open a text block, so "text = 5" does not.
    int text_ = 0;
};

// The result holds views into text, which must outlive it; only heads are copies.
Program readProgram(std::string_view text)
{
    Program p;
    Reader(p).read(text);
    return p;
}

// The commands that make text of what they are given, by their first
// word (or its first four or more letters).
bool makesText(const std::string& w)
{
    static const char* const kWords[] = {
        "use",     "index",    "set",     "select",  "copy",    "append",  "sort",     "total",   "join",
        "update",  "delete",   "erase",   "rename",  "restore", "save",    "label",    "report",  "locate",
        "sum",     "average",  "count",   "replace", "recall",  "display", "list",     "request", "external",
        "dynamic", "announce", "run",     "close",   "commit",  "unlock",  "pack",     "zap",     "reindex",
        "go",      "goto",     "skip",    "release", "create",  "continue", "seek",    "find",    "clear",
        "store",   "keyboard", "menu",    "type",    "dir",     "call"};
    for (const char* k : kWords) {
        const std::string word = k;
        // Expects w in lower case. "repl" and "replac" match "replace"; "rep" is too short, and
        // "replaced" is no prefix of it.
        if (w == word || (w.size() >= 4 && w.size() < word.size() && word.compare(0, w.size(), w) == 0)) return true;
    }
    return false;
}

// Needs at least one letter and no small one: "MY_1" passes, "_1" does not.
bool capitals(std::string_view w)
{
    bool any = false;
    for (char c : w) {
        if (c >= 'a' && c <= 'z') return false;
        any = any || letter(c);
    }
    return any;
}

// Whether each statement's blanks all stay. Tokens of a statement are
// found again line by line in the order they were read.
std::vector<bool> keptStatements(const Program& p, const std::vector<std::string>& heads, bool headerMissing)
{
    // The pointers lead into p.lines, which is constant here and stays in place while they are
    // used. Grouping by statement lets the first word decide for the continuation lines too.
    std::vector<std::vector<const Tok*>> toks(p.statements);
    for (const Line& line : p.lines) {
        for (const Tok& t : line.toks) toks[t.statement].push_back(&t);
    }
    std::vector<bool> kept(p.statements, false);
    // The words tested are lower-cased but the heads are not, so the caller's heads must come in
    // lower case. A head the text defines counts for the whole text, also for statements above its
    // directive.
    auto isHead = [&](const std::string& w) {
        for (const std::string& h : heads) {
            if (h == w) return true;
        }
        for (const std::string& h : p.heads) {
            if (h == w) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < toks.size(); ++i) {
        std::vector<const Tok*> code;
        for (const Tok* t : toks[i]) {
            if (t->kind != Kind::Comment) code.push_back(t);
        }
        // A statement of comments alone, or an empty one, stays false; fixes() protects the blanks
        // around comments anyway.
        if (code.empty()) continue;
        const Tok& first = *code[0];
        bool keep = first.kind == Kind::Directive || (first.kind == Kind::Operator && first.text == "!");
        if (first.kind == Kind::Word) {
            const std::string w = low(first.text);
            const std::string next = code.size() > 1 ? std::string(code[1]->text) : "";
            // One of these as the second token shows that the first word is a name and not a
            // command: "replace = 5" is an assignment, so its blanks may change.
            static const char* const kNames[] = {":=", "=", "+=", "-=", "*=", "/=", "%=", "^=", "[", ":",
                                                 "::", "->", "++", "--"};
            bool name = false;
            for (const char* n : kNames) name = name || (code.size() > 1 && code[1]->kind == Kind::Operator && next == n);
            const std::string second = code.size() > 1 && code[1]->kind == Kind::Word ? low(code[1]->text) : "";
            if (!name && makesText(w) && !(w == "create" && second == "class")) keep = true;
            // This holds even when the second token marks the word as a name, so with the header
            // missing "MAX = 1" is kept.
            if (headerMissing && capitals(first.text)) keep = true;
        }
        for (const Tok* t : code) {
            // The match counts at any position in the statement, not just for its first word.
            if (t->kind == Kind::Word && (low(t->text) == "get" || isHead(low(t->text)))) keep = true;
        }
        kept[i] = keep;
    }
    return kept;
}

// Blanks on either side of such a token must stay as they were, whatever the statement is.
bool fixes(Kind k)
{
    return k == Kind::Comment || k == Kind::Macro || k == Kind::Semicolon || k == Kind::Directive || k == Kind::Other;
}

}  // namespace

SpacingVerdict judgeSpacing(std::string_view before, std::string_view after, const std::vector<std::string>& ruleHeads,
                            bool headerMissing)
{
    const Program a = readProgram(before);
    const Program b = readProgram(after);
    if (a.lines.size() != b.lines.size()) return {std::min(a.lines.size(), b.lines.size()) + 1, "line count"};
    const std::vector<bool> kept = keptStatements(a, ruleHeads, headerMissing);
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        const Line& x = a.lines[i];
        const Line& y = b.lines[i];
        const std::size_t n = i + 1;
        if (x.end != y.end) return {n, "line end"};
        if (x.exact || y.exact) {
            // Being exact in only one of the texts is a failure too, as it means a region opened
            // or closed differently.
            if (x.exact != y.exact || x.text != y.text) return {n, "a line kept as read changed"};
            continue;
        }
        if (x.toks.size() != y.toks.size()) return {n, "token count"};
        for (std::size_t k = 0; k < x.toks.size(); ++k) {
            const Tok& s = x.toks[k];
            const Tok& t = y.toks[k];
            if (s.text != t.text || s.kind != t.kind) {
                return {n, "token '" + std::string(s.text) + "' became '" + std::string(t.text) + "'"};
            }
            // The blanks before a line's first token are its indentation, which is not judged
            // here.
            if (k == 0) continue;
            // Blanks may change only between two ordinary tokens of one statement that is not
            // kept. So "a=b" may become "a = b", but in "a = b && c" the gap before the comment
            // must stay the same.
            const bool free = !kept[s.statement] && !fixes(s.kind) && !fixes(x.toks[k - 1].kind) &&
                              s.statement == x.toks[k - 1].statement;
            if (!free && s.gap != t.gap) return {n, "the blanks before '" + std::string(s.text) + "' changed"};
        }
    }
    // Ctrl-Z and everything after it must match byte for byte; a difference is reported one past
    // the last line.
    if (a.tail != b.tail) return {a.lines.size() + 1, "tail"};
    return {};
}

}  // namespace kelvra::test
