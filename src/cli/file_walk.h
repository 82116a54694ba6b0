// file_walk.h - from the PATH arguments to the list of files to format,
// each with the configuration that applies to it.
//
// A file argument is taken whatever its name. A directory is walked
// recursively for the files whose names end in one of the extensions (".prg",
// ".ch" and ".hdr" in any letter case unless the configuration says
// otherwise), skipping:
//   - hidden directories and links to directories;
//   - links to files that lie outside the directory argument's real path
//     (reported once, with their number);
//   - temporary files "NAME.kelvra-XXXXXX" an interrupted run left (reported
//     once, with their number);
//   - excluded paths: each --exclude glob is matched against the path
//     relative to the working directory, each glob of a kelvra.toml against
//     the path relative to that file's directory; both paths are made
//     absolute and lexically normal first ("." and ".." taken away), so any
//     spelling of the argument reaches the same path. A glob is read
//     without a leading "./" and a final "/"; one starting with "/" is
//     matched against the absolute path. A glob also excludes an entry when it matches the
//     entry's name alone; an excluded directory is not entered;
//   - inside a git work tree, what git's ignore rules leave out (git itself
//     is asked, once per directory argument and nested work tree; outside
//     any work tree it is not started); tracked files are never ignored,
//     as in git. A work tree git refuses to read is a refusal.
// A directory that cannot be read is reported and the walk goes on.
//
// Named files are taken even when excluded or ignored, unless forceExclude
// is set; then the same rules apply to them and to their directories (and
// an excluded named directory is not walked). Below a named directory git's
// rules apply as git applies them: a directory git ignores as a whole
// gives no file.
//
// The files come in argument order, each directory's files sorted by path;
// a directory is walked in that order, so its files can be settled while
// the walk goes on.
// Walked paths are the argument joined with the path below it, without
// "." components ("a/./x" is "a/x", "." gives "x").
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config.h"

namespace kelvra::cli {

// The configuration of each directory, each file read once: the nearest
// kelvra.toml in the directory or above it, up to the root of the git work
// tree it is in (the first directory holding a ".git" entry), as other
// formatters search for theirs.
class ConfigFinder {
public:
    // noSearch: no kelvra.toml is looked for (fixed may still be given).
    ConfigFinder(bool noSearch, const ProjectConfig* fixed) : noSearch_(noSearch), fixed_(fixed) {}

    // The configuration for a file in directory (any path form), or null.
    // A configuration that cannot be read is recorded in errors.
    const ProjectConfig* forDirectory(const std::string& directory);
    // The same for the file at path, its directory read from it only when
    // configurations are looked for.
    const ProjectConfig* forFile(const std::string& path);

    std::vector<std::string> errors;

private:
    const ProjectConfig* search(const std::string& absoluteDirectory);

    bool noSearch_;
    const ProjectConfig* fixed_;
    // Asked once, when a file's directory is first looked up; empty when
    // it could not be had.
    std::optional<std::filesystem::path> workingDirectory_;
    std::map<std::string, const ProjectConfig*> byDirectory_;
    std::vector<std::unique_ptr<ProjectConfig>> loaded_;
};

struct WalkedFile {
    std::string path;  // as reported: the argument, joined with the path below it
    const ProjectConfig* config = nullptr;
};

struct WalkOptions {
    std::vector<std::string> excludes;  // --exclude globs
    bool ignoreFiles = true;            // false: --no-ignore
    bool forceExclude = false;          // --force-exclude
    // When one directory is the only argument: told, a directory or so at a
    // time, that the first count files found are settled: they are the
    // first files of the result, in order, as they will be in it. The walk
    // goes on after each call; files is valid only during it.
    std::function<void(const WalkedFile* files, std::size_t count)> settled;
};

struct WalkResult {
    std::vector<WalkedFile> files;
    std::vector<std::string> errors;    // "PATH: reason": missing paths, unreadable directories
    std::vector<std::string> warnings;  // "PATH: what": skipped links and temporary files
    // "DIR: why": work trees whose ignore rules git would not give; the
    // files are not to be touched, since some may be ignored ones.
    std::vector<std::string> refusals;
};

WalkResult walkPaths(const std::vector<std::string>& paths, const WalkOptions& options, ConfigFinder& configs);

// Whether glob matches text: "*" any run without "/", "**" any run, "?" one
// byte other than "/", any other byte itself. Time and memory grow with the
// product of the lengths, never more. Exposed for the tests.
bool globMatch(std::string_view glob, std::string_view text);

// How a diff header names path: relative to workingDirectory (absolute and
// lexically normal) when it lies below it, else absolute; either way
// without "." or ".." parts and repeated separators.
std::string pathFromWorkingDirectory(const std::string& path, const std::string& workingDirectory);

// Whether name is one of the temporary files a replace makes beside a
// file: "NAME.kelvra-" and six letters or digits, or (Windows) two numbers
// with "-" between them.
bool isTemporaryName(std::string_view name);

}  // namespace kelvra::cli
