// directory_list_windows.cpp - a directory's entries on Windows, through
// std::filesystem's iterator, which takes each entry's type from the
// system's listing; a path's kind through its status.
#include <filesystem>
#include <system_error>

#include "cli/directory_list.h"

namespace kelvra::cli {

// On failure, entries keeps what was gathered before the error; error is written only then. The
// order is the iterator's own, unsorted.
bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries, std::string& error)
{
    namespace fs = std::filesystem;
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // Kept apart from ec, so an entry whose type cannot be read is listed as Other and does
        // not end the loop.
        std::error_code entryEc;
        EntryKind kind = EntryKind::Other;
        // Links are asked about first because is_directory and is_regular_file follow them: a link
        // to a directory would otherwise come out as Directory.
        if (entry.is_symlink(entryEc)) {
            kind = EntryKind::Link;
        } else if (entry.is_directory(entryEc)) {
            kind = EntryKind::Directory;
        } else if (entry.is_regular_file(entryEc)) {
            kind = EntryKind::File;
        }
        entries.push_back({entry.path().filename().string(), kind});
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

PathKind kindOfPath(const std::string& path, bool followLinks)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = followLinks ? fs::status(path, ec) : fs::symlink_status(path, ec);
    // The type decides, not ec, which a missing path sets too. Link can come only with followLinks
    // false; with it true, a link whose target is gone gives Missing.
    switch (status.type()) {
    case fs::file_type::not_found: return PathKind::Missing;
    case fs::file_type::none: return PathKind::Unknown;
    case fs::file_type::symlink: return PathKind::Link;
    case fs::file_type::directory: return PathKind::Directory;
    case fs::file_type::regular: return PathKind::File;
    default: return PathKind::Other;
    }
}

}  // namespace kelvra::cli
