// option_parser.h - reading the "/x" options of the command line.
#pragma once

#include <string_view>

#include "lister/file_lister.h"

namespace kelvra {

// Sets the fields named by the options in commandLine (already lower case).
// Every text after a "/" is an option field: its first character picks the
// option, the next one or two characters give its value. Unknown letters
// and missing values are not errors; a missing value reads as 0.
void parseOptions(std::string_view commandLine, ListerOptions& options);

}  // namespace kelvra
