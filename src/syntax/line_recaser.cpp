// line_recaser.cpp - one lexer and policy per open file.
#include "syntax/line_recaser.h"

namespace kelvra::syntax {

void LineRecaser::enterFile(int depth)
{
    if (depth < 0) depth = 0;
    depth_ = depth;
    while (static_cast<int>(open_.size()) <= depth) open_.push_back(nullptr);
    // Replaces a reader left at this depth, so a second include at the same depth starts with
    // fresh lexer state.
    open_[static_cast<std::size_t>(depth)] = std::make_unique<Reader>(
        Reader{Lexer(options_), CasePolicy(settings_, commands_, functions_)});
}

void LineRecaser::leaveFile(int depth)
{
    if (depth >= 0 && depth < static_cast<int>(open_.size())) open_[static_cast<std::size_t>(depth)].reset();
    // The enclosing file's reader was kept, so its statement resumes where it stood: leaving depth
    // 2 gives 1, leaving 0 stays at 0.
    depth_ = depth > 0 ? depth - 1 : 0;
}

void LineRecaser::recase(Str& line)
{
    // Covers a line that comes before any enterFile, or after leaveFile(0).
    if (depth_ >= static_cast<int>(open_.size()) || !open_[static_cast<std::size_t>(depth_)]) enterFile(depth_);
    Reader& reader = *open_[static_cast<std::size_t>(depth_)];
    if (reader.lexer.state().region == LexState::Region::BlockComment) reader.lexer.leaveBlockComment();
    tokens_.clear();
    // Base 0 makes the token offsets index line.data() directly.
    reader.lexer.lexLine(line.view(), 0, tokens_);
    reader.policy.apply(line.data(), tokens_.data(), tokens_.data() + tokens_.size(), names_, variables_, keepCapitals_);
}

}  // namespace kelvra::syntax
