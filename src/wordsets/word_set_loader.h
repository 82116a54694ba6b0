// word_set_loader.h - reading "commands.txt" and "function.txt".
#pragma once

#include <string_view>

#include "wordsets/command_set.h"
#include "wordsets/function_set.h"

namespace kelvra {

class WordSetLoader {
public:
    // Loads both files from programDirectory (empty, or ending in its
    // separator). Every fault prints its message and ends the program:
    // a missing file exit 2, an empty one exit 3, more than 400 lines exit
    // 4, a tab command outside 0 to 4 exit 5.
    static void load(std::string_view programDirectory, CommandSet& commands,
                     FunctionSet& functions);
};

}  // namespace kelvra
