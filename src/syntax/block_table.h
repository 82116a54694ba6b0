// block_table.h - the blocks of the language as data: which words open a
// block at the start of a statement, which stand in its middle and which
// close it.
//
// The table is read from a TOML file (data/blocks.toml is the bundled one;
// its head comment describes the format). Every word of an entry may be
// written in a program with its first four or more letters, in any letter
// case; a word of fewer than four letters must be written in full. An entry
// of several words (a phrase) matches a statement whose first words match
// each of its words in turn.
//
// Matching is by the first letter of the statement's first word, so a
// statement costs a look at the few phrases that begin with that letter.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvra::syntax {

enum class BlockKind : std::uint8_t {
    Block,    // a body one step in, middle words at the opener's level
    Case,     // the middle words are branches, placed by the case-indent setting
    Routine,  // header at column 0; ends at the next routine or class
    Class,    // a class declaration at column 0, its members one step in
};

// CloseAny: a word that closes the innermost open block of any kind but a
// routine (the table's top-level close-any list).
enum class Role : std::uint8_t { Open, Middle, Close, Member, CloseAny };

// Up to this many words in a phrase.
inline constexpr int kPhraseWords = 3;

struct Phrase {
    std::array<std::string, kPhraseWords> words;  // upper case
    std::uint8_t count = 0;
    std::uint16_t entry = 0;  // index into BlockTable::entries
    Role role = Role::Open;

    bool operator==(const Phrase&) const = default;
};

struct BlockEntry {
    BlockKind kind = BlockKind::Block;
    std::string firstOpener;  // for messages: "IF", "DO CASE"

    bool operator==(const BlockEntry&) const = default;
};

// One phrase of a table given as data: its entry, its role and its text as
// a table file writes it ("DO CASE", "EXPORTED:").
struct PhraseRow {
    std::uint16_t entry = 0;
    Role role = Role::Open;
    std::string_view text;
};

// What one statement's first words match: at most one phrase of each role
// for each entry, the longest.
struct PhraseMatch {
    std::uint16_t entry = 0;
    Role role = Role::Open;
    std::uint8_t words = 0;  // how many of the statement's words it took
};

class BlockTable {
public:
    // Reads the table from the TOML text; false with "NAME:LINE: what" (or
    // "NAME: what") in error.
    bool parse(std::string_view text, std::string_view sourceName, std::string& error);
    // Makes the table of the entries' kinds and their phrases, given in the
    // order parse meets them (the blocks as the file lists them, within a
    // block its keys in sorted order), as parse would; false with "what" in
    // error. The program's bundled table is made this way.
    bool build(std::span<const BlockKind> kinds, std::span<const PhraseRow> rows, std::string& error);

    // The phrases that the statement's first words match (words holds at
    // most kPhraseWords of them, as written), into out; returns the count.
    // A word followed directly by "(" (call) matches only when written in
    // full: callAfterFirst says the statement reads so.
    int match(const std::string_view* words, int count, bool callAfterFirst, PhraseMatch* out,
              int capacity) const;

    [[nodiscard]] const std::vector<BlockEntry>& entries() const { return entries_; }
    [[nodiscard]] bool empty() const { return phrases_.empty(); }

    // Whether a word of a program stands for the table's word: the same
    // letters in any case, or its first four or more.
    static bool wordMatches(std::string_view written, std::string_view tableWord);

    bool operator==(const BlockTable&) const = default;

private:
    // parse, with "LINE: what" or "what" in error.
    bool read(std::string_view text, std::string_view sourceName, std::string& error);
    bool addPhrase(std::string_view text, std::uint16_t entry, Role role, std::string& error);
    // Files the phrases by the first two letters of their first words, once
    // all are added.
    void index();

    std::vector<BlockEntry> entries_;
    std::vector<Phrase> phrases_;
    // Indexes into phrases_, in their order within each bucket of the first
    // two letters of the first word (27 × 28 of them, see bucketOf in
    // block_table.cpp): bucket b runs from letterStart_[b] to
    // letterStart_[b + 1].
    static constexpr std::size_t kBuckets = 27 * 28;
    std::vector<std::uint16_t> byLetter_;
    std::array<std::uint32_t, kBuckets + 1> letterStart_{};
    std::size_t longestWord_ = 0;
};

}  // namespace kelvra::syntax
