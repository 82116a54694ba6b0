// git_files.cpp - the git command lines of the walk.
#include "cli/git_files.h"

#include <algorithm>

namespace kelvra::cli {

namespace {

// Names are cut at the zero bytes of -z, so spaces and newlines in them survive; "a", 0, "b", 0
// gives "a" and "b", and empty pieces are dropped.
std::vector<std::string> splitAtZero(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\0', pos);
        // A last piece without a closing zero still counts; pos then passes the end and stops the
        // loop.
        if (end == std::string::npos) end = text.size();
        if (end > pos) parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

}  // namespace

bool gitListFiles(const std::string& directory, std::string& out)
{
    return runGit({"-C", directory, "ls-files", "-z", "--cached", "--others", "--exclude-standard"}, out) == 0;
}

bool gitIgnoredNames(const std::string& directory, const std::vector<std::string>& names,
                     std::vector<std::string>& ignored)
{
    // ls-files with the names as literal paths lists the ones git keeps.
    std::vector<std::string> args = {"--literal-pathspecs", "-C", directory, "ls-files", "-z", "--cached",
                                     "--others", "--exclude-standard", "--"};
    args.insert(args.end(), names.begin(), names.end());
    std::string out;
    if (runGit(args, out) != 0) return false;
    std::vector<std::string> kept = splitAtZero(out);
    // Emptied only once git has succeeded, so a false return leaves the caller's list as it was.
    // The result keeps the order of names, duplicates included.
    ignored.clear();
    for (const std::string& name : names) {
        if (std::find(kept.begin(), kept.end(), name) == kept.end()) ignored.push_back(name);
    }
    return true;
}

}  // namespace kelvra::cli
