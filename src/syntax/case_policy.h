// case_policy.h - which words of a program may take a new letter case, and
// the rewriting of those words alone.
//
// A word's case changes only where its setting names its role and the
// language ignores case there:
//  - a command word (of the command word set) where it stands as a command
//    or clause word of its statement: first in the statement, or after a
//    word, a literal or a closing bracket outside any parentheses, and not
//    followed by an assignment, "(", "->" or ":"; never in the list of a
//    declaration (LOCAL, STATIC, PRIVATE, PUBLIC, MEMVAR, FIELD,
//    PARAMETERS, DECLARE), never as the target of an assignment that
//    starts a statement ("sum := sum + 1", "count[ 1 ] = 0"), and never
//    right after a command or clause word that takes a value (RETURN, IF,
//    ELSEIF, WHILE, CASE, SWITCH, TO, STEP, WITH, USING, IN, EACH, SAY,
//    DEFAULT): "RETURN sum" returns a variable;
//  - a function name (of the function name set) where it is called: the
//    word followed by "(", not after ":" or "::" (a method);
//  - any other word where it is a plain name (the variables' setting), and
//    only when the file declares or assigns it (collectVariables): a name
//    it never does may be a constant of a header kelvra does not see;
//  - a directive word ("#include", "#define") by the directives' setting.
// Never:
//  - strings, comments, macro text, verbatim lines, the rest of a
//    preprocessor line after its directive word;
//  - a word after ":", "::" or "->", before "->" (an alias), after GET or
//    ALIAS, or joined without a blank to a macro, string, number or byte
//    outside ASCII; the rest of a statement after GET;
//  - the name a FUNCTION or PROCEDURE line declares, and all after the
//    first word of the declarations that become text (CLASS, CREATE CLASS,
//    VAR, DATA, METHOD, ACCESS, ASSIGN, CLASSDATA, CLASSVAR, CLASSMETHOD,
//    MESSAGE, DELEGATE, PROPERTY);
//  - in the commands that make text of their file names and expressions
//    (USE, INDEX, SET, SELECT, COPY, APPEND, SORT, REPLACE, DELETE,
//    RELEASE, MENU, ...): every word but the command and its clause keywords
//    (TO, FOR, ON, ALIAS, ...), and within a clause, nothing; nothing of a
//    statement that starts with "!" (a command line to run);
//  - any word that a #define, #command, #translate (and their x, y and un
//    forms) of the file or of its headers defines, in any letter case, as a
//    new case could make it match a definition or stop matching one; and,
//    since a rule may make text of what it matches, the whole statement a
//    defined name starts and all inside the parentheses after one;
//  - a word that starts with "__", the spelling of the compiler's own
//    names (__FILE__, __DATE__);
//  - with keepCapitals (an included header was not found): any word
//    written in capitals, digits and "_".
// The new case is written over the word itself and nothing else.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "syntax/lexer.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra::syntax {

// The letter cases of the four roles: the format mode's CaseSetting numbers
// (0 upper, 1 capitalize, 2 lower, 3 and above keep).
struct CaseSettings {
    std::uint16_t commands = 3;
    std::uint16_t functions = 3;
    std::uint16_t variables = 3;
    std::uint16_t directives = 3;

    [[nodiscard]] bool keepsAll() const { return commands >= 3 && functions >= 3 && variables >= 3 && directives >= 3; }
};

// Names the preprocessor defines, looked up in any letter case.
class DefinedNames {
public:
    void add(std::string_view name);
    [[nodiscard]] bool contains(std::string_view word) const;
    // The first word of a "#command" or "#translate" pattern (any of their
    // forms): where it stands, the rule decides what the text means.
    void addRuleHead(std::string_view name);
    [[nodiscard]] bool startsRule(std::string_view word) const;
    [[nodiscard]] bool hasRules() const;
    // Copies the names of other (and of the sets it refers to).
    void merge(const DefinedNames& other);
    // Refers to the names of other, which must outlive every use of this
    // set: a large header's names are looked up where they are, not copied.
    // A set is referred to once, however often a file includes its header,
    // so a lookup costs the same in a long file as in a short one.
    void attach(const DefinedNames& other)
    {
        if (std::find(attached_.begin(), attached_.end(), &other) == attached_.end()) attached_.push_back(&other);
    }
    [[nodiscard]] bool empty() const;
    void clear()
    {
        names_.clear();
        heads_.clear();
        attached_.clear();
        lengths_ = 0;
        firsts_ = 0;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> names_;
    std::unordered_set<std::string, Hash, std::equal_to<>> heads_;
    std::vector<const DefinedNames*> attached_;
    std::uint64_t lengths_ = 0;  // bit n: a name of n bytes (63: of 63 or more)
    std::uint64_t firsts_ = 0;   // bit c % 64: a name whose first letter, lowered, is c
};

// The names the preprocessor lines of a lexed file define into names, and,
// when includes is given, the file names its "#include" lines ask for, in
// order: as written between the quotes or angle brackets, after a quote
// that is not closed, or unquoted up to a comment or the line's end; on the
// line a ";" continues the directive to when the name is not on its own.
void collectDefinitions(std::string_view input, const std::vector<Token>& tokens, DefinedNames& names,
                        std::vector<std::string>* includes);

// The variables a lexed file declares or assigns, into names: the names
// listed by LOCAL, STATIC, PRIVATE, PUBLIC, MEMVAR, FIELD, PARAMETERS and
// DECLARE, a routine's parameters, a code block's parameters, the counter
// of FOR EACH, the error object of RECOVER USING and CATCH, and every word
// assigned with ":=" or a compound assignment ("+=", ...), or with "=" at
// the start of a statement; never a member (after ":", "::" or "->").
void collectVariables(std::string_view input, const std::vector<Token>& tokens, DefinedNames& names);

// Writes the new letter case into the words of a lexed text. The policy
// follows the statements from token to token, so a text can be given whole
// or a line at a time; reset() before each file.
class CasePolicy {
public:
    CasePolicy(const CaseSettings& settings, const CommandSet& commands, const FunctionSet& functions)
        : settings_(settings), commands_(commands), functions_(functions)
    {
    }

    // Rewrites the words of tokens [begin, end) in text, whose bytes the
    // tokens' offsets index (a copy of the input, or the input itself),
    // in the case their role asks for. variables holds the names that the
    // variables' setting may recase (collectVariables).
    void apply(char* text, const Token* begin, const Token* end, const DefinedNames& names,
               const DefinedNames& variables, bool keepCapitals);
    void reset() { statement_ = Statement{}; }

private:
    enum class Kind : std::uint8_t { Ordinary, TextMaking, Declaration, Routine, Variables, Directive };
    struct Statement {
        Kind kind = Kind::Ordinary;
        int words = 0;               // code tokens so far
        int depth = 0;               // open brackets
        bool protectNext = false;    // the next word is a name the statement makes text of
        bool inClause = false;       // a clause of a text-making statement
        TokenKind prevKind = TokenKind::Separator;
        char prevOp[2] = {0, 0};     // the previous token's bytes, when an operator
        std::size_t prevEnd = 0;     // where the previous code token ended
        bool prevTouchy = false;     // it was a macro, string, number or Other
        bool routineName = false;    // the next word is the name of a routine
        bool protectRest = false;    // no word of the rest of the statement changes
        bool definedCall = false;    // a defined name just before: its "(" protects what it holds
        int protectDepth = 0;        // inside brackets from this depth on nothing changes
        bool valueNext = false;      // the word just looked at stands as a clause word that takes a value
    };

    // The setting for the word at token t, given the next code token.
    std::uint16_t roleCase(std::string_view word, const Token& t, const Token* next, const char* text,
                           const DefinedNames& names, bool keepCapitals);
    void startStatement(std::string_view first, const Token* next, const char* text);
    // What the token t (next: the code token after it, or null) changes in the statement.
    void after(const Token& t, const Token* next, const char* text, bool defined);
    // The variables' setting for a plain name: kept unless the file declares or assigns it.
    [[nodiscard]] std::uint16_t variableCase(std::string_view word) const;

    CaseSettings settings_;
    const CommandSet& commands_;
    const FunctionSet& functions_;
    Statement statement_;
    const DefinedNames* variables_ = nullptr;  // during apply
};

// Whether a statement whose first word is first (and second word second)
// is one of the commands that make text of their file names, keys and
// conditions (USE, INDEX, SET, COPY, LOCATE, ...): the words of the
// command set's full spelling or its first four or more letters, in any
// letter case.
bool makesText(std::string_view first, std::string_view second);

// Changes the case of word in place; false when the setting keeps it.
bool recaseWord(char* word, std::size_t length, std::uint16_t setting);

}  // namespace kelvra::syntax
