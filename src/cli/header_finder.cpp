// header_finder.cpp - looking headers up and collecting their definitions.
#include "cli/header_finder.h"

#include "syntax/case_policy.h"
#include "syntax/lexer.h"
#include "text/sys.h"

namespace kelvra::cli {

namespace {

// Includes nested deeper than this are taken for a loop and not followed.
constexpr int kMaxDepth = 16;

bool isAbsolute(std::string_view name)
{
    // Either a leading separator or a colon in second place will do, so "C:x.h" counts as absolute
    // too.
    return !name.empty() && (sys::isSeparator(name[0]) || (name.size() > 1 && name[1] == ':'));
}

std::string withSeparator(std::string dir)
{
    // An empty dir stays empty: a separator added to it would turn a relative name into one at the
    // root.
    if (!dir.empty() && !sys::isSeparator(dir.back())) dir += '/';
    return dir;
}

}  // namespace

void HeaderFinder::setFile(std::string_view path, const std::vector<std::string>& includeDirs)
{
    directory_ = std::string(sys::directoryOf(path));
    // Only the address is kept, so the vector must outlive the lookups that follow. byPath_ is not
    // cleared, and headers read for an earlier file are reused.
    includeDirs_ = &includeDirs;
}

const HeaderDefinitions* HeaderFinder::definitions(std::string_view includeName)
{
    return find(includeName, directory_, 0);
}

const HeaderDefinitions* HeaderFinder::find(std::string_view name, const std::string& dir, int depth)
{
    if (name.empty()) return nullptr;
    if (isAbsolute(name)) return load(std::string(name), depth);
    if (const HeaderDefinitions* found = load(dir + std::string(name), depth)) return found;
    if (includeDirs_ != nullptr) {
        for (const std::string& d : *includeDirs_) {
            if (const HeaderDefinitions* found = load(withSeparator(d) + std::string(name), depth)) return found;
        }
    }
    return nullptr;
}

const HeaderDefinitions* HeaderFinder::load(const std::string& path, int depth)
{
    auto known = byPath_.find(path);
    // A null entry answers too, so a path that failed once is not tried again.
    if (known != byPath_.end()) return known->second.get();
    std::string bytes;
    int error = 0;
    // The file's own includes have depth 0; a header at depth 16 is still read, one at 17 counts
    // as not found.
    if (depth > kMaxDepth || !ops_.readAll(path, bytes, &error)) {
        byPath_.emplace(path, nullptr);
        return nullptr;
    }
    // In the table before its own includes are read, so a header that
    // includes itself ends the search.
    auto& slot = byPath_[path];
    // Nested loads add entries to byPath_ while this one is being filled; the record is on the
    // heap, so header stays valid.
    slot = std::make_unique<HeaderDefinitions>();
    HeaderDefinitions* header = slot.get();
    std::vector<syntax::Token> tokens;
    syntax::lexFile(bytes, syntax::LexOptions{modern_}, tokens);
    std::vector<std::string> includes;
    syntax::collectDefinitions(bytes, tokens, header->names, &includes);
    const std::string dir(sys::directoryOf(path));
    for (const std::string& name : includes) {
        const HeaderDefinitions* nested = find(name, dir, depth + 1);
        if (nested == nullptr) {
            header->missing.push_back(name);
            continue;
        }
        // A header including itself gets its own unfinished record back; the insert below must not
        // take its range from the vector it grows.
        if (nested == header) continue;
        // nested already holds what its own includes gave, so one merge brings in the whole
        // branch.
        header->names.merge(nested->names);
        header->missing.insert(header->missing.end(), nested->missing.begin(), nested->missing.end());
    }
    return header;
}

}  // namespace kelvra::cli
