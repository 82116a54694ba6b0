// command_set.cpp - the command table and its lookup.
#include "wordsets/command_set.h"

#include <cstring>

#include "text/string_ops.h"

namespace kelvra {

// Keeps command words in a fixed array, each cut to the entry length, and records them in a hash
// index as they are set. Lookups go through the index where they can.
void WordEntry::assign(std::string_view s)
{
    length = static_cast<std::uint8_t>(s.size() < kEntryLength ? s.size() : kEntryLength);
    if (length != 0) std::memcpy(text, s.data(), length);
}

void CommandSet::set(int n, std::string_view word, std::uint16_t tabCommand)
{
    entries_[n].word.assign(word);
    entries_[n].tabCommand = tabCommand;
    index_.add(entries_[n].word.view(), n);
}

const CommandEntry* CommandSet::find(std::string_view word) const
{
    if (WordIndex::indexable(word)) {
        int n = index_.find(word);
        return n < 0 ? nullptr : &entries_[n];
    }
    // A word with an inner space is never indexed, so it needs this scan; going upward returns the
    // first match.
    for (const CommandEntry& entry : entries_) {
        std::string_view text = entry.word.view();
        if (!isBlank(text) && sameText(text, word)) return &entry;
    }
    return nullptr;
}

}  // namespace kelvra
