// word_set_loader.h - reading "commands.txt" and "function.txt".
#pragma once

#include <string_view>

#include "text/line_reader.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

// Loads a command set from the file at path (any name; the messages name
// "commands.txt" as they always have). A missing file raises exit code 2,
// an empty one 3, more than 400 lines 4, a tab command outside 0 to 4 5.
void loadCommandSet(ReaderTable& readers, std::string_view path, CommandSet& commands);
// The same for a function set.
void loadFunctionSet(ReaderTable& readers, std::string_view path, FunctionSet& functions);
// Both bundled files from programDirectory (empty, or ending in its
// separator), commands first.
void loadWordSets(ReaderTable& readers, std::string_view programDirectory, CommandSet& commands,
                  FunctionSet& functions);

}  // namespace kelvra
