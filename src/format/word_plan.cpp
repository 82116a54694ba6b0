// word_plan.cpp - recording plans and the direct-mapped cache of them.
#include "format/word_plan.h"

#include <cstring>

#include "text/byte_scan.h"

namespace kelvra {

// Packs both texts end to end in bytes and records offsets, so the arrays can be copied elsewhere.
// One length serves both texts, which must match in size: "if" to "IF" in an empty plan gives
// search 0, repl 2, used 4.
void WordPlan::add(std::string_view search, std::string_view replacement)
{
    Step& s = step[steps++];
    s.length = static_cast<std::uint16_t>(search.size());
    s.search = static_cast<std::uint16_t>(used);
    std::memcpy(bytes + used, search.data(), search.size());
    used += static_cast<int>(search.size());
    s.repl = static_cast<std::uint16_t>(used);
    std::memcpy(bytes + used, replacement.data(), replacement.size());
    used += static_cast<int>(replacement.size());
}

bool WordCache::find(std::string_view word, std::uint32_t hash, PlanView& plan) const
{
    const std::size_t i = hash & (kEntries - 1);
    // Tested before the entry is read, since its fields are unset until a store.
    if (lengths_[i] == 0) return false;
    const Entry& e = entries_[i];
    if (e.hash != hash || lengths_[i] != word.size() ||
        !sameBytes(e.word, word.data(), word.size())) {
        return false;
    }
    // The view points into the entry and holds only until a store reuses that slot.
    plan = {e.command, e.tabCommand, e.steps, e.step, e.bytes};
    return true;
}

void WordCache::store(std::string_view word, std::uint32_t hash, const WordPlan& plan)
{
    // An empty word would store length 0, the mark of an empty slot; the other limits keep the
    // copies below inside the entry.
    if (word.empty() || word.size() > kMaxWord || plan.steps > kMaxSteps ||
        static_cast<std::size_t>(plan.used) > kMaxBytes) {
        return;
    }
    // Words whose hashes share the low 11 bits replace each other here.
    const std::size_t i = hash & (kEntries - 1);
    Entry& e = entries_[i];
    e.hash = hash;
    lengths_[i] = static_cast<std::uint8_t>(word.size());
    std::memcpy(e.word, word.data(), word.size());
    e.command = plan.command;
    e.tabCommand = plan.tabCommand;
    e.steps = static_cast<std::uint8_t>(plan.steps);
    e.used = static_cast<std::uint8_t>(plan.used);
    std::memcpy(e.step, plan.step, sizeof(WordPlan::Step) * plan.steps);
    std::memcpy(e.bytes, plan.bytes, plan.used);
}

}  // namespace kelvra
