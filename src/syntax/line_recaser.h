// line_recaser.h - the case policy for a reader that sees a file's lines
// one at a time, as the listing formats them (the HTML page).
//
// Each open file (the main one and, listed in place, its includes) has its
// own lexer and policy, so a statement continued over lines is followed as
// a whole. The listing keeps the lines inside its block comments and text
// blocks as read and never hands them over: a lexer still inside a block
// comment when the next line comes knows the comment is over.
#pragma once

#include <memory>
#include <vector>

#include "syntax/case_policy.h"
#include "syntax/lexer.h"
#include "text/word_recaser.h"

namespace kelvra::syntax {

class LineRecaser final : public WordRecaser {
public:
    LineRecaser(const CaseSettings& settings, const LexOptions& options, const CommandSet& commands,
                const FunctionSet& functions, const DefinedNames& names, const DefinedNames& variables,
                bool keepCapitals)
        : settings_(settings), options_(options), commands_(commands), functions_(functions), names_(names),
          variables_(variables), keepCapitals_(keepCapitals)
    {
    }

    // The lines of the file at depth come next (0: the main file); it starts
    // afresh when it was not open.
    void enterFile(int depth);
    void leaveFile(int depth);
    void recase(Str& line) override;

private:
    struct Reader {
        Lexer lexer;
        CasePolicy policy;
    };

    CaseSettings settings_;
    LexOptions options_;
    const CommandSet& commands_;
    const FunctionSet& functions_;
    const DefinedNames& names_;
    const DefinedNames& variables_;  // the main file's (syntax::collectVariables)
    bool keepCapitals_;
    std::vector<std::unique_ptr<Reader>> open_;
    int depth_ = 0;
    std::vector<Token> tokens_;
};

}  // namespace kelvra::syntax
