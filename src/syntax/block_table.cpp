// block_table.cpp - reading the block table with toml++, and matching a
// statement's first words against it.
#include "syntax/block_table.h"

#include <toml++/toml.h>

#include <algorithm>

namespace kelvra::syntax {

namespace {

// Changes the ASCII letters alone and passes other bytes through, whatever the locale; being
// constexpr, it also serves to build kWordUpper.
constexpr char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Gives 0 to 25 for A to Z in either case and 26 for the rest, such as a digit or '_', so a word
// and its table form land in the same bucket however the program writes its case.
int letterOf(char c)
{
    c = upper(c);
    return c >= 'A' && c <= 'Z' ? c - 'A' : 26;
}

// The bucket of a word by its first two letters (A-Z, then one for the
// rest, and one more for a word of one letter). A word a phrase's word
// matches has the first two letters of that word, or is that word of one
// letter (an abbreviation has four or more), so the phrases a statement
// may match are all in the bucket of its first word.
std::size_t bucketOf(std::string_view word)
{
    // The second position has 28 values, 0 to 27, so the sum gives different pairs different
    // buckets. "IF" is 8 * 28 + 5 = 229, the one-letter word "X" is 23 * 28 + 27 = 671, and the
    // largest result, 26 * 28 + 27 = 755, is the last of the kBuckets.
    const int first = word.empty() ? 26 : letterOf(word[0]);
    const int second = word.size() > 1 ? letterOf(word[1]) : 27;
    return static_cast<std::size_t>(first * 28 + second);
}

constexpr bool isWordChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// For each byte: the byte in upper case when it may stand in a word, else 0.
constexpr std::array<char, 256> kWordUpper = [] {
    std::array<char, 256> table{};
    for (int b = 0; b < 256; ++b) {
        // Bytes from 128 up match none of the ranges in isWordChar, so they keep the 0 that the
        // table starts with.
        const char c = static_cast<char>(b);
        if (isWordChar(c)) table[static_cast<std::size_t>(b)] = upper(c);
    }
    return table;
}();

std::string where(const toml::node& node)
{
    return std::to_string(node.source().begin.line) + ": ";
}

}  // namespace

// The table's word must already be in upper case, as addPhrase stores it, because the written
// letters alone are converted here. Against "FUNCTION", "func" and "Functi" match, "fun" is too
// short to abbreviate, and "functions" is longer than the word and fails.
bool BlockTable::wordMatches(std::string_view written, std::string_view tableWord)
{
    if (written.size() > tableWord.size()) return false;
    if (written.size() < tableWord.size() && written.size() < 4) return false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (upper(written[i]) != tableWord[i]) return false;
    }
    return true;
}

// Splits the text at spaces and stores its words in upper case as one more phrase of the entry,
// which must already be in entries_. On false the phrase is gone again and error tells why,
// without a line number; callers that know the line put it in front.
bool BlockTable::addPhrase(std::string_view text, std::uint16_t entry, Role role, std::string& error)
{
    // Made in place; taken back when the text is refused.
    Phrase& phrase = phrases_.emplace_back();
    phrase.entry = entry;
    phrase.role = role;
    // The phrase reference dangles after pop_back, so a caller must return at once. The message is
    // passed by value and so is complete before the phrase goes.
    auto refuse = [this, &error](std::string why) {
        phrases_.pop_back();
        error = std::move(why);
        return false;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        std::size_t end = pos;
        while (end < text.size() && text[end] != ' ') ++end;
        // A member's lone ":" keeps its colon, since nothing would remain without it, and is then
        // refused as a character that no word holds.
        std::string_view word = text.substr(pos, end - pos);
        // A visibility label is written with its colon; the colon is not
        // part of the word.
        if (role == Role::Member && word.size() > 1 && word.back() == ':') word.remove_suffix(1);
        const bool full = phrase.count == kPhraseWords;
        // Checked and put in upper case in one pass over the word.
        std::string ignored;
        // With all kPhraseWords places taken, a further word goes to a scratch string, as words
        // has no place for it. Its characters are still checked, so a bad character is reported
        // ahead of the word count.
        std::string& w = full ? ignored : phrase.words[static_cast<std::size_t>(phrase.count)];
        w.resize(word.size());
        for (std::size_t i = 0; i < word.size(); ++i) {
            const char c = kWordUpper[static_cast<unsigned char>(word[i])];
            if (c == 0) return refuse("'" + std::string(text) + "': a word holds only letters, digits and '_'");
            w[i] = c;
        }
        if (full) return refuse("'" + std::string(text) + "': at most " + std::to_string(kPhraseWords) + " words");
        ++phrase.count;
        // Counts the words at any place in a phrase, so it is an upper bound for first words,
        // which is enough for match to turn down a longer word at once.
        if (w.size() > longestWord_) longestWord_ = w.size();
        pos = end;
    }
    // Reached with no word by a text that is empty or holds nothing but spaces. Refusing it lets
    // index and match rely on words[0] being there.
    if (phrase.count == 0) return refuse("an empty word");
    // Takes the entry's first Open phrase, its words joined by single spaces: "do  case" becomes
    // "DO CASE". Later openers leave it alone, and build reads an empty one as an entry that
    // nothing opens.
    std::string& opener = entries_[entry].firstOpener;
    if (opener.empty() && role == Role::Open) {
        for (int i = 0; i < phrase.count; ++i) {
            if (i > 0) opener += ' ';
            opener += phrase.words[static_cast<std::size_t>(i)];
        }
    }
    return true;
}

void BlockTable::index()
{
    // A counting sort by bucket keeps the phrases' order within each.
    letterStart_.fill(0);
    // Counting one place up makes the running sum below give starts: two phrases in bucket 0 and
    // one in bucket 1 lead to 0, 2, 3, so bucket 1 runs from 2 to 3.
    for (const Phrase& p : phrases_) ++letterStart_[bucketOf(p.words[0]) + 1];
    for (std::size_t b = 1; b < letterStart_.size(); ++b) letterStart_[b] += letterStart_[b - 1];
    std::array<std::uint32_t, kBuckets> next{};
    // next moves forward as the phrases are placed, while letterStart_ has to keep the bounds for
    // match.
    std::copy(letterStart_.begin(), letterStart_.end() - 1, next.begin());
    byLetter_.assign(phrases_.size(), 0);
    for (std::size_t i = 0; i < phrases_.size(); ++i) {
        byLetter_[next[bucketOf(phrases_[i].words[0])]++] = static_cast<std::uint16_t>(i);
    }
}

// Puts the source's name before what read reports: "5: unknown key 'x'" becomes "NAME:5: unknown
// key 'x'", and a message without a line gets "NAME: ". After a failure the entries read so far
// remain, but without an index, so match finds nothing.
bool BlockTable::parse(std::string_view text, std::string_view sourceName, std::string& error)
{
    if (read(text, sourceName, error)) return true;
    // "LINE: what" or "what", after the file's name.
    const bool atLine = !error.empty() && error[0] >= '0' && error[0] <= '9';
    // Tells the two forms apart by the leading digit, so a message from read that has no line must
    // not begin with one.
    error = std::string(sourceName) + (atLine ? ":" : ": ") + error;
    return false;
}

bool BlockTable::read(std::string_view text, std::string_view sourceName, std::string& error)
{
    *this = BlockTable{};
    toml::table root;
    try {
        root = toml::parse(text, sourceName);
    } catch (const toml::parse_error& failure) {
        error = std::to_string(failure.source().begin.line) + ": " + std::string(failure.description());
        return false;
    }
    // Unknown top-level keys are refused before any block is read, so a misspelt key is an error
    // and not a silently missing list.
    for (auto&& [key, node] : root) {
        if (key.str() != "block" && key.str() != "close-any") {
            error = std::to_string(key.source().begin.line) + ": unknown key '" + std::string(key.str()) + "'";
            return false;
        }
    }
    // Null both when the key is absent and when its value is no array.
    const toml::array* blocks = root["block"].as_array();
    if (blocks == nullptr) {
        error = "expected [[block]] entries";
        return false;
    }
    for (const toml::node& item : *blocks) {
        const toml::table* block = item.as_table();
        if (block == nullptr) {
            error = where(item) + "expected a [[block]] table";
            return false;
        }
        // Entry numbers are 16 bits wide. Blocks stop at number 0xFFFD, which leaves 0xFFFE for
        // the close-any entry added after them.
        if (entries_.size() >= 0xFFFE) {
            error = where(item) + "too many blocks";
            return false;
        }
        const auto entry = static_cast<std::uint16_t>(entries_.size());
        entries_.emplace_back();
        bool opened = false;
        // A toml++ table gives its keys in sorted order, not the file's, so "close" phrases are
        // added before "open" ones. The kind may come between them, as phrases refer to their
        // entry by number; without the key the entry stays a Block.
        for (auto&& [key, value] : *block) {
            const std::string_view k = key.str();
            if (k == "kind") {
                // A value that is not a string falls through to the same error as an unknown kind.
                const auto* s = value.as_string();
                const std::string v = s != nullptr ? s->get() : std::string();
                BlockKind kind = BlockKind::Block;
                if (v == "block") {
                    kind = BlockKind::Block;
                } else if (v == "case") {
                    kind = BlockKind::Case;
                } else if (v == "routine") {
                    kind = BlockKind::Routine;
                } else if (v == "class") {
                    kind = BlockKind::Class;
                } else {
                    error = where(value) + "key 'kind': expected \"block\", \"case\", \"routine\" or \"class\"";
                    return false;
                }
                entries_[entry].kind = kind;
                continue;
            }
            Role role = Role::Open;
            if (k == "open") {
                role = Role::Open;
            } else if (k == "middle") {
                role = Role::Middle;
            } else if (k == "close") {
                role = Role::Close;
            } else if (k == "members") {
                role = Role::Member;
            } else {
                error = std::to_string(key.source().begin.line) + ": unknown key '" + std::string(k) + "'";
                return false;
            }
            const toml::array* words = value.as_array();
            if (words == nullptr) {
                error = where(value) + "key '" + std::string(k) + "': expected an array of strings";
                return false;
            }
            for (const toml::node& w : *words) {
                const auto* s = w.as_string();
                if (s == nullptr) {
                    error = where(w) + "key '" + std::string(k) + "': expected an array of strings";
                    return false;
                }
                std::string why;
                if (!addPhrase(s->get(), entry, role, why)) {
                    error = where(w) + "key '" + std::string(k) + "': " + why;
                    return false;
                }
                // Set after a phrase was accepted, so an empty "open" array does not count as an
                // opener.
                if (role == Role::Open) opened = true;
            }
        }
        if (!opened) {
            error = where(item) + "a block without 'open' words";
            return false;
        }
    }
    if (const toml::node* any = root.get("close-any"); any != nullptr) {
        const toml::array* words = any->as_array();
        if (words == nullptr) {
            error = where(*any) + "key 'close-any': expected an array of strings";
            return false;
        }
        // An entry of its own (kind Block, no opener) for the phrases.
        const auto entry = static_cast<std::uint16_t>(entries_.size());
        entries_.emplace_back();
        for (const toml::node& w : *words) {
            const auto* s = w.as_string();
            // Stands for an item that is no string; addPhrase replaces it with its own reason when
            // it refuses the text.
            std::string why = "expected an array of strings";
            if (s == nullptr || !addPhrase(s->get(), entry, Role::CloseAny, why)) {
                error = where(w) + "key 'close-any': " + why;
                return false;
            }
        }
    }
    // Has to follow the last addPhrase, the close-any ones included: match sees a phrase through
    // the index alone.
    index();
    return true;
}

bool BlockTable::build(std::span<const BlockKind> kinds, std::span<const PhraseRow> rows, std::string& error)
{
    *this = BlockTable{};
    if (kinds.size() >= 0xFFFF) {
        error = "too many blocks";
        return false;
    }
    entries_.reserve(kinds.size());
    phrases_.reserve(rows.size());
    for (BlockKind kind : kinds) entries_.push_back({kind, {}});
    for (const PhraseRow& row : rows) {
        // addPhrase uses the number to index entries_ unchecked, so it is checked here first.
        if (row.entry >= entries_.size()) {
            error = "a phrase of no block";
            return false;
        }
        if (!addPhrase(row.text, row.entry, row.role, error)) return false;
    }
    // Every entry opens, but the one of the close-any words.
    std::vector<bool> closesAny(entries_.size(), false);
    for (const PhraseRow& row : rows) {
        if (row.role == Role::CloseAny) closesAny[row.entry] = true;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].firstOpener.empty() && !closesAny[i]) {
            error = "a block without 'open' words";
            return false;
        }
    }
    index();
    return true;
}

// Looks through the one bucket of the first word and writes a match for each pair of entry and
// role, in the order their phrases were added. Several entries may match the same words, and
// choosing among them is left to the caller. With callAfterFirst, "func" does not match a one-word
// "FUNCTION" but "function" does; phrases of several words are not held to this.
int BlockTable::match(const std::string_view* words, int count, bool callAfterFirst, PhraseMatch* out,
                      int capacity) const
{
    if (count <= 0 || words[0].empty() || words[0].size() > longestWord_) return 0;
    int found = 0;
    const std::size_t bucket = bucketOf(words[0]);
    for (std::uint32_t i = letterStart_[bucket]; i < letterStart_[bucket + 1]; ++i) {
        const Phrase& p = phrases_[byLetter_[i]];
        // The statement has fewer words than the phrase; this also keeps the loop below within
        // words.
        if (p.count > count) continue;
        bool ok = true;
        for (int i = 0; i < p.count && ok; ++i) {
            ok = wordMatches(words[i], p.words[static_cast<std::size_t>(i)]);
        }
        // A call of a function that an abbreviation would name.
        if (ok && callAfterFirst && p.count == 1 && words[0].size() != p.words[0].size()) ok = false;
        if (!ok) continue;
        // One match per entry and role: the longest phrase.
        int same = -1;
        for (int j = 0; j < found; ++j) {
            if (out[j].entry == p.entry && out[j].role == p.role) same = j;
        }
        if (same >= 0) {
            // With "DO" and "DO CASE" as openers of one entry, the statement "do case" gives one
            // match with words 2, whichever phrase comes first.
            if (out[same].words < p.count) out[same].words = p.count;
            continue;
        }
        // Once out is full, the rest of the bucket is not looked at.
        if (found == capacity) break;
        out[found++] = {p.entry, p.role, p.count};
    }
    return found;
}

}  // namespace kelvra::syntax
