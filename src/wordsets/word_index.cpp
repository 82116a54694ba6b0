// word_index.cpp - open addressing with linear probing over 1024 slots.
#include "wordsets/word_index.h"

namespace kelvra {

bool WordIndex::operator==(const WordIndex& other) const
{
    for (int i = 0; i < kSlots; ++i) {
        const Slot& a = slots_[i];
        const Slot& b = other.slots_[i];
        if (a.entry != b.entry) return false;
        // Text is compared only up to its length and only in used slots, since the default
        // constructor leaves the other bytes unset.
        if (a.entry >= 0 && std::string_view(a.text, a.length) != std::string_view(b.text, b.length)) {
            return false;
        }
    }
    return true;
}

int WordIndex::find(std::string_view text) const
{
    std::string_view key = trimmedRight(text);
    return findWord(key, hashBytes(key));
}

int WordIndex::findWord(std::string_view word, std::uint32_t hash) const
{
    if (word.empty() || word.size() >= sizeof(Slot::text)) return -1;
    // The mask wraps the probe from slot 1023 to 0. Entries are never removed, so an empty slot
    // proves the word absent, and 400 entries cannot fill 1024 slots.
    for (std::uint32_t i = hash;; ++i) {
        const Slot& slot = slots_[i & (kSlots - 1)];
        if (slot.entry < 0) return -1;
        if (slot.length == word.size() && sameBytes(slot.text, word.data(), word.size())) return slot.entry;
    }
}

}  // namespace kelvra
