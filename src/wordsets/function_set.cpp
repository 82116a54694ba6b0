// function_set.cpp - the function table and its lookup.
#include "wordsets/function_set.h"

#include "text/string_ops.h"

namespace kelvra {

bool FunctionSet::contains(std::string_view piece) const
{
    if (WordIndex::indexable(piece)) return index_.find(piece) >= 0;
    for (const WordEntry& entry : entries_) {
        std::string_view text = entry.view();
        if (!isBlank(text) && sameText(text, piece)) return true;
    }
    return false;
}

}  // namespace kelvra
