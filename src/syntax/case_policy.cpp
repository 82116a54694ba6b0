// case_policy.cpp - the roles of words, statement by statement.
//
// A statement is classed by its first words: a declaration that becomes
// text, a routine's header, a list of declared variables, a command that
// makes text of its arguments, or an ordinary statement. Each word then
// takes the role its place gives it; a word whose role is unclear keeps
// its case.
#include "syntax/case_policy.h"

#include <cstring>

namespace kelvra::syntax {

namespace {

// ASCII letters alone change; every other byte passes through as it is, so the bytes of accented
// or multi-byte characters are left alone whatever the locale.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The word in lower case, in buffer; empty when it is longer than buffer.
std::string_view lowered(std::string_view word, char* buffer, std::size_t size)
{
    // A word too long for the buffer cannot be one of the short words the callers look for, so an
    // empty view stands for "no match" and nothing is written.
    if (word.size() > size) return {};
    for (std::size_t i = 0; i < word.size(); ++i) buffer[i] = lower(word[i]);
    return {buffer, word.size()};
}

// Compares byte for byte, so the caller lowers the word first; the words listed must be lower case
// too.
bool oneOf(std::string_view lowerWord, std::initializer_list<std::string_view> words)
{
    for (std::string_view w : words) {
        if (lowerWord == w) return true;
    }
    return false;
}

// Whether lowerWord names one of words, in full or, as the language takes
// command words, by its first four or more letters.
bool namesOneOf(std::string_view lowerWord, std::initializer_list<std::string_view> words)
{
    for (std::string_view w : words) {
        // With "function" in the list, "func" and "functi" match, while "fun" is too short and
        // "functions" is longer than the word itself.
        if (lowerWord == w || (lowerWord.size() >= 4 && lowerWord.size() < w.size() && w.substr(0, lowerWord.size()) == lowerWord)) {
            return true;
        }
    }
    return false;
}

// One small letter rules the word out, and at least one capital is needed: "MAX_LEN" passes, while
// "_1" has no letter and does not.
bool isCapitals(std::string_view word)
{
    bool letter = false;
    for (char c : word) {
        if (c >= 'a' && c <= 'z') return false;
        if (c >= 'A' && c <= 'Z') letter = true;
    }
    return letter;
}

// A null token gives false, so callers can pass a missing neighbour without a test of their own.
bool isOperator(const Token* t, const char* text, std::string_view op)
{
    return t != nullptr && t->kind == TokenKind::Operator && std::string_view(text + t->offset, t->length) == op;
}

// A neighbour that a word joined to it belongs with.
bool isTouchy(TokenKind kind)
{
    return kind == TokenKind::Macro || kind == TokenKind::String || kind == TokenKind::Number ||
           kind == TokenKind::Other;
}

// Operators after which a word is a name, never a command.
bool makesName(std::string_view op)
{
    static constexpr std::string_view kOps[] = {":=", "=", "+=", "-=", "*=", "/=", "%=", "^=", "++", "--",
                                                "->", ":", "::", "==", "!=", "<>"};
    for (std::string_view o : kOps) {
        if (op == o) return true;
    }
    return false;
}

// The clause keywords of the commands that make text of their arguments.
bool isClauseKeyword(std::string_view w)
{
    // Unlike the command words, these match in full only; a shortened clause word is not
    // recognised here.
    return oneOf(w, {"to",        "for",     "while",     "on",        "off",       "alias",    "new",
                     "shared",    "exclusive", "readonly", "via",       "index",     "into",     "tag",
                     "of",        "key",     "fields",    "like",      "except",    "all",      "next",
                     "record",    "rest",    "eval",      "every",     "unique",    "descending", "ascending",
                     "additive",  "with",    "from",      "file",      "codepage",  "noupdate", "temporary",
                     "memory",    "sdf",     "delimited", "blank",     "structure", "extended", "in",
                     "order",     "filter",  "relation",  "top",       "bottom",    "bag",      "custom",
                     "nooptimize"});
}

bool isRoutineWord(std::string_view w)
{
    return namesOneOf(w, {"function", "procedure"});
}

// The command and clause words after which a value stands, never a command.
bool takesValue(std::string_view w)
{
    // The short words must match in full, while the longer ones may be cut to four letters: "retu"
    // counts as "return".
    return oneOf(w, {"if", "case", "to", "step", "with", "in", "each", "say"}) ||
           namesOneOf(w, {"return", "while", "elseif", "switch", "using", "default"});
}

// A plain "=" is left out because it can also compare; collectVariables accepts it only right
// after a statement's first word.
bool isAssignmentOperator(std::string_view op)
{
    return op == ":=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "%=" || op == "^=";
}

}  // namespace

// Rewrites the bytes in place and never changes the length, so token offsets into the text stay
// valid. Any setting other than 0, 1 or 2 leaves the word untouched and returns false; roleCase
// uses 3 for this.
bool recaseWord(char* word, std::size_t length, std::uint16_t setting)
{
    switch (setting) {
    case 0:
        for (std::size_t i = 0; i < length; ++i) word[i] = upper(word[i]);
        return true;
    case 1:
        // The first letter and each one after "_" up; the others as written.
        if (length > 0) word[0] = upper(word[0]);
        // With setting 1 "my_var" becomes "My_Var". The bound i + 1 < length keeps a "_" at the
        // very end from reaching past the word.
        for (std::size_t i = 1; i + 1 < length; ++i) {
            if (word[i] == '_') word[i + 1] = upper(word[i + 1]);
        }
        return true;
    case 2:
        for (std::size_t i = 0; i < length; ++i) word[i] = lower(word[i]);
        return true;
    default:
        return false;
    }
}

namespace {

// Lengths 0 to 62 have a bit each and all longer ones share bit 63, which keeps the shift below
// the width of the type.
std::uint64_t lengthBit(std::size_t n)
{
    return std::uint64_t{1} << (n < 63 ? n : 63);
}

// Keeps the low six bits of the lowered first byte: 'a' is 97, so bit 33. Different bytes can
// share a bit, which is harmless, since a set bit only means that the real lookup has to be made.
std::uint64_t firstBit(std::string_view word)
{
    return word.empty() ? 1 : std::uint64_t{1} << (static_cast<unsigned char>(lower(word[0])) & 63);
}

}  // namespace

// The two bit masks must grow along with names_; a name put in the set without its bits would be
// turned away by contains before the lookup. The name is stored in lower case, which makes lookups
// blind to case.
void DefinedNames::add(std::string_view name)
{
    lengths_ |= lengthBit(name.size());
    firsts_ |= firstBit(name);
    std::string low(name);
    for (char& c : low) c = lower(c);
    names_.insert(std::move(low));
}

// Attached sets are asked first, since this set's masks know nothing of their names and would
// reject them. The sets are held by pointer and searched recursively, so they must still exist at
// the lookup and must not lead back to this one.
bool DefinedNames::contains(std::string_view word) const
{
    for (const DefinedNames* other : attached_) {
        if (other->contains(word)) return true;
    }
    if ((lengths_ & lengthBit(word.size())) == 0 || (firsts_ & firstBit(word)) == 0) return false;
    // Words of up to 64 bytes are lowered on the stack; a longer one needs a string of its own.
    char buffer[64];
    if (word.size() <= sizeof buffer) return names_.find(lowered(word, buffer, sizeof buffer)) != names_.end();
    std::string low(word);
    for (char& c : low) c = lower(c);
    return names_.find(low) != names_.end();
}

// Only records the word as the start of a rule. It does not become a defined name by this, so
// collectDefinitions calls add for the same word first.
void DefinedNames::addRuleHead(std::string_view name)
{
    std::string low(name);
    for (char& c : low) c = lower(c);
    heads_.insert(std::move(low));
}

bool DefinedNames::hasRules() const
{
    if (!heads_.empty()) return true;
    for (const DefinedNames* other : attached_) {
        if (other->hasRules()) return true;
    }
    return false;
}

// Searches like contains but without the length and first-letter masks, which add fills for names_
// and not for heads_.
bool DefinedNames::startsRule(std::string_view word) const
{
    for (const DefinedNames* other : attached_) {
        if (other->startsRule(word)) return true;
    }
    if (heads_.empty()) return false;
    char buffer[64];
    if (word.size() <= sizeof buffer) return heads_.find(lowered(word, buffer, sizeof buffer)) != heads_.end();
    std::string low(word);
    for (char& c : low) c = lower(c);
    return heads_.find(low) != heads_.end();
}

// Copies the names, rule heads and masks of other and, by recursion, of all that is attached to
// it, so this set no longer depends on those sets for them. Its own attachments stay as they are.
void DefinedNames::merge(const DefinedNames& other)
{
    names_.insert(other.names_.begin(), other.names_.end());
    heads_.insert(other.heads_.begin(), other.heads_.end());
    lengths_ |= other.lengths_;
    firsts_ |= other.firsts_;
    for (const DefinedNames* more : other.attached_) merge(*more);
}

// Looks at names alone, not at rule heads; a set filled by collectDefinitions has each head among
// its names as well.
bool DefinedNames::empty() const
{
    if (!names_.empty()) return false;
    for (const DefinedNames* other : attached_) {
        if (!other->empty()) return false;
    }
    return true;
}

// Walks the tokens for directives and, by the directive's word, records a defined name, an
// included file's name or the fixed words of a rule's pattern. Names are added to what the set
// already holds, and includes may be null when the caller has no use for the list.
void collectDefinitions(std::string_view input, const std::vector<Token>& tokens, DefinedNames& names,
                        std::vector<std::string>* includes)
{
    const std::size_t n = tokens.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (tokens[i].kind != TokenKind::Directive) continue;
        std::string_view d = tokens[i].text(input);
        // The directive token carries its "#" and perhaps blanks after it. When nothing else is
        // there, the start is set to the token's end, giving an empty word, because substr with
        // npos would throw.
        std::size_t w = d.find_first_not_of("# \t");
        char buffer[16];
        std::string_view word = lowered(d.substr(w == std::string_view::npos ? d.size() : w), buffer, sizeof buffer);
        std::size_t j = i + 1;
        // Tells whether a token still belongs to this directive. Comments in between count as
        // inside even without the directive flag; a Tail token or the start of a statement ends
        // it.
        auto inside = [&](std::size_t k) {
            return k < n && (tokens[k].has(flag::kInDirective) || !tokens[k].isCode()) &&
                   tokens[k].kind != TokenKind::Tail && !tokens[k].has(flag::kStatementStart);
        };
        // Returns n when the directive has no further code token, so callers test the result
        // against n before they use it.
        auto nextCode = [&](std::size_t k) {
            while (inside(k) && !tokens[k].isCode()) ++k;
            return inside(k) ? k : n;
        };
        if (word == "define") {
            j = nextCode(j);
            // Only the word right after the directive is taken; parameters and replacement text
            // are not recorded.
            if (j < n && tokens[j].kind == TokenKind::Word) names.add(tokens[j].text(input));
        } else if (word == "include") {
            // The name may stand on a line the directive's ";" continues to.
            j = nextCode(j);
            while (j < n && tokens[j].kind == TokenKind::Continuation) j = nextCode(j + 1);
            if (includes == nullptr || j >= n) continue;
            std::string_view t = tokens[j].text(input);
            if (tokens[j].kind == TokenKind::String && tokens[j].has(flag::kOpen)) {
                // No closing quote: the rest of the line.
                if (t.size() > 1) includes->emplace_back(t.substr(1));
            } else if (tokens[j].kind == TokenKind::String && t.size() >= 2) {
                // Cuts one quote from each end, so "a.ch" in quotes is stored as a.ch.
                includes->emplace_back(t.substr(1, t.size() - 2));
            } else if (t != "<") {
                // Unquoted: the code up to a comment or the line's end.
                std::size_t last = j;
                while (last + 1 < n && inside(last + 1) && tokens[last + 1].isCode() &&
                       tokens[last + 1].kind != TokenKind::Continuation) {
                    ++last;
                }
                // The name may be spread over several tokens, so it is cut from the input, from
                // the start of the first to the end of the last, instead of being joined piece by
                // piece.
                includes->emplace_back(input.substr(tokens[j].offset, tokens[last].end() - tokens[j].offset));
            } else {
                std::size_t k = nextCode(j + 1);
                std::size_t last = j;
                while (k < n && tokens[k].text(input) != ">") {
                    last = k;
                    k = nextCode(k + 1);
                }
                // Needs both the closing ">" and at least one code token before it; otherwise
                // nothing is recorded.
                if (k < n && last > j) {
                    includes->emplace_back(input.substr(tokens[j].end(), tokens[k].offset - tokens[j].end()));
                }
            }
        } else if (word.find("command") != std::string_view::npos ||
                   word.find("translate") != std::string_view::npos) {
            // The words of the pattern, up to "=>", outside the markers.
            int marker = 0;
            // The arrow is recognised as two tokens, "=" and then ">", which is why the previous
            // text is kept. For "#command SHOW <x> AT <y> => ..." the words show and at are added;
            // x and y lie inside markers, where the count is 1, and are passed over.
            std::string_view prev;
            bool head = true;
            for (j = nextCode(j); j < n; j = nextCode(j + 1)) {
                std::string_view t = tokens[j].text(input);
                if (prev == "=" && t == ">") break;
                if (t == "<") {
                    ++marker;
                } else if (t == ">" && marker > 0) {
                    --marker;
                } else if (marker == 0 && tokens[j].kind == TokenKind::Word) {
                    names.add(t);
                    // Only the pattern's very first code token can be a rule's head. A directive
                    // word beginning with "un" adds its words as names but no head.
                    if (head && word.find("un") != 0) names.addRuleHead(t);
                }
                head = false;
                prev = t;
            }
        }
    }
}

// Finds variable names in one pass from three signs: a place in a declaration's list, a place in a
// parameter list, or an assignment. Directives are skipped, and the state below is cleared at each
// statement's start, so an unclosed bracket cannot affect the next statement.
void collectVariables(std::string_view input, const std::vector<Token>& tokens, DefinedNames& names)
{
    enum class Head : std::uint8_t { Other, Declaration, Static, Routine, Prefix };
    Head head = Head::Other;
    int words = 0;             // code tokens of the statement so far
    int depth = 0;             // open brackets
    bool listNext = false;     // the next word at the top level is declared
    int params = 0;            // 1 inside a routine's parameter list, -1 after it
    bool blockParams = false;  // between the bars of a code block's parameters
    std::string_view prev;     // the previous code token's bytes
    TokenKind prevKind = TokenKind::Separator;
    const std::size_t n = tokens.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Token& t = tokens[i];
        if (!t.isCode() || t.kind == TokenKind::Directive || t.has(flag::kInDirective)) continue;
        if (t.has(flag::kStatementStart)) {
            head = Head::Other;
            words = depth = params = 0;
            listNext = blockParams = false;
            prev = {};
            prevKind = TokenKind::Separator;
        }
        // Skipped before prev and words are updated, so a list carried over to the next line goes
        // on as if it stood on one line.
        if (t.kind == TokenKind::Separator || t.kind == TokenKind::Continuation) continue;
        const std::string_view text = t.text(input);
        if (t.kind == TokenKind::Word) {
            char buffer[16];
            // A word of more than 15 letters comes back empty and matches no keyword, but its full
            // text can still be added as a variable below.
            const std::string_view low = lowered(text, buffer, 15);
            const bool member = prevKind == TokenKind::Operator && (prev == ":" || prev == "::" || prev == "->");
            std::size_t j = i + 1;
            while (j < n && tokens[j].kind == TokenKind::BlockComment) ++j;
            const bool nextInStatement = j < n && tokens[j].isCode() && !tokens[j].has(flag::kStatementStart);
            // Empty when the next code token opens another statement, so an operator there is not
            // taken for an assignment to this word.
            const std::string_view next = nextInStatement ? tokens[j].text(input) : std::string_view();
            if (words == 0) {
                if (namesOneOf(low, {"local", "private", "public", "memvar", "field", "parameters", "declare"})) {
                    head = Head::Declaration;
                    listNext = true;
                } else if (namesOneOf(low, {"static"})) {
                    head = Head::Static;
                    listNext = true;
                } else if (isRoutineWord(low) || namesOneOf(low, {"method", "access", "assign"})) {
                    head = Head::Routine;
                } else if (namesOneOf(low, {"init", "exit"})) {
                    head = Head::Prefix;
                } else if (low == "catch") {
                    listNext = true;  // the error object
                }
            } else if (words == 1 && (head == Head::Static || head == Head::Prefix) && isRoutineWord(low)) {
                // In STATIC FUNCTION the list opened by STATIC is closed again, or FUNCTION itself
                // would be recorded as a variable.
                head = Head::Routine;
                listNext = false;
            }
            // The depth must be exactly 1, so words in brackets nested inside the parameter list
            // are not taken. A code block's names stand between its bars, as a and b do in {|a, b|
            // a + b}.
            const bool parameter = (params == 1 && depth == 1 && (prev == "(" || prev == ",")) ||
                                   (blockParams && (prev == "|" || prev == ","));
            // "=" assigns only after the first word: "x = 5" records x, "IF x = 5" does not. A
            // word after ":", "::" or "->" is a member or field of something else and is left out.
            const bool assigned = !member && (isAssignmentOperator(next) || (words == 0 && next == "="));
            // In "LOCAL a := f(b, c), d" the word a is taken and closes the list; b and c are at
            // depth 1, as is the comma between them. The comma after the bracket opens the list
            // again, and d is taken. The test words > 0 keeps LOCAL itself out.
            if (!member && ((listNext && depth == 0 && words > 0) || parameter || assigned) && !names.contains(text)) {
                names.add(text);
            }
            if (listNext && words > 0 && depth == 0) listNext = false;
            // FOR EACH: the counter comes next; RECOVER USING: the error object.
            char prevBuffer[16];
            // This comes after listNext has been cleared for the current word, so the flag set
            // here survives until the next one.
            if (words == 1 && prevKind == TokenKind::Word &&
                ((low == "each" && sameIgnoringCase(prev, "for")) ||
                 (low == "using" && namesOneOf(lowered(prev, prevBuffer, 15), {"recover"})))) {
                listNext = true;
            }
        } else if (t.kind == TokenKind::Operator) {
            const char c = text[0];
            if (c == '(' || c == '[' || c == '{') {
                ++depth;
                // params goes from 0 to 1 once and to -1 when that bracket closes, so later
                // brackets in the same header are not read as another parameter list.
                if (c == '(' && head == Head::Routine && params == 0 && depth == 1) params = 1;
            } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
                --depth;
                if (params == 1 && depth == 0) params = -1;
            } else if (c == ',' && depth == 0 && (head == Head::Declaration || head == Head::Static)) {
                listNext = true;
            } else if (text == "|") {
                // The first bar opens the parameters only right after "{"; the next bar closes
                // them. A bar elsewhere leaves the flag off.
                blockParams = !blockParams && prev == "{";
            }
        }
        prev = text;
        prevKind = t.kind;
        ++words;
    }
}

namespace {

// What a statement's first word makes of it.
enum class Leading : std::uint8_t { Declaration, Routine, Variables, TextMaking, Static, RoutinePrefix };

// The first words of statements, in full and by their first four or more
// letters; a shorter form that two words share goes to the one listed first.
// An open-addressed table of a few hundred short words: one hash of the
// word's bytes and a compare or two, cheaper than a general map on the path
// every statement takes.
class LeadingTable {
public:
    // The kind of word w (lower case), or nullptr.
    [[nodiscard]] const Leading* find(std::string_view w) const { return probe(w, hashOf(w)); }
    // The same for a word in any letter case, written in lower case into
    // buffer (of 16) on the way; nullptr too when it is longer.
    [[nodiscard]] const Leading* findLowering(std::string_view word, char* buffer) const
    {
        // The caller's buffer has room for 16 bytes. On success it holds the lowered word, which
        // makesText goes on to read.
        if (word.size() > 16) return nullptr;
        std::uint32_t h = kBasis;
        for (std::size_t i = 0; i < word.size(); ++i) {
            buffer[i] = lower(word[i]);
            // Must mix the bytes just as hashOf does. add places words by that hash, and a
            // difference here would send the search to the wrong slots.
            h = (h ^ static_cast<unsigned char>(buffer[i])) * kPrime;
        }
        return probe({buffer, word.size()}, h);
    }
    // Adds w unless it is in the table already.
    void add(std::string_view w, Leading kind)
    {
        // Linear probing, wrapped round by the mask. A word already present keeps its first kind,
        // which is what gives earlier lists precedence. Keys are views, not copies, so w must
        // point at storage that outlives the table, as string literals do; an empty key marks a
        // free slot and cannot be a word.
        std::size_t i = slot(w);
        while (!keys_[i].empty()) {
            if (keys_[i] == w) return;
            i = (i + 1) & (kSlots - 1);
        }
        keys_[i] = w;
        kinds_[i] = kind;
    }

private:
    static constexpr std::size_t kSlots = 1024;  // a power of two, far more than the words
    static constexpr std::uint32_t kBasis = 2166136261u;
    static constexpr std::uint32_t kPrime = 16777619u;
    static std::uint32_t hashOf(std::string_view w)
    {
        std::uint32_t h = kBasis;
        for (char c : w) h = (h ^ static_cast<unsigned char>(c)) * kPrime;
        return h;
    }
    static std::size_t slot(std::string_view w) { return slotOf(hashOf(w)); }
    // Folds the upper bits of the hash into the ten that the mask keeps, so they too help to
    // spread the words.
    static std::size_t slotOf(std::uint32_t h) { return (h ^ (h >> 15)) & (kSlots - 1); }
    [[nodiscard]] const Leading* probe(std::string_view w, std::uint32_t h) const
    {
        // Stops only at a match or a free slot, so the table must never become full: a search for
        // an unknown word would then go round for ever.
        for (std::size_t i = slotOf(h);; i = (i + 1) & (kSlots - 1)) {
            if (keys_[i].empty()) return nullptr;
            if (keys_[i] == w) return &kinds_[i];
        }
    }
    std::string_view keys_[kSlots];
    Leading kinds_[kSlots] = {};
};

const LeadingTable& leadingWords()
{
    // Built once, on the first call, and constant afterwards. The order of the add calls below
    // matters: "dele" is short for both "delegate" and "delete", and it becomes a Declaration
    // because that list is added first, while "delet" is TextMaking.
    static const LeadingTable table = [] {
        LeadingTable t;
        auto add = [&t](std::initializer_list<std::string_view> words, Leading kind) {
            for (std::string_view w : words) {
                t.add(w, kind);
                // Enters each shortened form from four letters up to one less than the whole:
                // "index" adds "inde", while "copy" has no shorter form.
                for (std::size_t n = 4; n < w.size(); ++n) t.add(w.substr(0, n), kind);
            }
        };
        add({"class", "var", "data", "method", "access", "assign", "classdata", "classvar", "classmethod", "message",
             "delegate", "property", "exported", "export", "protected", "hidden", "visible", "friend", "inline",
             "inherit"},
            Leading::Declaration);
        add({"function", "procedure"}, Leading::Routine);
        add({"static"}, Leading::Static);
        add({"init", "exit"}, Leading::RoutinePrefix);
        add({"local", "private", "public", "memvar", "field", "parameters", "declare"}, Leading::Variables);
        add({"use",     "index",   "set",      "select",   "copy",     "append",   "sort",    "total",  "join",
             "update",  "delete",  "erase",    "rename",   "restore",  "save",     "label",   "report", "locate",
             "sum",     "average", "count",    "replace",  "recall",   "display",  "list",    "request",
             "external", "dynamic", "announce", "run",     "close",    "commit",   "unlock",  "pack",   "zap",
             "reindex", "go",      "goto",     "skip",     "release",  "create",   "continue", "seek",  "find",
             "clear",   "store",   "keyboard", "menu",     "type",     "dir",      "call"},
            Leading::TextMaking);
        return t;
    }();
    return table;
}

}  // namespace

// Either word may be in any letter case. CREATE CLASS is excepted since it opens a declaration,
// the same choice that startStatement makes, so the two must be kept in step.
bool makesText(std::string_view first, std::string_view second)
{
    if (first.empty()) return false;
    char buffer[16];
    const Leading* found = leadingWords().findLowering(first, buffer);
    if (found == nullptr || *found != Leading::TextMaking) return false;
    const std::string_view w(buffer, first.size());
    char nextBuffer[16];
    return !(w == "create" && lowered(second, nextBuffer, sizeof nextBuffer) == "class");
}

// Clears what the last statement left and sets the kind that roleCase will go by. The view first
// must point into text, because its end is compared with the next token's place; it is empty when
// the statement does not begin with a word.
void CasePolicy::startStatement(std::string_view first, const Token* next, const char* text)
{
    statement_ = Statement{};
    // Assigned, subscripted, sent a message, called: the first word is a
    // name.
    if (next != nullptr && next->kind == TokenKind::Operator) {
        const std::string_view op(text + next->offset, next->length);
        // A bracket makes the first word a name only when it is joined to it: in "list[1]" the
        // word is a variable, while in "LIST (x)" it can still be the command.
        const bool touches = first.data() + first.size() == text + next->offset;
        if (makesName(op) || ((op == "[" || op == "(") && touches)) return;
    }
    char buffer[16];
    const std::string_view w = lowered(first, buffer, sizeof buffer);
    const Leading* found = w.empty() ? nullptr : leadingWords().find(w);
    if (found == nullptr) return;
    char nextBuffer[16];
    std::string_view second;
    if (next != nullptr && next->kind == TokenKind::Word) {
        second = lowered(std::string_view(text + next->offset, next->length), nextBuffer, sizeof nextBuffer);
    }
    Kind kind = Kind::Ordinary;
    switch (*found) {
    case Leading::Declaration: kind = Kind::Declaration; break;
    case Leading::Routine: kind = Kind::Routine; break;
    // The word after STATIC decides: with FUNCTION it is a routine's header, otherwise a list of
    // variables.
    case Leading::Static: kind = isRoutineWord(second) ? Kind::Routine : Kind::Variables; break;
    case Leading::RoutinePrefix: kind = isRoutineWord(second) ? Kind::Routine : Kind::Ordinary; break;
    case Leading::Variables: kind = Kind::Variables; break;
    case Leading::TextMaking:
        kind = w == "create" && second == "class" ? Kind::Declaration : Kind::TextMaking;
        // After SET, INDEX and CLEAR any known command word at the top level may change case until
        // a clause keyword has been seen. After the other commands only clause keywords may, since
        // a plain word there can be a name that becomes text.
        statement_.inClause = !(w == "set" || w == "index" || w == "clear");
        break;
    }
    statement_.kind = kind;
}

// Chooses the setting for one word from the state that after has built up from the tokens before
// it. The checks that keep a word come first and hold for all kinds of statement; then the kind
// decides between command, function and variable. It changes no state.
std::uint16_t CasePolicy::roleCase(std::string_view word, const Token& t, const Token* next, const char* text,
                                   const DefinedNames& names, bool keepCapitals)
{
    constexpr std::uint16_t kKeep = 3;
    Statement& s = statement_;
    if (s.protectNext || s.routineName || s.protectRest) return kKeep;
    // Inside the arguments of a defined name's call, at any depth, words keep their case.
    if (s.protectDepth > 0 && s.depth >= s.protectDepth) return kKeep;
    if (names.contains(word) || (keepCapitals && isCapitals(word))) return kKeep;
    // The compiler's own names (__FILE__, __DATE__, ...) are defined outside any file.
    if (word.size() > 2 && word[0] == '_' && word[1] == '_') return kKeep;
    // A word joined to a macro, string or number, with no gap between the offsets, is treated as
    // part of the same piece and not as a word of its own.
    if (s.words > 0 && s.prevTouchy && s.prevEnd == t.offset) return kKeep;
    if (next != nullptr && next->offset == t.end() && isTouchy(next->kind)) return kKeep;
    // The second byte is 0 for a one-byte operator, so the view has just the bytes that count.
    // prevOp[0] is filled for tokens of every kind, which is why prevKind is tested as well.
    const std::string_view prevOp(s.prevOp, s.prevOp[1] != 0 ? 2 : 1);
    const bool afterOperator = s.words > 0 && s.prevKind == TokenKind::Operator;
    if (afterOperator && (prevOp == ":" || prevOp == "::" || prevOp == "->")) return kKeep;
    if (isOperator(next, text, "->")) return kKeep;

    char buffer[16];
    const std::string_view low = lowered(word, buffer, 15);
    const bool command = !low.empty() && commands_.find(low) != nullptr;
    const bool opensParen = isOperator(next, text, "(");
    const bool call = opensParen && next->offset == t.end();
    // Looks the name up together with its bracket: "Len" is searched as "len(". The buffer leaves
    // room for 14 letters and the bracket; a longer name keeps its case.
    auto function = [&]() -> std::uint16_t {
        char piece[15];
        if (word.size() + 1 > sizeof piece) return kKeep;
        for (std::size_t i = 0; i < word.size(); ++i) piece[i] = lower(word[i]);
        piece[word.size()] = '(';
        return functions_.contains(std::string_view(piece, word.size() + 1)) ? settings_.functions : kKeep;
    };
    const bool nameNext = next != nullptr && next->kind == TokenKind::Operator &&
                          (makesName(std::string_view(text + next->offset, next->length)) ||
                           (isOperator(next, text, "[") && next->offset == t.end()));
    // A command or clause word stands outside brackets, either first or after something that ends
    // a value: a word, a number, a string or a closing bracket. After any other operator a value
    // is expected, so in "x := to" the last word is no command.
    const bool commandPlace =
        s.depth == 0 && !nameNext &&
        (s.words == 0 || s.prevKind == TokenKind::Word || s.prevKind == TokenKind::Number ||
         s.prevKind == TokenKind::String || s.prevKind == TokenKind::Macro || s.prevKind == TokenKind::Dotted ||
         (afterOperator && (prevOp == ")" || prevOp == "]" || prevOp == "}")));
    switch (s.kind) {
    case Kind::Declaration:
        return command && (s.words == 0 || (s.words == 1 && low == "class")) ? settings_.commands : kKeep;
    case Kind::Directive:
        return kKeep;
    case Kind::TextMaking:
        // In "INDEX ON city TO towns" INDEX, ON and TO can be recased, but city and towns come
        // after ON has set inClause and are kept.
        if (s.depth == 0 && command && (s.words == 0 || isClauseKeyword(low) || !s.inClause)) return settings_.commands;
        return kKeep;
    case Kind::Routine:
        if (s.words == 0 || (s.words == 1 && isRoutineWord(low))) return command ? settings_.commands : kKeep;
        return call || opensParen ? function() : variableCase(word);
    case Kind::Variables:
        if (s.words == 0) return command ? settings_.commands : kKeep;
        return opensParen ? function() : variableCase(word);
    case Kind::Ordinary:
        break;
    }
    // Tried before function and variable. A word joined to "(" is a call even if a command has its
    // name, and one after a word that takes a value, as count in "RETURN count", is not a command
    // either.
    if (command && commandPlace && !call && !s.valueNext) return settings_.commands;
    if (opensParen) return function();
    return variableCase(word);
}

std::uint16_t CasePolicy::variableCase(std::string_view word) const
{
    // variables_ is set only while apply runs; without it, or for a word not in the set, the
    // answer is to keep the case.
    return variables_ != nullptr && variables_->contains(word) ? settings_.variables : std::uint16_t{3};
}

// Carries the statement's state past one token. It must run once for each code token, in order and
// after roleCase, which judges the token by what came before it.
void CasePolicy::after(const Token& t, const Token* next, const char* text, bool defined)
{
    Statement& s = statement_;
    const std::string_view bytes(text + t.offset, t.length);
    const bool definedCall = s.definedCall;
    s.definedCall = false;
    if (t.kind == TokenKind::Word && defined) {
        // A statement that opens with a defined word may be rewritten by a rule, so all words
        // after it keep their case.
        if (s.words == 0) s.protectRest = true;
        // Lasts for one token, so only a "(" that comes next as a code token starts the protected
        // arguments.
        s.definedCall = true;
    }
    if (t.kind == TokenKind::Operator && s.words == 0 && bytes == "!") s.protectRest = true;
    // The expectation of a value covers just the next token, whatever its kind, and is used up
    // here.
    const bool wasValue = s.valueNext;
    s.valueNext = false;
    if (t.kind == TokenKind::Word) {
        char buffer[16];
        const std::string_view low = lowered(bytes, buffer, 15);
        // A word that stands where a command or clause word does and takes
        // a value (WITH OBJECT is a command of two words). Decided by the
        // place alone, never by whether the word's case may change, so a
        // second run reads the statement as the first did.
        const bool closer = s.prevKind == TokenKind::Operator && (s.prevOp[0] == ')' || s.prevOp[0] == ']' ||
                                                                   s.prevOp[0] == '}');
        const bool place = s.depth == 0 && !wasValue &&
                           (s.words == 0 || s.prevKind == TokenKind::Word || s.prevKind == TokenKind::Number ||
                            s.prevKind == TokenKind::String || s.prevKind == TokenKind::Macro ||
                            s.prevKind == TokenKind::Dotted || closer);
        s.valueNext = place && takesValue(low) && !(s.words == 0 && low == "with");
        // A word that is itself protected, such as a routine's own name, is taken as a name and
        // must not start a protection in its turn.
        const bool wasProtecting = s.protectNext || s.routineName;
        s.protectNext = false;
        s.routineName = false;
        if (!wasProtecting) {
            // ALIAS and GET as clause words, not the functions of their names.
            const bool called = isOperator(next, text, "(");
            if (low == "alias" && !called) s.protectNext = true;
            if (low == "get" && !called) s.protectRest = true;
            if (s.kind == Kind::Routine && s.words <= 1 && (isRoutineWord(low) || low == "method")) {
                s.routineName = true;
            }
            if (s.kind == Kind::TextMaking && s.depth == 0 && (s.words == 0 || isClauseKeyword(low))) {
                s.inClause = s.inClause || s.words > 0;
            }
        }
    } else if (t.kind == TokenKind::Operator) {
        const char c = bytes[0];
        if (c == '(' || c == '[' || c == '{') {
            ++s.depth;
            // In "x := M(a, f(b)) + c", with M defined, the first bracket sets protectDepth to 1.
            // The inner pair goes to depth 2 and back without clearing it; the last ")" is met at
            // depth 1 and ends the protection, so c is judged as usual.
            if (definedCall && c == '(' && s.protectDepth == 0) s.protectDepth = s.depth;
        }
        if ((c == ')' || c == ']' || c == '}') && s.depth > 0) {
            // Compared before the depth is lowered, since protectDepth holds the depth inside the
            // bracket.
            if (s.depth == s.protectDepth) s.protectDepth = 0;
            --s.depth;
        }
    }
    s.prevKind = t.kind;
    s.prevOp[0] = bytes[0];
    // Only an operator of exactly two bytes keeps its second one; a longer operator is remembered
    // by its first byte alone.
    s.prevOp[1] = t.length == 2 && t.kind == TokenKind::Operator ? bytes[1] : '\0';
    s.prevEnd = t.end();
    s.prevTouchy = isTouchy(t.kind);
    ++s.words;
}

// Recases the words of the tokens from begin up to end in place. The token offsets must fit text.
// If the first code token does not start a statement, the state left by the previous call carries
// on.
void CasePolicy::apply(char* text, const Token* begin, const Token* end, const DefinedNames& names,
                       const DefinedNames& variables, bool keepCapitals)
{
    variables_ = &variables;
    for (const Token* t = begin; t != end; ++t) {
        if (!t->isCode()) continue;
        const Token* next = t + 1;
        while (next != end && next->kind == TokenKind::BlockComment) ++next;
        // The end is tested before the token is read. A null next means that no code follows
        // directly, apart from block comments.
        if (next == end || !next->isCode()) next = nullptr;
        if (t->has(flag::kStatementStart)) {
            startStatement(std::string_view(text + t->offset, t->kind == TokenKind::Word ? t->length : 0), next,
                           text);
        }
        if (t->kind == TokenKind::Directive) {
            statement_.kind = Kind::Directive;
            std::string_view d(text + t->offset, t->length);
            std::size_t w = d.find_first_not_of("# \t");
            // Skips the "#" and blanks so that setting 1 raises the first letter of the
            // directive's word and not the mark in front of it.
            if (w != std::string_view::npos) recaseWord(text + t->offset + w, t->length - w, settings_.directives);
        }
        bool defined = false;
        if (t->kind == TokenKind::Word && statement_.kind != Kind::Directive && !t->has(flag::kInDirective)) {
            const std::string_view word(text + t->offset, t->length);
            defined = names.contains(word);
            recaseWord(text + t->offset, t->length, roleCase(word, *t, next, text, names, keepCapitals));
        }
        // Runs for operators and directives as well as words, since depth, the previous token and
        // the word count depend on all of them.
        after(*t, next, text, defined);
    }
    // The set belongs to the caller, so the pointer is dropped before returning.
    variables_ = nullptr;
}

}  // namespace kelvra::syntax
