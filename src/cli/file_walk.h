// file_walk.h - from the PATH arguments to the list of files to format,
// each with the configuration that applies to it.
//
// A file argument is taken whatever its name. A directory is walked
// recursively for the files whose names end in one of the extensions (".prg"
// and ".hdr" in any letter case unless the configuration says otherwise),
// skipping hidden directories, excluded paths and links to directories.
// The files come in argument order, each directory's files sorted by path.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/config.h"

namespace kelvra::cli {

// The configuration of each directory, each file read once.
class ConfigFinder {
public:
    // noSearch: no kelvra.toml is looked for (fixed may still be given).
    ConfigFinder(bool noSearch, const ProjectConfig* fixed) : noSearch_(noSearch), fixed_(fixed) {}

    // The configuration for a file in directory (any path form), or null.
    // A configuration that cannot be read is recorded in errors.
    const ProjectConfig* forDirectory(const std::string& directory);

    std::vector<std::string> errors;

private:
    const ProjectConfig* search(const std::string& absoluteDirectory);

    bool noSearch_;
    const ProjectConfig* fixed_;
    std::map<std::string, const ProjectConfig*> byDirectory_;
    std::vector<std::unique_ptr<ProjectConfig>> loaded_;
};

struct WalkedFile {
    std::string path;  // as reported: the argument, joined with the path below it
    const ProjectConfig* config = nullptr;
};

struct WalkResult {
    std::vector<WalkedFile> files;
    std::vector<std::string> errors;  // "PATH: reason", files that are not there
};

WalkResult walkPaths(const std::vector<std::string>& paths, const std::vector<std::string>& excludes,
                     ConfigFinder& configs);

// Whether glob matches text: "*" any run without "/", "**" any run, "?" one
// byte other than "/". Exposed for the tests.
bool globMatch(std::string_view glob, std::string_view text);

}  // namespace kelvra::cli
