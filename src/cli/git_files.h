// git_files.h - what git itself says about the files of a work tree, so
// that the walk honours every ignore rule git knows (.gitignore files at any
// level, .git/info/exclude, the global excludes file) exactly as git does.
//
// Each call starts one git process; its error output is discarded. A
// directory outside a work tree, or no git on the path, makes the calls
// return false, and the caller applies no ignore rules.
#pragma once

#include <string>
#include <vector>

namespace kelvra::cli {

// The files below directory that git counts as the work tree's: the
// tracked ones and the untracked ones no ignore rule matches ("git
// ls-files --cached --others --exclude-standard"), relative to directory,
// each followed by a byte 0. An untracked nested work tree appears as its
// directory with a final "/", a submodule as its directory.
bool gitListFiles(const std::string& directory, std::string& out);

// Of the names (of entries in directory), the ones an ignore rule matches
// and git does not track: those "git ls-files" does not list.
bool gitIgnoredNames(const std::string& directory, const std::vector<std::string>& names,
                     std::vector<std::string>& ignored);

// Runs git with the arguments; its standard output in out. The exit code,
// or -1 when git could not be started. Defined per platform.
int runGit(const std::vector<std::string>& args, std::string& out);

}  // namespace kelvra::cli
