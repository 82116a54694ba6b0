// spacing.cpp - the free gaps of a file and the table of spacing rules.
#include "syntax/spacing.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace kelvra::syntax {

namespace {

char lowerByte(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The word in lower case in buffer (of 16); empty when longer.
std::string_view lowerWord(std::string_view word, char* buffer)
{
    if (word.size() > 15) return {};
    for (std::size_t i = 0; i < word.size(); ++i) buffer[i] = lowerByte(word[i]);
    return {buffer, word.size()};
}

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Written in capitals, digits and "_", with a letter among them.
bool inCapitals(std::string_view word)
{
    bool letter = false;
    for (char c : word) {
        if (c >= 'a' && c <= 'z') return false;
        letter = letter || (c >= 'A' && c <= 'Z');
    }
    return letter;
}

constexpr unsigned kindBit(TokenKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

// The tokens whose neighbours may change their blanks: code but a macro, a
// ";", a continuation, a directive, a byte outside the language.
constexpr unsigned kSpaceable = kindBit(TokenKind::Word) | kindBit(TokenKind::Number) | kindBit(TokenKind::Dotted) |
                                kindBit(TokenKind::String) | kindBit(TokenKind::Operator);

// The tokens whose neighbours keep their blanks.
bool fixesGaps(const Token& t)
{
    return (kSpaceable & kindBit(t.kind)) == 0 || t.has(flag::kInDirective);
}

bool oneOf(std::string_view s, std::initializer_list<std::string_view> list)
{
    for (std::string_view w : list) {
        if (s == w) return true;
    }
    return false;
}

// What follows a statement's first word when the word is used as a name.
bool makesName(std::string_view text, const Token* next)
{
    if (next == nullptr || next->kind != TokenKind::Operator) return false;
    const std::string_view op = next->text(text);
    return oneOf(op, {":=", "=", "+=", "-=", "*=", "/=", "%=", "^=", "[", ":", "::", "->", "++", "--"});
}

// Whether the statement of tokens [begin, end) keeps all its blanks.
// rules: names has rules (DefinedNames::hasRules).
bool keepsBlanks(std::string_view text, const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                 const DefinedNames& names, bool rules, bool keepCapitals)
{
    const Token& first = tokens[begin];
    const std::string_view word = first.text(text);
    if (first.kind == TokenKind::Directive || first.has(flag::kInDirective)) return true;
    if (first.kind == TokenKind::Operator && word == "!") return true;
    if (first.kind == TokenKind::Word) {
        const Token* next = nullptr;
        for (std::size_t k = begin + 1; k < end && next == nullptr; ++k) {
            if (tokens[k].isCode()) next = &tokens[k];
        }
        // A word given a value or sent a message is no command.
        const bool name = makesName(text, next);
        const std::string_view second = next != nullptr && next->kind == TokenKind::Word ? next->text(text) : "";
        if (!name && makesText(word, second)) return true;
        if (keepCapitals && inCapitals(word)) return true;
    }
    for (std::size_t k = begin; k < end; ++k) {
        if (tokens[k].kind != TokenKind::Word) continue;
        const std::string_view w = tokens[k].text(text);
        if (w.size() == 3 && lowerByte(w[0]) == 'g' && lowerByte(w[1]) == 'e' && lowerByte(w[2]) == 't') return true;
        if (rules && names.startsRule(w)) return true;
    }
    return false;
}

// Whether two tokens written without a blank between them could read as
// something else: one token, a comment, a macro, a string.
bool wouldJoin(char last, char first)
{
    if (isWordByte(last) && (isWordByte(first) || first == '"' || first == '\'' || first == '[')) return true;
    if (last == '.' || first == '.' || last == '&' || first == '&') return true;
    static constexpr std::string_view kPairs[] = {":=", "==", "!=", "<>", "<=", ">=", "++", "--", "->", "::", "**",
                                                  "+=", "-=", "*=", "/=", "%=", "^=", "//", "/*", "*/", "&&"};
    const char pair[2] = {last, first};
    for (std::string_view p : kPairs) {
        if (p == std::string_view(pair, 2)) return true;
    }
    return false;
}

using Role = Spacer::Role;

constexpr std::uint32_t bit(Role r)
{
    return std::uint32_t{1} << static_cast<unsigned>(r);
}

constexpr std::uint32_t kAny = 0xffffffffu;
constexpr std::uint32_t kOpeners = bit(Role::Open) | bit(Role::Subscript);

enum class Action : std::uint8_t {
    Keep,    // as written
    None,    // no blank
    One,     // one blank
    Inside,  // after an opening or before a closing bracket: by spaces-inside
    Empty,   // between a bracket and its closing one: none, unless spaces-inside keeps them
};

struct Rule {
    std::uint32_t left;   // the roles of the token before the gap
    std::uint32_t right;  // ... after it
    Action action;
};

// The spacing rules, first match wins; a gap no rule matches keeps its blanks.
constexpr Rule kRules[] = {
    {kOpeners, bit(Role::Close), Action::Empty},
    {kAny, bit(Role::Subscript), Action::Keep},  // "a[" and "a [x]" (a string) read otherwise when changed
    {kOpeners, kAny, Action::Inside},
    {kAny, bit(Role::Close), Action::Inside},
    {kAny, bit(Role::Comma), Action::None},
    {bit(Role::Comma), kAny, Action::One},
    {bit(Role::Member) | bit(Role::Self), kAny, Action::None},
    {kAny, bit(Role::Member), Action::None},
    {bit(Role::Name), bit(Role::Open), Action::None},  // a call
    {bit(Role::Binary), kAny, Action::One},
    {kAny, bit(Role::Binary), Action::One},
    {bit(Role::Prefix), kAny, Action::None},
    {kAny, bit(Role::Postfix), Action::None},
};

constexpr unsigned kRoles = static_cast<unsigned>(Role::Other) + 1;

// The rules as a table of every pair of roles, made once when compiled.
struct ActionTable {
    Action of[kRoles][kRoles] = {};
    constexpr ActionTable()
    {
        for (unsigned l = 0; l < kRoles; ++l) {
            for (unsigned r = 0; r < kRoles; ++r) {
                of[l][r] = Action::Keep;
                for (const Rule& rule : kRules) {
                    if ((rule.left & (1u << l)) != 0 && (rule.right & (1u << r)) != 0) {
                        of[l][r] = rule.action;
                        break;
                    }
                }
            }
        }
    }
};

constexpr ActionTable kActions;

// Words, literals, macros and the other tokens that are neither operator
// nor dotted word take the roles below; no rule sets the gap between two
// of them, so a rule changes only a gap beside an operator or a dotted
// word (".AND.").
constexpr bool wordsMeetAsWritten()
{
    constexpr Role kPlain[] = {Role::Name, Role::Keyword, Role::Operand, Role::Other};
    for (Role l : kPlain) {
        for (Role r : kPlain) {
            if (kActions.of[static_cast<unsigned>(l)][static_cast<unsigned>(r)] != Action::Keep) return false;
        }
    }
    return true;
}
static_assert(wordsMeetAsWritten());

bool takesRules(const Token& t)
{
    return t.kind == TokenKind::Operator || t.kind == TokenKind::Dotted;
}

// Whether a rule may change a free gap before tokens [from, to).
bool anyGapToSet(const std::vector<Token>& tokens, std::size_t from, std::size_t to, const GapMask& mask)
{
    for (std::size_t k = mask.nextFree(from, to); k < to; k = mask.nextFree(k + 1, to)) {
        if (takesRules(tokens[k - 1]) || takesRules(tokens[k])) return true;
    }
    return false;
}

Action actionFor(Role left, Role right)
{
    return kActions.of[static_cast<unsigned>(left)][static_cast<unsigned>(right)];
}

bool closes(char open, char close)
{
    return (open == '(' && close == ')') || (open == '[' && close == ']') || (open == '{' && close == '}');
}

// The column at which to starts, when from stands at column.
std::size_t columnAt(std::string_view text, std::size_t from, std::size_t to, std::uint16_t tabSize,
                     std::size_t column = 0)
{
    const std::size_t step = tabSize == 0 ? 8 : tabSize;
    for (std::size_t i = from; i < to; ++i) {
        const char c = text[i];
        if (c == '\t') {
            column = (column / step + 1) * step;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return column;
}

}  // namespace

void markFreeGaps(std::string_view text, const std::vector<Token>& tokens, const DefinedNames& names,
                  bool keepCapitals, GapMask& mask, bool fileStart)
{
    const std::size_t n = tokens.size();
    mask.reset(n);
    const bool rules = names.hasRules();
    std::size_t i = 0;
    while (i < n) {
        if (!tokens[i].isCode() || !tokens[i].has(flag::kStatementStart)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && !tokens[end].has(flag::kStatementStart)) ++end;
        if (!keepsBlanks(text, tokens, i, end, names, rules, keepCapitals)) {
            // The layout reads a statement's first word followed at once by
            // "(", "[", or ":" and a word, as a call or a name, not a command
            // (syntax/line_summary.cpp): those gaps stay.
            // A byte-order mark before it is no word of the statement.
            const std::size_t head = fileStart && i + 1 < end && tokens[i].offset == 0 &&
                                             tokens[i].kind == TokenKind::Other && text.substr(0, 3) == kByteOrderMark
                                         ? i + 1
                                         : i;
            std::size_t from = i + 1;
            if (tokens[head].kind == TokenKind::Word && head + 1 < end &&
                tokens[head + 1].kind == TokenKind::Operator && tokens[head + 1].length == 1) {
                const char c = text[tokens[head + 1].offset];
                if (c == '(' || c == '[') from = head + 2;
                if (c == ':') from = head + 3;
            }
            // The line that closes a text block is found by its first field,
            // up to a blank (syntax/lexer.cpp).
            if (tokens[head].kind == TokenKind::Word && tokens[head].length == 7 &&
                sameIgnoringCase(tokens[head].text(text), "endtext")) {
                from = std::max(from, head + 2);
            }
            bool fixedBefore = from < end && fixesGaps(tokens[from - 1]);
            for (std::size_t k = from; k < end; ++k) {
                const bool fixed = fixesGaps(tokens[k]);
                if (!fixedBefore && !fixed && !tokens[k].has(flag::kLineStart)) mask.set(k);
                fixedBefore = fixed;
            }
        }
        i = end;
    }
}

namespace {

// The role of an operator by its first byte where that alone tells it, and
// Role::Start where the bytes and code around it tell (":", "+", "-", "@",
// "?", "!"): "==", "<>", "**", "/=" and the like are told by their first.
struct OperatorRoles {
    Role of[256] = {};
    constexpr OperatorRoles()
    {
        for (Role& r : of) r = Role::Other;
        of[static_cast<unsigned char>('(')] = Role::Open;
        of[static_cast<unsigned char>('{')] = Role::Open;
        of[static_cast<unsigned char>('[')] = Role::Subscript;
        of[static_cast<unsigned char>(')')] = Role::Close;
        of[static_cast<unsigned char>(']')] = Role::Close;
        of[static_cast<unsigned char>('}')] = Role::Close;
        of[static_cast<unsigned char>(',')] = Role::Comma;
        for (char c : {'=', '<', '>', '#', '*', '/', '%', '^', '$'}) of[static_cast<unsigned char>(c)] = Role::Binary;
        for (char c : {':', '+', '-', '@', '?', '!'}) of[static_cast<unsigned char>(c)] = Role::Start;
    }
};

constexpr OperatorRoles kOperatorRoles;

bool afterOperand(Role prev)
{
    return prev == Role::Name || prev == Role::Operand || prev == Role::Close;
}

// The role of an operator that kOperatorRoles leaves to its context.
Role contextualRole(std::string_view s, Role prev)
{
    const char second = s.size() > 1 ? s[1] : '\0';
    switch (s[0]) {
    case ':': return second == ':' ? Role::Self : second == '=' ? Role::Binary : Role::Member;
    case '+':
    case '-':
        if (second == s[0]) return afterOperand(prev) ? Role::Postfix : Role::Prefix;
        if (second == '>') return Role::Member;
        if (second == '=') return Role::Binary;
        return afterOperand(prev) || prev == Role::Postfix ? Role::Binary : Role::Prefix;
    case '@': return prev == Role::Start ? Role::Keyword : Role::Prefix;
    case '?': return prev == Role::Start || prev == Role::Keyword ? Role::Keyword : Role::Other;
    default:  // '!'
        if (second == '=') return Role::Binary;
        return prev == Role::Start ? Role::Other : Role::Not;
    }
}

// The role of a dotted word: ".AND.", ".OR.", ".NOT." or a literal.
Spacer::Role dottedRole(std::string_view s)
{
    if (s.size() < 4) return Role::Operand;  // .T. .F. .Y. .N.
    if (sameIgnoringCase(s, ".and.") || sameIgnoringCase(s, ".or.")) return Role::Binary;
    if (sameIgnoringCase(s, ".not.")) return Role::Not;
    return Role::Operand;
}

}  // namespace

Spacer::Role Spacer::commandOrName(std::string_view text, const Token& t, const Token& next, Role prev,
                                   bool prevDotted) const
{
    // A command word is a keyword, not a name, where it leads the
    // statement or follows an operand or keyword; that tells only before
    // "(" (a call or not) and before the operators that are unary or
    // binary by what stands before them.
    const char c = text[next.offset];
    if (c != '(' && c != '-' && c != '+') return Role::Name;
    // After a literal or a dotted operator (".AND.") too: the letter case
    // of command words reads it so (syntax/case_policy.h).
    if (!(prev == Role::Start || afterOperand(prev) || prev == Role::Keyword || prev == Role::Postfix ||
          prevDotted)) {
        return Role::Name;
    }
    if (prev == Role::Start && makesName(text, &next)) return Role::Name;
    char buffer[16];
    const std::string_view low = lowerWord(t.text(text), buffer);
    return !low.empty() && commands_.find(low) != nullptr ? Role::Keyword : Role::Name;
}

inline Spacer::Role Spacer::roleOf(std::string_view text, const Token& t, const Token* next, Role prev,
                                   bool prevDotted) const
{
    switch (t.kind) {
    case TokenKind::Operator: {
        const Role role = kOperatorRoles.of[static_cast<unsigned char>(text[t.offset])];
        return role == Role::Start ? contextualRole(t.text(text), prev) : role;
    }
    case TokenKind::Word:
        if (next == nullptr || next->kind != TokenKind::Operator || next->length > 2) return Role::Name;
        return commandOrName(text, t, *next, prev, prevDotted);
    case TokenKind::Number:
    case TokenKind::String:
    case TokenKind::Macro: return Role::Operand;
    case TokenKind::Dotted: return dottedRole(t.text(text));
    default: return Role::Other;
    }
}

namespace {

// Whether the gap before tokens[k] is a run of blanks that may change.
bool freeRun(std::string_view text, const std::vector<Token>& tokens, std::size_t k, const GapMask& mask)
{
    if (k == 0 || !mask.free(k)) return false;
    const std::size_t from = tokens[k - 1].end();
    const std::size_t gap = tokens[k].offset - from;
    return gap >= 2 || (gap == 1 && text[from] == '\t');
}

}  // namespace

bool Spacer::aligned(std::string_view text, const std::vector<Token>& tokens, std::size_t k, const GapMask& mask,
                     const LineColumns& columns) const
{
    const std::uint16_t tabSize = columns.tabSize;
    // The line of token k: the tokens between the line ends around it.
    std::size_t first = k;
    while (first > 0 && tokens[first - 1].kind != TokenKind::LineEnd) --first;
    std::size_t last = k;
    while (last < tokens.size() && tokens[last].kind != TokenKind::LineEnd) ++last;
    // One past the last CR or LF in text [from, to), or kNoBreak: a block
    // comment runs over line ends, and the tokens after it stand on a later
    // line than those before it.
    constexpr std::size_t kNoBreak = static_cast<std::size_t>(-1);
    auto breakIn = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = to; i > from; --i) {
            if (text[i - 1] == '\n' || text[i - 1] == '\r') return i;
        }
        return kNoBreak;
    };
    if (breakIn(tokens[first].offset, tokens[k].offset) != kNoBreak) return false;
    // The layout places a line by its first byte that is no blank or tab
    // (a comment's token may start with blanks).
    auto indentEnd = [&](std::size_t lineBegin) {
        while (lineBegin < text.size() && (text[lineBegin] == ' ' || text[lineBegin] == '\t')) ++lineBegin;
        return lineBegin;
    };
    // The column of byte at, the first of a line that starts at lineBegin,
    // once the layout puts the line at column (-1: as read).
    auto startOf = [&](std::size_t lineBegin, std::size_t at, std::int32_t column) {
        return column < 0 ? columnAt(text, lineBegin, at, tabSize) : static_cast<std::size_t>(column);
    };
    const std::size_t begin = first > 0 ? tokens[first - 1].end() : 0;
    const std::size_t selfStart = std::min<std::size_t>(indentEnd(begin), tokens[first].offset);
    const std::size_t target =
        columnAt(text, selfStart, tokens[k].offset, tabSize, startOf(begin, selfStart, columns.self));
    // Whether the line of tokens [from, to) has a run of blanks before a
    // token at the same column: the two are rows of one table. Of a line
    // of tokens that runs over line ends, the line next to this one: the
    // last for the line above (it starts inside a token, after its last
    // line end), the first for the line below.
    auto lines = [&](std::size_t from, std::size_t to, std::size_t lineBegin, std::int32_t column, bool last) {
        if (from >= to) return false;
        for (std::size_t m = to; last && m > from; --m) {
            const std::size_t b = breakIn(tokens[m - 1].offset, tokens[m - 1].end());
            if (b == kNoBreak) continue;
            from = m - 1;
            lineBegin = b;
            break;
        }
        std::size_t pos = std::min<std::size_t>(indentEnd(lineBegin), tokens[from + 1 < to ? from + 1 : from].offset);
        std::size_t at = startOf(lineBegin, pos, column);
        for (std::size_t m = from + 1; m < to && at <= target; ++m) {
            if (breakIn(pos, tokens[m].offset) != kNoBreak) return false;
            at = columnAt(text, pos, tokens[m].offset, tabSize, at);
            pos = tokens[m].offset;
            if (at == target && freeRun(text, tokens, m, mask)) return true;
        }
        return false;
    };
    if (first > 0) {
        std::size_t above = first - 1;  // the line end before the line
        while (above > 0 && tokens[above - 1].kind != TokenKind::LineEnd) --above;
        const std::size_t aboveBegin = above > 0 ? tokens[above - 1].end() : 0;
        if (lines(above, first - 1, aboveBegin, columns.above, true)) return true;
    }
    if (last < tokens.size()) {
        std::size_t below = last + 1;
        while (below < tokens.size() && tokens[below].kind != TokenKind::LineEnd &&
               tokens[below].kind != TokenKind::Tail) {
            ++below;
        }
        if (lines(last + 1, below, tokens[last].end(), columns.below, false)) return true;
    }
    return false;
}

void Spacer::writeLine(std::string_view text, const std::vector<Token>& tokens, std::size_t first, std::size_t last,
                       const GapMask& mask, const LineColumns& columns, std::string& out) const
{
    const std::size_t lineBegin = tokens[first].offset;
    const std::size_t lineEnd = tokens[last - 1].end();
    // A line without a free gap that a rule may change is copied as it
    // stands: the rules would keep every gap, and so would a line that
    // lines tokens up.
    if (!anyGapToSet(tokens, first + 1, last, mask)) {
        out.append(text.substr(lineBegin, lineEnd - lineBegin));
        return;
    }
    // The role of the code before the line's first token: a statement's
    // start, or, on a line that goes on with a statement, the role of the
    // code before it from that token alone, so the line reads the same
    // whether the line before it was written here or kept as read.
    Role prev = Role::Start;
    bool prevDotted = false;
    if (!tokens[first].has(flag::kStatementStart)) {
        std::size_t p = first;
        while (p > 0 && !tokens[p - 1].isCode()) --p;
        prev = Role::Other;
        if (p > 0) {
            prev = roleOf(text, tokens[p - 1], tokens[first].isCode() ? &tokens[first] : nullptr, Role::Other, false);
            prevDotted = tokens[p - 1].kind == TokenKind::Dotted;
        }
    }
    Role left = prev;
    // The line is written in place: no gap grows by more than one blank.
    // What the loop reads is held in locals, which the bytes it writes
    // cannot alias.
    const std::size_t outBegin = out.size();
    out.resize(outBegin + (lineEnd - lineBegin) + (last - first));
    char* const written = out.data() + outBegin;
    char* at = written;
    const char* const src = text.data();
    const Token* const tok = tokens.data();
    const std::size_t n = tokens.size();
    const std::span<const std::uint64_t> bits = mask.words();
    const SpacesInside inside = settings_.inside;
    // The bytes from run on are copied as they stand, up to the next gap
    // that changes.
    std::size_t run = lineBegin;
    for (std::size_t k = first; k < last; ++k) {
        const Token& t = tok[k];
        Role role = Role::Other;
        if (t.isCode()) {
            if (t.has(flag::kStatementStart)) {
                prev = Role::Start;
                prevDotted = false;
            }
            // Only a word's role looks at the token after it.
            const Token* next = t.kind == TokenKind::Word && k + 1 < n && tok[k + 1].isCode() ? &tok[k + 1] : nullptr;
            role = roleOf(text, t, next, prev, prevDotted);
            prev = role;
            prevDotted = t.kind == TokenKind::Dotted;
        }
        if (k > first && (k >> 6) < bits.size() && ((bits[k >> 6] >> (k & 63)) & 1u) != 0) {
            const std::size_t from = tok[k - 1].end();
            const std::size_t gap = t.offset - from;
            // A line that lines a token up with one of its neighbours by a
            // run of blanks is a row of a table kept by hand: all its gaps
            // stay, those written so far too.
            if ((gap >= 2 || (gap == 1 && src[from] == '\t')) && aligned(text, tokens, k, mask, columns)) {
                std::memcpy(written, src + lineBegin, lineEnd - lineBegin);
                out.resize(outBegin + (lineEnd - lineBegin));
                return;
            }
            int blanks = -1;  // as written
            switch (actionFor(left, role)) {
            case Action::Keep: break;
            case Action::None: blanks = 0; break;
            case Action::One: blanks = 1; break;
            case Action::Empty:
                if (closes(src[tok[k - 1].offset], src[t.offset])) {
                    blanks = inside == SpacesInside::Keep ? -1 : 0;
                    break;
                }
                [[fallthrough]];
            case Action::Inside:
                blanks = inside == SpacesInside::Add ? 1 : inside == SpacesInside::Remove ? 0 : -1;
                break;
            }
            if (blanks == 0 && gap > 0 && wouldJoin(src[from - 1], src[t.offset])) blanks = -1;
            if (blanks >= 0 && !(static_cast<std::size_t>(blanks) == gap && (gap == 0 || src[from] == ' '))) {
                std::memcpy(at, src + run, from - run);
                at += from - run;
                if (blanks == 1) *at++ = ' ';
                run = t.offset;
            }
        }
        left = role;
    }
    std::memcpy(at, src + run, lineEnd - run);
    at += lineEnd - run;
    out.resize(static_cast<std::size_t>(at - written) + outBegin);
}

}  // namespace kelvra::syntax
