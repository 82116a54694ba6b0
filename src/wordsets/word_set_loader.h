// word_set_loader.h - reading "commands.txt" and "function.txt".
#pragma once

#include <string_view>

#include "text/str.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

// Why a word set could not be loaded: the message and the exit code the
// listing ends with.
struct WordSetFault {
    int code = 0;
    Str message;
};

// Load one word set from any path; false, with the fault, when the file is
// missing (code 2), cannot be read (3), holds more than 400 lines (4) or a
// tab command outside 0 to 4 (5).
bool loadCommandSet(std::string_view path, CommandSet& commands, WordSetFault& fault);
bool loadFunctionSet(std::string_view path, FunctionSet& functions, WordSetFault& fault);

class WordSetLoader {
public:
    // Loads both files from programDirectory (empty, or ending in its
    // separator). Every fault prints its message and ends the program with
    // the fault's code.
    static void load(std::string_view programDirectory, CommandSet& commands,
                     FunctionSet& functions);
};

}  // namespace kelvra
