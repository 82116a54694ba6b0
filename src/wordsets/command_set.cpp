// command_set.cpp - the command table and its lookup.
#include "wordsets/command_set.h"

#include "text/string_ops.h"

namespace kelvra {

const CommandEntry* CommandSet::find(std::string_view word) const
{
    if (WordIndex::indexable(word)) {
        int n = index_.find(word);
        return n < 0 ? nullptr : &entries_[n];
    }
    // The index leaves out entries with an inner space, so a word like "a b" is compared with the
    // entries in table order; the lowest match wins.
    for (const CommandEntry& entry : entries_) {
        std::string_view text = entry.word.view();
        if (!isBlank(text) && sameText(text, word)) return &entry;
    }
    return nullptr;
}

}  // namespace kelvra
