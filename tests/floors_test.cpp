// floors_test.cpp - the core's floors, read from the sources: a file of
// src/text, src/wordsets, src/syntax, src/format or src/lister includes
// only headers of its own floor or of those below it, and no front end's
// (src/app, src/cli, src/lsp).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelvra {
namespace {

namespace fs = std::filesystem;

// Bottom first.
const std::vector<std::string> kFloors = {"text", "wordsets", "syntax", "format", "lister"};

int floorOf(const std::string& directory)
{
    for (std::size_t i = 0; i < kFloors.size(); ++i) {
        if (kFloors[i] == directory) return static_cast<int>(i);
    }
    return static_cast<int>(kFloors.size());  // a front end, above them all
}

TEST(Floors, NoIncludeRunsUpAFloor)
{
    const fs::path src = fs::path(KELVRA_SOURCE_DIR) / "src";
    std::vector<std::string> upward;
    int files = 0;
    for (std::size_t floor = 0; floor < kFloors.size(); ++floor) {
        for (const fs::directory_entry& entry : fs::directory_iterator(src / kFloors[floor])) {
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string head = "#include \"";
                if (line.compare(0, head.size(), head) != 0) continue;
                const std::size_t slash = line.find('/', head.size());
                if (slash == std::string::npos) continue;
                const std::string target = line.substr(head.size(), slash - head.size());
                if (floorOf(target) > static_cast<int>(floor)) {
                    upward.push_back(kFloors[floor] + "/" + entry.path().filename().string() + ":" +
                                     std::to_string(number) + ": " + line);
                }
            }
        }
    }
    EXPECT_GT(files, 20);
    EXPECT_TRUE(upward.empty()) << ::testing::PrintToString(upward);
}

}  // namespace
}  // namespace kelvra
