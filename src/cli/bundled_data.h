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
#include "text/line_reader.h"
#include "text/sys.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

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
// The sets the word-set loader makes of bundledCommandWords() and
// bundledFunctionNames(), made when the program was built (a test checks
// they are the same).
const CommandSet& bundledCommandSet();
const FunctionSet& bundledFunctionSet();

// A table of file calls that opens the built-in word sets by their file
// names ("commands.txt", "function.txt") and nothing else, so the word-set
// loader reads them as it reads a file.
const sys::Ops& bundledFileOps();

// Whether the file at path, opened as the word-set loader opens it, holds
// exactly bytes; false too when it cannot be opened or read to its end.
bool holdsBytes(ReaderTable& readers, const std::string& path, std::string_view bytes);

// The file a default named name is read from: programDirectory + name as
// it is spelled there when something is there (in any letter case), else ""
// for the built-in copy.
// Only programDirectory is listed for the letter case, once for all the
// defaults that share readers.
std::string besideProgramOrBuiltIn(ReaderTable& readers, const std::string& programDirectory, const char* name);

}  // namespace kelvra::cli
