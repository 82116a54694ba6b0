// word_index.h - a fixed hash index over the entries of a word set.
//
// The word sets answer "the first entry equal to this word" by comparing
// entries in table order, where trailing spaces do not count. The index
// gives the same answer without the scan: it maps each entry's text less
// its trailing spaces to the first entry holding it. Entries that are
// blank, or hold a space before their last non-space character, can only
// equal texts that hold spaces themselves; those texts are answered by the
// plain scan, which the callers keep.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/byte_scan.h"
#include "text/string_ops.h"

namespace kelvra {

// Asks a word set for every byte of it set, not only the ones a lookup
// reads: a set built at compile time must be so.
struct AllBytesSet {};

class WordIndex {
public:
    WordIndex() = default;
    explicit constexpr WordIndex(AllBytesSet) : slots_{}
    {
        for (Slot& slot : slots_) slot.entry = -1;  // not left to the slots' own initializers
    }

    // Records entry number `entry` under its text; the first entry of a
    // text wins.
    constexpr void add(std::string_view text, int entry)
    {
        std::string_view key = trimmedRight(text);
        if (key.empty() || key.size() >= sizeof(Slot::text) || !indexable(key)) return;
        for (std::uint32_t i = hashBytes(key);; ++i) {
            Slot& slot = slots_[i & (kSlots - 1)];
            if (slot.entry < 0) {
                for (std::size_t k = 0; k < key.size(); ++k) slot.text[k] = key[k];
                slot.length = static_cast<std::uint8_t>(key.size());
                slot.entry = static_cast<std::int16_t>(entry);
                return;
            }
            if (std::string_view(slot.text, slot.length) == key) return;
        }
    }
    // The entry recorded for text, or -1.
    [[nodiscard]] int find(std::string_view text) const;
    // The same for a text that holds no space, whose hashBytes is hash.
    [[nodiscard]] int findWord(std::string_view word, std::uint32_t hash) const;
    // True when find() answers for this text exactly: it holds no space
    // before its trailing spaces. Entries never begin with a space and hold
    // at most 15 characters, so a blank text or a longer one matches none.
    static constexpr bool indexable(std::string_view text)
    {
        for (char c : trimmedRight(text)) {
            if (c == ' ') return false;
        }
        return true;
    }
    // The same entries under the same texts in the same slots.
    bool operator==(const WordIndex& other) const;

private:
    static constexpr int kSlots = 1024;  // a power of two, over twice the 400 entries of a word set

    struct Slot {
        char text[16];
        std::uint8_t length = 0;
        std::int16_t entry = -1;
    };

    Slot slots_[kSlots];
};

}  // namespace kelvra
