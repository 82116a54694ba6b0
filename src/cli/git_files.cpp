// git_files.cpp - the git command lines of the walk, and when to start git
// at all.
#include "cli/git_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kelvra::cli {

namespace fs = std::filesystem;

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

// Whether git could find a work tree from directory: a ".git" entry (a
// directory, a file or a link, whatever it holds) in it or above it, on
// its real path as git walks it after changing into it. Whether that entry
// makes a work tree is git's to say; a path that cannot be resolved leaves
// it to git too.
bool mayBeInWorkTree(const std::string& directory)
{
    std::error_code ec;
    fs::path dir = fs::canonical(directory, ec);
    if (ec) return true;
    for (;;) {
        if (fs::exists(fs::symlink_status(dir / ".git", ec))) return true;
        fs::path parent = dir.parent_path();
        if (parent == dir || parent.empty()) return false;
        dir = std::move(parent);
    }
}

// After git failed: the same command again for its reason. A directory git
// does not take as a work tree (the ".git" found was none, a ceiling
// stopped the search, the directory is inside a repository's own files)
// has no ignore rules; anything else is a refusal.
GitAnswer failure(const std::vector<std::string>& args, int code, std::string& reason)
{
    if (code < 0) {
        reason = "git cannot be run";
        return GitAnswer::Refused;
    }
    std::string errors;
    (void)runGit(args, GitStream::Errors, errors);
    std::size_t end = errors.find_first_of("\r\n");
    reason = errors.substr(0, end);
    constexpr std::string_view fatal = "fatal: ";
    if (reason.compare(0, fatal.size(), fatal) == 0) reason.erase(0, fatal.size());
    for (std::string_view outside : {"not a git repository", "this operation must be run in a work tree"}) {
        if (reason.compare(0, outside.size(), outside) == 0) return GitAnswer::NotAWorkTree;
    }
    if (reason.empty()) reason = "git ended with exit code " + std::to_string(code);
    return GitAnswer::Refused;
}

GitAnswer ask(const std::string& directory, const std::vector<std::string>& args, std::string& out,
              std::string& reason)
{
    out.clear();
    if (!mayBeInWorkTree(directory)) return GitAnswer::NotAWorkTree;
    int code = runGit(args, GitStream::Output, out);
    if (code == 0) return GitAnswer::Listed;
    out.clear();
    return failure(args, code, reason);
}

}  // namespace

GitAnswer gitListFiles(const std::string& directory, std::string& out, std::string& reason)
{
    return ask(directory, {"-C", directory, "ls-files", "-z", "--cached", "--others", "--exclude-standard"}, out,
               reason);
}

GitAnswer gitIgnoredNames(const std::string& directory, const std::vector<std::string>& names,
                          std::vector<std::string>& ignored, std::string& reason)
{
    // ls-files with the names as literal paths lists the ones git keeps.
    std::vector<std::string> args = {"--literal-pathspecs", "-C", directory, "ls-files", "-z", "--cached",
                                     "--others", "--exclude-standard", "--"};
    args.insert(args.end(), names.begin(), names.end());
    std::string out;
    GitAnswer answer = ask(directory, args, out, reason);
    if (answer != GitAnswer::Listed) return answer;
    std::vector<std::string> kept = splitAtZero(out);
    ignored.clear();
    for (const std::string& name : names) {
        if (std::find(kept.begin(), kept.end(), name) == kept.end()) ignored.push_back(name);
    }
    return answer;
}

}  // namespace kelvra::cli
