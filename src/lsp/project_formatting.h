// project_formatting.h - formatting for the editor server as the format
// mode does it: the settings of the nearest kelvra.toml to the document,
// its word sets or the bundled ones, the core's FileFormatter.
//
// What is read is kept: each directory's configuration (or the reason it
// cannot be read) and each pair of word sets, until reload.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cli/config.h"
#include "cli/header_finder.h"
#include "cli/mode_options.h"
#include "lsp/server.h"

namespace kelvra::lsp {

class ProjectFormatting final : public Formatting {
public:
    // programDirectory holds the bundled word sets (ends in a separator).
    explicit ProjectFormatting(std::string programDirectory)
        : programDirectory_(std::move(programDirectory))
    {
    }

    bool format(const std::string& path, std::string_view text,
                std::optional<std::uint16_t> clientTabSize, std::string& out, std::string& reason,
                std::vector<FormatNote>* notes = nullptr) override;
    bool read(const std::string& path, std::string_view text, std::optional<std::uint16_t> clientTabSize,
              DocumentRead& out, std::string& reason) override;
    void reload() override;
    std::uint64_t headerChanges() override;

private:
    struct Looked {
        std::optional<cli::ProjectConfig> config;
        std::string error;
    };
    struct Words {
        cli::WordSets sets;
        std::string error;
    };
    struct Blocks {
        std::unique_ptr<syntax::BlockTable> table;
        std::string error;
    };
    const Looked& configFor(const std::string& directory);
    // The settings for the document at path; false with the reason.
    bool settingsFor(const std::string& path, std::optional<std::uint16_t> clientTabSize,
                     cli::FileSettings& settings, std::string& reason);
    const Words& wordsFor(const std::string& commandsPath, const std::string& functionsPath);
    const Blocks& blocksFor(const std::string& path);
    // The finder of included headers, one for each comment rule.
    cli::HeaderFinder& headersFor(bool modernComments);
    // The line of the directive that includes name, for its note (0 when none is seen).
    static std::size_t includeLine(std::string_view text, std::string_view name);

    std::string programDirectory_;
    std::map<std::string, Looked> configs_;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<Words>> words_;
    std::map<std::string, Blocks> blocks_;
    std::map<bool, std::unique_ptr<cli::HeaderFinder>> headers_;
    std::uint64_t headerChanges_ = 0;
};

}  // namespace kelvra::lsp
