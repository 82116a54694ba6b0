// word_index.cpp - open addressing with linear probing over 1024 slots.
#include "wordsets/word_index.h"

#include <cstring>

#include "text/byte_scan.h"
#include "text/string_ops.h"

namespace kelvra {

// Maps words to entry numbers by hashing the text without its trailing spaces and stepping to the
// next slot on a collision. Texts with an inner space are left out, so callers check indexable and
// search those themselves.
bool WordIndex::indexable(std::string_view text)
{
    for (char c : trimmedRight(text)) {
        if (c == ' ') return false;
    }
    return true;
}

void WordIndex::add(std::string_view text, int entry)
{
    std::string_view key = trimmedRight(text);
    if (key.empty() || key.size() >= sizeof(Slot::text) || !indexable(key)) return;
    for (std::uint32_t i = hashBytes(key);; ++i) {
        // The mask wraps the probe from slot 1023 to 0. A free slot must remain, or a search for
        // an absent word would not end.
        Slot& slot = slots_[i & (kSlots - 1)];
        if (slot.entry < 0) {
            std::memcpy(slot.text, key.data(), key.size());
            slot.length = static_cast<std::uint8_t>(key.size());
            slot.entry = static_cast<std::int16_t>(entry);
            return;
        }
        // A duplicate keeps the earlier entry number, so find returns the first one added.
        if (std::string_view(slot.text, slot.length) == key) return;
    }
}

int WordIndex::find(std::string_view text) const
{
    std::string_view key = trimmedRight(text);
    return findWord(key, hashBytes(key));
}

int WordIndex::findWord(std::string_view word, std::uint32_t hash) const
{
    if (word.empty() || word.size() >= sizeof(Slot::text)) return -1;
    for (std::uint32_t i = hash;; ++i) {
        const Slot& slot = slots_[i & (kSlots - 1)];
        // A free slot proves absence, because add would have used it.
        if (slot.entry < 0) return -1;
        if (slot.length == word.size() && sameBytes(slot.text, word.data(), word.size())) return slot.entry;
    }
}

}  // namespace kelvra
