// header_finder.h - the headers a program includes, found and read for the
// case policy: the names their preprocessor lines define.
//
// A header is looked for beside the file that includes it, then in each of
// the include directories in order; an absolute name only as it is. The
// headers it includes are read too, looked for beside it first. Each header
// file is read once per finder; a finder serves one job, file after file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/file_io.h"
#include "format/file_formatter.h"

namespace kelvra::cli {

class HeaderFinder final : public HeaderSource {
public:
    HeaderFinder(const fileio::Ops& ops, bool modernComments) : ops_(ops), modern_(modernComments) {}

    // The file whose includes come next, and the directories after its own.
    void setFile(std::string_view path, const std::vector<std::string>& includeDirs);
    const HeaderDefinitions* definitions(std::string_view includeName) override;

private:
    // The header found for name from the directory dir (ending in a separator or empty).
    const HeaderDefinitions* find(std::string_view name, const std::string& dir, int depth);
    // The header at path, read and lexed; null when it cannot be read.
    const HeaderDefinitions* load(const std::string& path, int depth);

    const fileio::Ops& ops_;
    bool modern_;
    std::string directory_;
    const std::vector<std::string>* includeDirs_ = nullptr;
    std::map<std::string, std::unique_ptr<HeaderDefinitions>> byPath_;  // null: not there
};

}  // namespace kelvra::cli
