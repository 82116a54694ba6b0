// command_tail.h - the command line as the start-up rules read it.
//
// The rules were made for a system that hands a program its command tail
// as one text: the separator after the program name, then the arguments
// as typed. Where the system hands over a list of arguments instead, the
// tail is rebuilt as a space followed by the arguments joined with one
// space each. The first argument is kept apart as well, because a first
// argument that names an existing file is the file name whole.
#pragma once

#include <string_view>

#include "text/str.h"

namespace kelvra {

struct CommandArgs {
    Str tail;       // separator first, then the arguments
    Str firstArg;   // the first argument alone
    Str restArgs;   // the arguments after the first, joined with one space
    int count = 0;  // how many arguments there are (0 or 1 suffice for a raw tail)
};

// From a list of arguments (argv without the program name). A tail that
// would reach 255 characters is run-time error 303.
CommandArgs argsFromList(int count, const char* const* args);
// From the text after the program name, as the system passed it. The first
// argument is the first field, or the text of a double-quoted first field.
CommandArgs argsFromRawTail(std::string_view tail);

}  // namespace kelvra
