// word_recaser.h - the seam between whoever knows the letter case a line's
// words should take (the case policy, syntax/line_recaser.h) and whoever
// lays the line out (the line formatter): a trimmed line's words rewritten
// in place, before the line is laid out. The line keeps its length.
#pragma once

#include "text/str.h"

namespace kelvra {

class WordRecaser {
public:
    virtual ~WordRecaser() = default;
    virtual void recase(Str& line) = 0;
};

}  // namespace kelvra
