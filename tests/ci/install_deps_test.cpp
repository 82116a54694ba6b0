// install_deps_test.cpp - .ci/install-deps, run as an ordinary user with a
// package database of the test's making: it asks for root only to install
// what is missing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

namespace fs = std::filesystem;

// Runs the script with PATH holding only what it needs and a dpkg-query
// that reports every package installed but those in missing; as root,
// the script runs as the user nobody. Its exit code, and its standard
// error in err.
int installDeps(const std::string& dir, const std::string& missing, std::string& err)
{
    const fs::path bin = fs::path(dir) / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"bash", "id", "sed"}) {
        for (const char* place : {"/usr/bin/", "/bin/"}) {
            if (fs::exists(std::string(place) + tool) && !fs::exists(bin / tool)) {
                fs::create_symlink(std::string(place) + tool, bin / tool);
            }
        }
    }
    // Called as: dpkg-query -W -f=FORMAT PACKAGE
    const std::string query =
        "#!/bin/sh\nfor p in " + missing + "; do [ \"$p\" = \"$3\" ] && exit 1; done\nprintf installed\n";
    std::FILE* f = std::fopen((bin / "dpkg-query").c_str(), "w");
    if (f == nullptr || std::fputs(query.c_str(), f) < 0 || std::fclose(f) != 0) return -2;
    fs::permissions(bin / "dpkg-query", fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::copy_file(std::string(KELVRA_SOURCE_DIR) + "/.ci/install-deps", fs::path(dir) / "install-deps",
                  fs::copy_options::overwrite_existing);
    const fs::perms open = fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write;
    fs::permissions(dir, open);
    fs::permissions(fs::path(dir).parent_path(), open);
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = "cd '" + dir + "' && " + asUser + "env -i PATH='" + bin.string() +
                                "' bash install-deps --build 2>err.txt >/dev/null";
    int status = std::system(command.c_str());
    err = readFile(dir + "/err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstallDeps, NeedsRootOnlyToInstallWhatIsMissing)
{
    if (underRunner()) GTEST_SKIP() << "a POSIX shell script";
    if (::geteuid() == 0 && std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs setpriv to run as another user";
    }
    Sandbox box;
    std::string err;
    EXPECT_EQ(installDeps(box.root() + "/all", "", err), 0);
    EXPECT_EQ(err, "install-deps: all packages already installed\n");
    // No sudo on the path: what is missing is named, nothing installed.
    EXPECT_EQ(installDeps(box.root() + "/some", "cmake libdtl-dev", err), 1);
    EXPECT_EQ(err, "install-deps: not root and no sudo: cannot install cmake libdtl-dev\n");
}

}  // namespace
}  // namespace kelvra::test
