// file_walk.cpp - the walk: one directory listing at a time (listDirectory),
// in path order, so a directory that cannot be read is reported and the
// rest walked, and files are settled as they are found; links to
// directories are never entered, so a link loop is never met.
#include "cli/file_walk.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_set>

#include "cli/directory_list.h"
#include "cli/git_files.h"
#include "cli/quoted_name.h"

namespace kelvra::cli {

namespace fs = std::filesystem;

// A set of positions in glob, advanced over text one byte at a time. A "*"
// (or a "**", read as one) can also be passed over without a byte.
bool globMatch(std::string_view glob, std::string_view text)
{
    // Position i means that the first i bytes of the glob are used up; m means all of them.
    // Keeping the whole set avoids backtracking, so the cost stays within glob length times text
    // length.
    const std::size_t m = glob.size();
    std::vector<unsigned char> now(m + 1, 0);
    std::vector<unsigned char> next(m + 1, 0);
    auto isDouble = [&](std::size_t i) { return i + 1 < m && glob[i + 1] == '*'; };
    auto close = [&](std::vector<unsigned char>& set) {
        // One upward pass is enough, since a star only sets positions after its own.
        for (std::size_t i = 0; i < m; ++i) {
            if (set[i] && glob[i] == '*') set[isDouble(i) ? i + 2 : i + 1] = 1;
        }
    };
    now[0] = 1;
    close(now);
    for (char c : text) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i < m; ++i) {
            if (!now[i]) continue;
            // A value past m stands for no move, so the byte ends this position.
            std::size_t to = m + 1;
            if (glob[i] == '*') {
                if (isDouble(i) || c != '/') to = i;
            } else if (glob[i] == '?' ? c != '/' : glob[i] == c) {
                to = i + 1;
            }
            if (to <= m) {
                next[to] = 1;
                any = true;
            }
        }
        if (!any) return false;
        close(next);
        now.swap(next);
    }
    // The whole text has to match, not a part: true only if the last byte left the glob used up.
    return now[m] != 0;
}

// POSIX: six letters or digits (mkstemp); Windows: the process id and a
// count, "-" between them.
bool isTemporaryName(std::string_view name)
{
    constexpr std::string_view mark = ".kelvra-";
    // The last mark counts, so a file whose own name contains it is judged by its end. With
    // nothing before the mark there is no original file the name could belong to, and it is
    // refused.
    std::size_t at = name.rfind(mark);
    if (at == std::string_view::npos || at == 0) return false;
    std::string_view tail = name.substr(at + mark.size());
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    bool alnum = tail.size() == 6;
    for (char c : tail) alnum = alnum && (isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (alnum) return true;
    // a.prg.kelvra-1234-5000 passes here, with digits on both sides of the dash. A second dash
    // fails in the loop, as it is neither the first one nor a digit.
    std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (i != dash && !isDigit(tail[i])) return false;
    }
    return true;
}

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and UTF-8 bytes stay as
// they are.
std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Whether text is word (lower case) in any letter case.
bool sameLetters(std::string_view text, std::string_view word)
{
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
    }
    return true;
}

bool hasExtension(std::string_view name, const ProjectConfig* config)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size()) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (config != nullptr && config->extensions) {
        const std::string lowered = lower(std::string(ext));
        const auto& list = *config->extensions;
        return std::find(list.begin(), list.end(), lowered) != list.end();
    }
    return sameLetters(ext, "prg") || sameLetters(ext, "ch") || sameLetters(ext, "hdr");
}

// base and relative, with one "/" between them; relative alone for an empty base.
std::string joined(const std::string& base, std::string_view relative)
{
    if (base.empty()) return std::string(relative);
    if (relative.empty()) return base;
    if (base.back() == '/') return base + std::string(relative);
    return base + "/" + std::string(relative);
}

// The path without its "." components and repeated separators, which
// never change what it names; "." and "./" become "".
std::string withoutDots(std::string_view path)
{
    // "./src//a/." becomes "src/a" and "/" stays "/". A ".." is kept, because behind a link
    // "a/../b" need not be "b".
    std::string out;
    if (!path.empty() && path[0] == '/') out = "/";
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/') out += '/';
            out.append(part);
        }
        pos = end + 1;
    }
    return out;
}

// The absolute, lexically normal form of path, without a final separator.
std::string lexicalAbsolute(const std::string& path)
{
    // Works on the text and follows no links. The generic form uses "/" on Windows too, which is
    // the separator globMatch knows.
    std::error_code ec;
    fs::path p = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec).lexically_normal();
    std::string s = p.generic_string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// absolute (lexically normal) relative to base (the same), "" for itself.
std::string relativeTo(const std::string& absolute, const std::string& base)
{
    if (absolute == base) return "";
    // The root already ends in the separator that the test below looks for after the base, so it
    // needs a case of its own.
    if (base == "/") return absolute.substr(1);
    // The separator after the base is checked too, or /work/src2 would count as lying below
    // /work/src. Paths outside go on to the general form: /work/lib against /work/src gives
    // "../lib".
    if (absolute.size() > base.size() && absolute.compare(0, base.size(), base) == 0 && absolute[base.size()] == '/') {
        return absolute.substr(base.size() + 1);
    }
    std::string r = fs::path(absolute).lexically_relative(base).generic_string();
    return r == "." ? "" : r;
}

// "./src/" becomes "src", the form relativeTo produces. Empty globs are dropped here, and
// matchesOne relies on that when it looks at a glob's first byte.
std::vector<std::string> normalGlobs(const std::vector<std::string>& globs)
{
    std::vector<std::string> out;
    for (std::string g : globs) {
        while (g.size() > 2 && g.compare(0, 2, "./") == 0) g.erase(0, 2);
        while (g.size() > 1 && g.back() == '/') g.pop_back();
        if (!g.empty()) out.push_back(g);
    }
    return out;
}

// Globs and the directory their relative paths start from.
struct GlobSet {
    std::string base;  // absolute, lexically normal
    std::vector<std::string> globs;
};

// Tries a glob on the path and then on the bare name, so "*.ch" or "build" matches at any depth. A
// glob that starts with "/" is compared with the absolute path in place of the relative one.
bool matchesOne(const GlobSet& set, const std::string& absolute, std::string_view name)
{
    if (set.globs.empty()) return false;
    std::string relative = relativeTo(absolute, set.base);
    for (const std::string& glob : set.globs) {
        if (globMatch(glob, glob[0] == '/' ? std::string_view(absolute) : std::string_view(relative)) ||
            globMatch(glob, name)) {
            return true;
        }
    }
    return false;
}

// The files git counts as a work tree's, below one directory of the walk.
// The sets view the names in git's own listing, which the scope keeps where
// it never moves.
struct GitScope {
    std::string prefix;  // this scope's directory, relative to the walked root ("" or "a/b/")
    std::unique_ptr<const std::string> listing;
    std::unordered_set<std::string_view> files;
    std::unordered_set<std::string_view> directories;
};

GitAnswer loadScope(const std::string& directory, const std::string& prefix, GitScope& scope, std::string& reason)
{
    std::string read;
    GitAnswer answer = gitListFiles(directory, read, reason);
    if (answer != GitAnswer::Listed) return answer;
    scope.prefix = prefix;
    scope.listing = std::make_unique<const std::string>(std::move(read));
    const std::string_view listing = *scope.listing;
    scope.files.reserve(static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\0')) + 1);
    std::size_t pos = 0;
    while (pos < listing.size()) {
        std::size_t end = listing.find('\0', pos);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view path = listing.substr(pos, end - pos);
        pos = end + 1;
        if (path.empty()) continue;
        if (path.back() == '/') {
            path.remove_suffix(1);
            scope.directories.insert(path);
        } else {
            scope.files.insert(path);
        }
        for (std::size_t cut = path.rfind('/'); cut != std::string_view::npos && cut > 0;
             cut = path.rfind('/', cut - 1)) {
            if (!scope.directories.insert(path.substr(0, cut)).second) break;
        }
    }
    return answer;
}

// The running counts of what the walk skipped and reports once, naming
// the first in path order (the order of a directory's entries is the
// system's).
struct Skipped {
    std::size_t count = 0;
    std::string first;
    std::string root;  // the argument it was found under

    void add(const std::string& shown, const std::string& arg)
    {
        // The count is tested first, since first is still empty then and no path would sort before
        // it. root changes along with first, so the warning names the argument that belongs to the
        // file shown.
        if (count++ == 0 || shown < first) {
            first = shown;
            root = arg;
        }
    }
};

void reportSkipped(const Skipped& s, const std::string& what, const std::string& more, WalkResult& result)
{
    if (s.count == 0) return;
    std::string text = quotedName(s.first) + ": skipped, " + what;
    // The file named is not counted again: a count of 3 gives "and 2 more". That is why finish
    // uses the plural only above 2.
    if (s.count > 1) text += " (and " + std::to_string(s.count - 1) + " more " + more + ")";
    result.warnings.push_back(text);
}

class Walker {
public:
    Walker(const WalkOptions& options, ConfigFinder& configs, WalkResult& result)
        : options_(options), configs_(configs), result_(result)
    {
        // The working directory is asked only when there are globs to
        // place below it.
        commandLine_.globs = normalGlobs(options.excludes);
        if (!commandLine_.globs.empty()) commandLine_.base = lexicalAbsolute(".");
    }

    // alone: the only argument, whose files may be settled as they come.
    void walkDirectory(const std::string& arg, bool alone);
    void takeFile(const std::string& arg);
    void finish();

private:
    // Normalises a configuration's globs once and keeps them by its address. Null gets an empty
    // set, which matches nothing. The reference stays good while others are added, as a std::map
    // does not move its elements.
    const GlobSet& configGlobs(const ProjectConfig* config)
    {
        auto found = configGlobs_.find(config);
        if (found != configGlobs_.end()) return found->second;
        GlobSet set;
        if (config != nullptr) {
            set.base = lexicalAbsolute(config->directory);
            set.globs = normalGlobs(config->exclude);
        }
        return configGlobs_.emplace(config, std::move(set)).first->second;
    }

    // Patterns from the command line start at the working directory, those from a configuration at
    // its own directory; a match in either is enough.
    bool excluded(const std::string& absolute, std::string_view name, const ProjectConfig* config)
    {
        return matchesOne(commandLine_, absolute, name) || matchesOne(configGlobs(config), absolute, name);
    }

    // A named file: the file or one of its directories below a glob set's
    // base is excluded.
    bool namedExcluded(const std::string& absolute, const ProjectConfig* config)
    {
        const GlobSet* sets[] = {&commandLine_, &configGlobs(config)};
        for (const GlobSet* set : sets) {
            if (set->globs.empty()) continue;
            std::string path = absolute;
            for (;;) {
                std::size_t cut = path.rfind('/');
                if (matchesOne(*set, path, std::string_view(path).substr(cut + 1))) return true;
                path = cut == 0 ? "/" : path.substr(0, cut);
                std::string below = relativeTo(path, set->base);
                if (below.empty() || below.compare(0, 2, "..") == 0) break;
            }
        }
        return false;
    }

    // The scope of a work tree (-1: not in one), or -1 with the refusal
    // recorded, once for each directory.
    int scopeOf(const std::string& directory, const std::string& shown, const std::string& prefix)
    {
        GitScope scope;
        std::string reason;
        GitAnswer answer = loadScope(directory, prefix, scope, reason);
        if (answer == GitAnswer::Listed) {
            scopes_.push_back(std::move(scope));
            return static_cast<int>(scopes_.size() - 1);
        }
        if (answer == GitAnswer::Refused) refuse(shown, reason);
        return -1;
    }

    void refuse(const std::string& shown, const std::string& reason)
    {
        result_.refusals.push_back(quotedName(shown) + ": git's ignore rules cannot be read: " + reason);
    }

    bool tracked(const GitScope& scope, const std::string& relative, bool directory) const
    {
        const std::string_view inScope = std::string_view(relative).substr(scope.prefix.size());
        if (scope.files.count(inScope) != 0) return true;
        return directory && scope.directories.count(inScope) != 0;
    }

    const WalkOptions& options_;
    ConfigFinder& configs_;
    WalkResult& result_;
    GlobSet commandLine_;  // --exclude, from the working directory
    std::map<const ProjectConfig*, GlobSet> configGlobs_;
    std::vector<GitScope> scopes_;
    Skipped links_;
    Skipped temporaries_;
    // Named files to ask git about, by directory: their places in result_.files.
    std::map<std::string, std::vector<std::size_t>> namedByDirectory_;
    // Beside result_.files: the real path of each file, and whether it was
    // reached through a link, so a file reached twice is formatted once.
    // A file walked without a link has the real path of its argument's root
    // joined with its path below the root: that is made only when needed.
    struct Origin {
        std::string real;  // a named file's or a link's; "" when unknown
        std::uint32_t root = kNoRoot;  // else the place of its root's in realRoots_
        std::uint32_t below = 0;       // where the path below the root starts in the shown path
        bool link = false;
    };
    static constexpr std::uint32_t kNoRoot = static_cast<std::uint32_t>(-1);
    std::string realPath(std::size_t i) const
    {
        const Origin& o = origins_[i];
        if (o.root == kNoRoot) return o.real;
        return realRoots_[o.root] + result_.files[i].path.substr(o.below);
    }
    std::vector<Origin> origins_;
    std::vector<std::string> realRoots_;  // each walked argument's real path, ending in "/"
    std::size_t arguments_ = 0;  // the files and directories taken or walked
    std::vector<std::size_t> named_;  // the files named on the command line
};

void Walker::takeFile(const std::string& arg)
{
    const ProjectConfig* config = configs_.forFile(arg);
    if (options_.forceExclude) {
        if (namedExcluded(lexicalAbsolute(arg), config)) return;
        if (options_.ignoreFiles) {
            std::string directory = fs::path(arg).parent_path().string();
            namedByDirectory_[directory.empty() ? "." : directory].push_back(result_.files.size());
        }
    }
    ++arguments_;
    named_.push_back(result_.files.size());
    result_.files.push_back({arg, config});
    origins_.emplace_back();
}

// Whether x comes before y in the order of the paths they lead to: a
// directory's name is read as if "/" followed it, so that a directory
// walked in this order gives its files in the byte order of their paths.
bool walksBefore(const DirectoryEntry& x, const DirectoryEntry& y)
{
    const std::size_t common = std::min(x.name.size(), y.name.size());
    const int c = x.name.compare(0, common, y.name, 0, common);
    if (c != 0) return c < 0;
    // One name is the start of the other: the byte after the shorter one.
    auto after = [&](const DirectoryEntry& e) {
        if (e.name.size() > common) return static_cast<int>(static_cast<unsigned char>(e.name[common]));
        return e.kind == EntryKind::Directory ? static_cast<int>('/') : -1;
    };
    return after(x) < after(y);
}

// Whether a listing holds name in some letter case: where it does not, no
// spelling of the name is in the directory, whatever the file system's rules.
bool listsName(const std::vector<DirectoryEntry>& entries, std::string_view name)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const DirectoryEntry& e) { return sameLetters(e.name, name); });
}

void Walker::walkDirectory(const std::string& arg, bool alone)
{
    if (options_.forceExclude && namedExcluded(lexicalAbsolute(arg), configs_.forDirectory(arg + "/.."))) return;
    ++arguments_;
    const std::string shownRoot = withoutDots(arg);
    const std::string absoluteRoot = lexicalAbsolute(arg);
    std::error_code ec;
    const fs::path realRoot = fs::canonical(arg, ec);
    std::string realPrefix = realRoot.generic_string();
    if (realPrefix.empty() || realPrefix.back() != '/') realPrefix += '/';
    const auto root = static_cast<std::uint32_t>(realRoots_.size());
    realRoots_.push_back(realPrefix);
    // Where joined(shownRoot, relative) puts the relative path.
    const auto below = static_cast<std::uint32_t>(
        shownRoot.empty() ? 0 : shownRoot.size() + (shownRoot.back() == '/' ? 0 : 1));
    // Files of a lone directory argument are settled as they are found,
    // up to the first link: a link may name a file met later, and the
    // file goes under its own name.
    const bool settling = alone && options_.settled;
    std::size_t settled = result_.files.size();
    bool linkMet = false;
    auto settle = [&] {
        if (!settling || linkMet || settled == result_.files.size()) return;
        settled = result_.files.size();
        options_.settled(result_.files.data(), settled);
    };

    // The directories being walked, each with its entries in path order
    // and the next one to take.
    struct Frame {
        std::string relative;  // below the argument, "" for itself
        std::string shownPrefix;  // the shown path of its entries up to their names
        int scope;             // index in scopes_, -1 for none
        const ProjectConfig* config;
        bool mayExclude;
        std::vector<DirectoryEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    // Lists a directory and puts it on the stack; its configuration and
    // work tree are what its parent's are unless its own listing shows a
    // kelvra.toml or a .git.
    auto enter = [&](std::string relative, int scope, const ProjectConfig* parentConfig, bool isRoot) {
        const std::string onDisk = joined(arg, relative);
        const std::string shownDir = relative.empty() ? arg : joined(shownRoot, relative);
        settle();
        Frame frame;
        std::string error;
        const bool listed = listDirectory(onDisk, frame.entries, error);
        // What a directory that cannot be listed holds is asked by name.
        const bool git = !listed || listsName(frame.entries, ".git");
        const bool ownRules = isRoot || git || listsName(frame.entries, kConfigName);
        frame.config = ownRules ? configs_.forDirectory(onDisk) : parentConfig;
        if (!isRoot && options_.ignoreFiles && git) {
            std::error_code gitEc;
            if (fs::exists(fs::path(onDisk) / ".git", gitEc)) {
                const int nested = scopeOf(onDisk, joined(shownRoot, relative), relative + "/");
                if (nested >= 0) scope = nested;
            }
        }
        if (!listed) result_.errors.push_back(quotedName(shownDir) + ": " + error);
        std::sort(frame.entries.begin(), frame.entries.end(), walksBefore);
        frame.shownPrefix = joined(shownRoot, relative);
        if (!frame.shownPrefix.empty() && frame.shownPrefix.back() != '/') frame.shownPrefix += '/';
        frame.relative = std::move(relative);
        frame.scope = scope;
        // Without a glob for this directory no path is made to match.
        frame.mayExclude = !commandLine_.globs.empty() || !configGlobs(frame.config).globs.empty();
        stack.push_back(std::move(frame));
    };
    enter("", options_.ignoreFiles ? scopeOf(arg, arg, "") : -1, nullptr, true);
    while (!stack.empty()) {
        Frame& dir = stack.back();
        if (dir.next == dir.entries.size()) {
            stack.pop_back();
            continue;
        }
        const DirectoryEntry& entry = dir.entries[dir.next++];
        const std::string& name = entry.name;
        const ProjectConfig* config = dir.config;
        // The entry's path below the argument, made only when asked for.
        std::string relative;
        auto relativePath = [&]() -> const std::string& {
            if (relative.empty()) relative = joined(dir.relative, name);
            return relative;
        };
        if (entry.kind == EntryKind::Directory) {
            if (name.size() > 1 && name[0] == '.') continue;
            if (dir.mayExclude && excluded(joined(absoluteRoot, relativePath()), name, config)) continue;
            if (dir.scope >= 0 && !tracked(scopes_[static_cast<std::size_t>(dir.scope)], relativePath(), true)) {
                continue;
            }
            enter(relativePath(), dir.scope, config, false);  // dir is not to be used from here on
            continue;
        }
        const bool link = entry.kind == EntryKind::Link;
        std::error_code entryEc;
        if (!(link ? fs::is_regular_file(fs::status(joined(arg, relativePath()), entryEc))
                   : entry.kind == EntryKind::File)) {
            continue;
        }
        if (isTemporaryName(name)) {
            temporaries_.add(dir.shownPrefix + name, arg);
            continue;
        }
        if (!hasExtension(name, config) ||
            (dir.mayExclude && excluded(joined(absoluteRoot, relativePath()), name, config))) {
            continue;
        }
        if (dir.scope >= 0 && !tracked(scopes_[static_cast<std::size_t>(dir.scope)], relativePath(), false)) continue;
        std::string shown = dir.shownPrefix + name;
        // Below the real root no directory is a link, so a file's real
        // path is the root's joined with the path below it.
        if (link) {
            std::string real = fs::canonical(joined(arg, relativePath()), entryEc).generic_string();
            if (entryEc || real.compare(0, realPrefix.size(), realPrefix) != 0) {
                links_.add(shown, arg);
                continue;
            }
            settle();
            linkMet = true;
            result_.files.push_back({std::move(shown), config});
            origins_.push_back({std::move(real), kNoRoot, 0, true});
            continue;
        }
        result_.files.push_back({std::move(shown), config});
        origins_.push_back({{}, root, below, false});
    }
    settle();
}

void Walker::finish()
{
    std::vector<char> drop(result_.files.size(), 0);
    for (const auto& [directory, places] : namedByDirectory_) {
        std::vector<std::string> names;
        for (std::size_t i : places) names.push_back(fs::path(result_.files[i].path).filename().string());
        std::vector<std::string> ignored;
        std::string reason;
        GitAnswer answer = gitIgnoredNames(directory, names, ignored, reason);
        if (answer == GitAnswer::Refused) refuse(directory, reason);
        if (answer != GitAnswer::Listed) continue;
        for (std::size_t k = 0; k < places.size(); ++k) {
            if (std::find(ignored.begin(), ignored.end(), names[k]) != ignored.end()) drop[places[k]] = 1;
        }
    }
    // A file reached twice (through a link and by its own name, or by two
    // links) is formatted once, under its own name where it has one: two
    // jobs must never replace the same file. One argument walked without a
    // link cannot reach a file twice.
    const bool mayRepeat =
        arguments_ > 1 || std::any_of(origins_.begin(), origins_.end(), [](const Origin& o) { return o.link; });
    // The real path of a file named on the command line is looked up only
    // then: a lone file costs no path resolution.
    for (std::size_t i : named_) {
        if (!mayRepeat) break;
        std::error_code ec;
        const std::string& arg = result_.files[i].path;
        origins_[i].real = fs::canonical(arg, ec).generic_string();
        origins_[i].link = fs::is_symlink(fs::symlink_status(arg, ec));
    }
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; mayRepeat && i < result_.files.size(); ++i) {
        if (drop[i]) continue;
        std::string real = realPath(i);
        if (real.empty()) continue;
        auto [at, isNew] = first.emplace(std::move(real), i);
        if (isNew) continue;
        if (origins_[at->second].link && !origins_[i].link) {
            drop[at->second] = 1;
            at->second = i;
        } else {
            drop[i] = 1;
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < result_.files.size(); ++i) {
        if (drop[i]) continue;
        if (kept != i) result_.files[kept] = std::move(result_.files[i]);
        ++kept;
    }
    result_.files.resize(kept);
    reportSkipped(links_, "a link to a file outside " + quotedName(links_.root), "such link" + std::string(links_.count > 2 ? "s" : ""),
                  result_);
    reportSkipped(temporaries_, "a temporary file left by an interrupted run",
                  "such file" + std::string(temporaries_.count > 2 ? "s" : ""), result_);
}

}  // namespace

const ProjectConfig* ConfigFinder::forFile(const std::string& path)
{
    if (fixed_ != nullptr || noSearch_) return fixed_;
    return forDirectory(fs::path(path).parent_path().string());
}

const ProjectConfig* ConfigFinder::forDirectory(const std::string& directory)
{
    if (fixed_ != nullptr || noSearch_) return fixed_;
    std::error_code ec;
    const fs::path path = directory.empty() ? fs::path(".") : fs::path(directory);
    // The working directory is asked once; a path with a drive of its own
    // is left to the system.
    if (!workingDirectory_) {
        workingDirectory_ = fs::current_path(ec);
        if (ec) workingDirectory_->clear();
    }
    const bool ownRoot = path.is_absolute() || path.has_root_name() || workingDirectory_->empty();
    fs::path absolute = (ownRoot ? fs::absolute(path, ec) : *workingDirectory_ / path).lexically_normal();
    std::string key = absolute.string();
    while (key.size() > 1 && (key.back() == '/' || key.back() == '\\')) key.pop_back();
    return search(key);
}

const ProjectConfig* ConfigFinder::search(const std::string& absoluteDirectory)
{
    auto found = byDirectory_.find(absoluteDirectory);
    if (found != byDirectory_.end()) return found->second;
    const ProjectConfig* result = nullptr;
    fs::path dir(absoluteDirectory);
    fs::path candidate = dir / kConfigName;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
        auto config = std::make_unique<ProjectConfig>();
        std::string error;
        if (loadConfig(candidate.string(), *config, error)) {
            result = config.get();
            loaded_.push_back(std::move(config));
        } else {
            errors.push_back(error);
        }
    } else if (dir.has_parent_path() && dir.parent_path() != dir && !fs::exists(fs::symlink_status(dir / ".git", ec))) {
        // The root of a work tree ends the search: what lies above it is
        // no part of the project.
        result = search(dir.parent_path().string());
    }
    byDirectory_[absoluteDirectory] = result;
    return result;
}

std::string pathFromWorkingDirectory(const std::string& path, const std::string& workingDirectory)
{
    const fs::path base(workingDirectory);
    std::string absolute = (base / fs::path(path)).lexically_normal().generic_string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    std::string prefix = base.lexically_normal().generic_string();
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    if (absolute.size() > prefix.size() && absolute.compare(0, prefix.size(), prefix) == 0) {
        return absolute.substr(prefix.size());
    }
    return absolute;
}

WalkResult walkPaths(const std::vector<std::string>& paths, const WalkOptions& options, ConfigFinder& configs)
{
    WalkResult result;
    Walker walker(options, configs, result);
    for (const std::string& arg : paths) {
        const PathKind kind = kindOfPath(arg, true);
        if (kind == PathKind::Missing || kind == PathKind::Unknown) {
            result.errors.push_back(quotedName(arg) + ": no such file or directory");
        } else if (kind == PathKind::Directory) {
            walker.walkDirectory(arg, paths.size() == 1);
        } else {
            walker.takeFile(arg);
        }
    }
    walker.finish();
    return result;
}

}  // namespace kelvra::cli
