// directory_list.h - one directory's entries, each with its type as the
// listing tells it, for the walk over a tree of files; and what one path
// names.
//
// The platform files read a directory with the system's own calls where
// that is cheaper than std::filesystem's iterator: no path is made and no
// status asked for each entry, unless the system's listing leaves the type
// unknown.
#pragma once

#include <string>
#include <vector>

namespace kelvra::cli {

enum class EntryKind { Directory, File, Link, Other };

struct DirectoryEntry {
    std::string name;  // the entry's own name, never "." or ".."
    EntryKind kind = EntryKind::Other;  // Link: a symbolic link, whatever it names
};

// The entries of directory ("" is the working directory) in the system's
// order, into entries (cleared first). False with error set to the
// system's words when it cannot be read; the entries read until then are
// kept.
bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries, std::string& error);

// What path names.
enum class PathKind {
    Missing,  // nothing: no such entry, or a part of the path is no directory
    Unknown,  // the system cannot tell (a directory on the way cannot be searched)
    Directory,
    File,
    Link,  // only when links are not followed
    Other,
};

// What is at path; followLinks: what a link there leads to.
PathKind kindOfPath(const std::string& path, bool followLinks);

}  // namespace kelvra::cli
