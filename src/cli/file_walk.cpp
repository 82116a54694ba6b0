// file_walk.cpp - the walk over std::filesystem, which follows no link to
// a directory unless asked, so a link loop is never entered.
#include "cli/file_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kelvra::cli {

namespace fs = std::filesystem;

bool globMatch(std::string_view glob, std::string_view text)
{
    if (glob.empty()) return text.empty();
    if (glob.substr(0, 2) == "**") {
        std::string_view rest = glob.substr(2);
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (globMatch(rest, text.substr(i))) return true;
        }
        return false;
    }
    if (glob[0] == '*') {
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (globMatch(glob.substr(1), text.substr(i))) return true;
            if (i < text.size() && text[i] == '/') return false;
        }
        return false;
    }
    if (text.empty()) return false;
    if (glob[0] == '?' ? text[0] != '/' : glob[0] == text[0]) return globMatch(glob.substr(1), text.substr(1));
    return false;
}

namespace {

std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool hasExtension(const fs::path& path, const ProjectConfig* config)
{
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext = lower(ext.substr(1));
    if (config != nullptr && config->extensions) {
        const auto& list = *config->extensions;
        return std::find(list.begin(), list.end(), ext) != list.end();
    }
    return ext == "prg" || ext == "hdr";
}

std::string joined(const std::string& base, const std::string& relative)
{
    if (base.empty() || base.back() == '/' || fs::path(base).filename().empty()) return base + relative;
    return base + "/" + relative;
}

// An exclude glob matches the whole path (from the argument, or from the
// configuration's directory) or the name alone.
bool excluded(const fs::path& entry, const std::string& shown, const std::vector<std::string>& excludes,
              const ProjectConfig* config)
{
    std::string name = entry.filename().string();
    for (const std::string& glob : excludes) {
        if (globMatch(glob, shown) || globMatch(glob, name)) return true;
    }
    if (config != nullptr && !config->exclude.empty()) {
        std::error_code ec;
        fs::path base = config->directory.empty() ? fs::current_path(ec) : fs::path(config->directory);
        std::string relative = fs::absolute(entry, ec).lexically_relative(fs::absolute(base, ec)).generic_string();
        for (const std::string& glob : config->exclude) {
            if (globMatch(glob, relative) || globMatch(glob, name)) return true;
        }
    }
    return false;
}

}  // namespace

const ProjectConfig* ConfigFinder::forDirectory(const std::string& directory)
{
    if (fixed_ != nullptr || noSearch_) return fixed_;
    std::error_code ec;
    fs::path absolute = fs::absolute(directory.empty() ? fs::path(".") : fs::path(directory), ec).lexically_normal();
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
    } else if (dir.has_parent_path() && dir.parent_path() != dir) {
        result = search(dir.parent_path().string());
    }
    byDirectory_[absoluteDirectory] = result;
    return result;
}

WalkResult walkPaths(const std::vector<std::string>& paths, const std::vector<std::string>& excludes,
                     ConfigFinder& configs)
{
    WalkResult result;
    for (const std::string& arg : paths) {
        std::error_code ec;
        fs::file_status status = fs::status(arg, ec);
        if (!fs::exists(status)) {
            result.errors.push_back(arg + ": no such file or directory");
            continue;
        }
        if (!fs::is_directory(status)) {
            result.files.push_back({arg, configs.forDirectory(fs::path(arg).parent_path().string())});
            continue;
        }
        std::vector<WalkedFile> found;
        fs::recursive_directory_iterator it(arg, fs::directory_options::none, ec);
        if (ec) {
            result.errors.push_back(arg + ": " + ec.message());
            continue;
        }
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const fs::directory_entry& entry = *it;
            std::string shown = joined(arg, entry.path().lexically_relative(arg).generic_string());
            bool link = entry.is_symlink(ec);
            if (entry.is_directory(ec)) {
                const ProjectConfig* config = configs.forDirectory(entry.path().string());
                std::string name = entry.path().filename().string();
                if (link || (name.size() > 1 && name[0] == '.') || excluded(entry.path(), shown, excludes, config)) {
                    it.disable_recursion_pending();
                }
                continue;
            }
            if (!entry.is_regular_file(ec)) continue;
            const ProjectConfig* config = configs.forDirectory(entry.path().parent_path().string());
            if (!hasExtension(entry.path(), config) || excluded(entry.path(), shown, excludes, config)) continue;
            found.push_back({shown, config});
        }
        if (ec) result.errors.push_back(arg + ": " + ec.message());
        std::sort(found.begin(), found.end(),
                  [](const WalkedFile& x, const WalkedFile& y) { return x.path < y.path; });
        result.files.insert(result.files.end(), found.begin(), found.end());
    }
    return result;
}

}  // namespace kelvra::cli
