// bundled_data.h - the word sets and block table built into the program.
//
// The format mode, the HTML page and the editor server read commands.txt,
// function.txt and blocks.toml from beside the program when they are there,
// else from kelvra.toml's or the options' files, and otherwise use the
// copies of data/ compiled in here (the build writes their bytes), so the
// program runs on its own. The classic listing never uses them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "syntax/block_table.h"
#include "text/sys.h"

namespace kelvra::cli {

// The bytes of data/commands.txt, data/function.txt and data/blocks.toml.
std::string_view bundledCommandWords();
std::string_view bundledFunctionNames();
std::string_view bundledBlockTable();
// data/blocks.toml already read, as BlockTable::build takes it: the kind of
// each entry and its phrases (the build writes them; a test checks they
// make the table that reading the bytes makes).
std::span<const syntax::BlockKind> bundledBlockKinds();
std::span<const syntax::PhraseRow> bundledBlockRows();

// A table of file calls that opens the built-in word sets by their file
// names ("commands.txt", "function.txt") and nothing else, so the word-set
// loader reads them as it reads a file.
const sys::Ops& bundledFileOps();

// The file a default named name is read from: programDirectory + name when
// something is there (in any letter case), else "" for the built-in copy.
std::string besideProgramOrBuiltIn(const std::string& programDirectory, const char* name);

}  // namespace kelvra::cli
