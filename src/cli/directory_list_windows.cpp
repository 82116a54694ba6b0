// directory_list_windows.cpp - a directory's entries on Windows, through
// std::filesystem's iterator, which takes each entry's type from the
// system's listing.
#include <filesystem>
#include <system_error>

#include "cli/directory_list.h"

namespace kelvra::cli {

bool listDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries, std::string& error)
{
    namespace fs = std::filesystem;
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? fs::path(".") : fs::path(directory), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryEc;
        EntryKind kind = EntryKind::Other;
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

}  // namespace kelvra::cli
