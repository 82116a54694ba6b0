// config.h - kelvra.toml, the project's formatting settings.
//
//   commands = "upper"          letter cases, as the options take them
//   functions = "capitalize"
//   variables = "lower"
//   directives = "lower"        the word after "#"
//   include-dirs = ["include"]  where headers are found, after the file's
//                               own directory; relative to this file
//   verify = false              no safety check
//   tab-size = 3
//   comments = "modern"         or "classic"
//   extensions = ["prg", "ch", "hdr"]  the file names a directory walk takes
//   exclude = ["vendor/*"]      globs, relative to this file's directory
//   command-words = "words/commands.txt"   the project's own word sets,
//   function-names = "words/function.txt"  relative to this file
//   encoding = "cp437"          --html: the code page of bytes 128 to 255
//   style = "structured"        or "classic": the layout of the lines
//   routine-bodies = "indented" or "flat"      (the structured layout's
//   case-indent = "flat"        or "nested"     settings, syntax/layout.h)
//   directives-at = "column0"   or "nested" or "keep"
//   continuation = "keep"       or "indent"
//   unbalanced = "keep-routine" or "format": a routine whose blocks do not balance
//   spacing = "keep"            or "normalize": the blanks inside lines
//   spaces-inside = "add"       or "remove" or "keep": inside brackets, under normalize
//   block-table = "blocks.toml" the project's own block table, relative to this file
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "syntax/layout.h"
#include "syntax/spacing.h"

namespace kelvra::cli {

inline constexpr const char* kConfigName = "kelvra.toml";

struct ProjectConfig {
    std::string path;       // as found or given
    std::string directory;  // the directory it is in, ending in a separator (or empty)
    std::optional<std::uint16_t> commandCase;
    std::optional<std::uint16_t> functionCase;
    std::optional<std::uint16_t> variableCase;
    std::optional<std::uint16_t> directiveCase;
    std::optional<std::uint16_t> tabSize;
    std::optional<bool> verify;
    std::vector<std::string> includeDirs;  // joined to directory
    std::optional<bool> modernComments;
    std::optional<std::vector<std::string>> extensions;  // lower case, without the dot
    std::vector<std::string> exclude;
    std::string commandWords;   // joined to directory; empty: the bundled one
    std::string functionNames;
    std::string encoding;  // a name the code-page converter knows; empty: not set
    std::string blockTable;
    std::optional<bool> structured;  // style
    std::optional<bool> routineBodiesIndented;
    std::optional<bool> caseNested;
    std::optional<syntax::Directives> directivesAt;
    std::optional<bool> continuationIndent;
    std::optional<bool> unbalancedFormat;
    std::optional<bool> spacingNormalize;
    std::optional<syntax::SpacesInside> spacesInside;
};

// Reads and checks the file. False, with "PATH:LINE: what" (or "PATH: what"
// when no line applies) in error, on a syntax error, an unknown key or a
// bad value.
bool loadConfig(const std::string& path, ProjectConfig& config, std::string& error);

}  // namespace kelvra::cli
