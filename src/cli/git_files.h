// git_files.h - what git itself says about the files of a work tree, so
// that the walk honours every ignore rule git knows (.gitignore files at any
// level, .git/info/exclude, the global excludes file) exactly as git does.
//
// git is started only for a directory that has a ".git" entry in it or in
// one of the directories above its real path: git finds a work tree nowhere
// else, since the variables that point it at another repository are not
// passed on. Outside a work tree no git process runs. Inside one, a git
// that cannot be run, or that refuses the work tree (a repository owned by
// another user, a broken one), is a refusal with git's reason: the caller
// must not go on as if there were no ignore rules.
#pragma once

#include <string>
#include <vector>

namespace kelvra::cli {

enum class GitAnswer {
    Listed,        // git answered
    NotAWorkTree,  // no ignore rules apply
    Refused,       // inside a work tree, git gave no answer: see the reason
};

// The files below directory that git counts as the work tree's: the
// tracked ones and the untracked ones no ignore rule matches ("git
// ls-files --cached --others --exclude-standard"), relative to directory,
// each followed by a byte 0. An untracked nested work tree appears as its
// directory with a final "/", a submodule as its directory.
GitAnswer gitListFiles(const std::string& directory, std::string& out, std::string& reason);

// Of the names (of entries in directory), the ones an ignore rule matches
// and git does not track: those "git ls-files" does not list.
GitAnswer gitIgnoredNames(const std::string& directory, const std::vector<std::string>& names,
                          std::vector<std::string>& ignored, std::string& reason);

// What runGit hands back: git's standard output, or (to learn why it
// failed) its standard error in the C locale, its output discarded.
enum class GitStream { Output, Errors };

// Runs git with the arguments; the stream asked for in out. The exit code,
// or -1 when git could not be started. Defined per platform.
int runGit(const std::vector<std::string>& args, GitStream stream, std::string& out);

}  // namespace kelvra::cli
