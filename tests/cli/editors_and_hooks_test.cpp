// editors_and_hooks_test.cpp - the README's editor recipes and commit hooks
// in the real programs: vim's formatprg, Emacs' shell-command-on-region, a
// plain git hook and the pre-commit framework with the repository's
// .pre-commit-hooks.yaml. Each recipe is taken from README.md as it is
// printed there. A test is skipped when its program is not installed
// (.ci/install-deps installs them all), and fails instead when
// KELVRA_REQUIRE_CLIENTS=1 (as .ci/run sets it).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra::test {
namespace {

// Whether one of programs is missing (or the program under test is run by
// KELVRA_TEST_RUNNER, where the clients cannot start it): the test is then
// skipped, or fails where the clients are required.
bool lacks(std::initializer_list<const char*> programs)
{
    if (underRunner()) return true;
    const char* required = std::getenv("KELVRA_REQUIRE_CLIENTS");
    for (const char* program : programs) {
        if (std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0) continue;
        if (required != nullptr && std::string(required) == "1") ADD_FAILURE() << program << " is not installed";
        return true;
    }
    return false;
}

// The text of README.md from the line that starts with first up to the
// closing fence of its block (or the end of that line when inBlock is false).
std::string fromReadme(const std::string& first, bool inBlock)
{
    const std::string readme = readFile(std::string(KELVRA_SOURCE_DIR) + "/README.md");
    std::size_t start = readme.find("\n" + first);
    if (start == std::string::npos) return {};
    ++start;
    std::size_t end = inBlock ? readme.find("\n```", start) : readme.find('\n', start);
    return readme.substr(start, end - start + 1);
}

// Runs script with bash in the sandbox's work directory, with the program
// on PATH and a home of its own; the output of the script goes to log.
struct Shell {
    explicit Shell(const Sandbox& box) : box(box) {}
    int run(const std::string& script)
    {
        const std::string file = box.root() + "/step.sh";
        const std::string home = box.root() + "/home";
        std::string prelude = "set -u\ncd '" + box.work() + "'\nexport PATH='" + box.bin() +
                              "':\"$PATH\" HOME='" + home + "' PRE_COMMIT_HOME='" + home +
                              "/pre-commit' GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@t "
                              "GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@t\nmkdir -p \"$HOME\"\n";
        box.write("../step.sh", prelude + script);
        int status = std::system(("bash '" + file + "' >'" + box.root() + "/log' 2>&1 </dev/null").c_str());
        log = readFile(box.root() + "/log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const Sandbox& box;
    std::string log;
};

// What the editors are given: a file to format, its expected text after
// the recipe, in a directory whose kelvra.toml the name must lead to.
struct EditorCase {
    const char* name;
    std::string toml;
    std::string input;
    std::string expected;
};

std::vector<EditorCase> editorCases()
{
    const std::string text = "if x\nsay y\nendif\n";
    return {
        {"formats_by_the_files_configuration", "commands = \"upper\"\n", text, "IF x\n   SAY y\nENDIF\n"},
        // kelvra cannot format these: the text stays as it was.
        {"byte_0_classic", "style = \"classic\"\n", std::string("IF x\nSAY \0y\n", 12),
         std::string("IF x\nSAY \0y\n", 12)},
        {"wrong_configuration", "tabsize = 2\n", text, text},
    };
}

TEST(Editors, VimRecipeFromTheReadme)
{
    if (lacks({"vim"})) GTEST_SKIP() << "no vim";
    const std::string recipe = fromReadme("autocmd BufNewFile,BufRead *.prg", false);
    ASSERT_NE(recipe, "");
    for (const EditorCase& c : editorCases()) {
        Sandbox box;
        box.useTestWordSets();
        box.write("my dir/kelvra.toml", c.toml);
        box.write("my dir/a prog.prg", c.input);
        box.write("../vimrc", recipe);
        Shell shell(box);
        shell.run("vim -Es -u ../vimrc -i NONE -N -c 'normal gggqG' -c wq 'my dir/a prog.prg'\n");
        EXPECT_EQ(visible(readFile(box.work() + "/my dir/a prog.prg")), visible(c.expected)) << c.name << shell.log;
    }
}

TEST(Editors, EmacsRecipeFromTheReadme)
{
    if (lacks({"emacs"})) GTEST_SKIP() << "no emacs";
    const std::string recipe = fromReadme("(defun kelvra-format-buffer", true);
    ASSERT_NE(recipe, "");
    for (const EditorCase& c : editorCases()) {
        Sandbox box;
        box.useTestWordSets();
        box.write("my dir/kelvra.toml", c.toml);
        box.write("my dir/a prog.prg", c.input);
        box.write("../kelvra.el", recipe);
        Shell shell(box);
        int code = shell.run(
            "emacs --batch -Q -l ../kelvra.el --eval '(progn (setq make-backup-files nil)"
            " (find-file \"my dir/a prog.prg\") (kelvra-format-buffer) (set-buffer-modified-p t) (save-buffer)"
            " (princ (with-current-buffer (get-buffer-create \"*kelvra errors*\") (buffer-string))))'\n");
        EXPECT_EQ(code, 0) << shell.log;
        EXPECT_EQ(visible(readFile(box.work() + "/my dir/a prog.prg")), visible(c.expected)) << c.name << shell.log;
        // The cause went to the errors buffer, not into the text.
        EXPECT_EQ(c.expected == c.input, shell.log.find("kelvra: ") != std::string::npos) << c.name << shell.log;
    }
}

// The hook checks what is staged: a formatted working tree does not hide
// an unformatted staged file, nor the other way round; names hold spaces.
TEST(Hooks, PlainGitHookFromTheReadmeChecksTheStagedText)
{
    if (lacks({"git"})) GTEST_SKIP() << "no git";
    const std::string hook = fromReadme("#!/bin/sh\n# Refuse a commit whose staged", true);
    ASSERT_NE(hook, "");
    Sandbox box;
    box.useTestWordSets();
    box.write("../hook", hook);
    Shell shell(box);
    ASSERT_EQ(shell.run("git init -q . && install -m 755 ../hook .git/hooks/pre-commit\n"), 0) << shell.log;
    const struct {
        const char* name;
        const char* staged;
        const char* worktree;
        int exitCode;
    } steps[] = {
        {"unformatted_staged", " IF x\n", "IF x\n", 1},
        {"formatted_staged", "IF x\n", " IF x\n", 0},
    };
    for (const auto& s : steps) {
        box.write("sub dir/my file.PRG", s.staged);
        box.write("other.txt", " IF x\n");
        std::string script = "git add -A\nprintf '" + std::string(s.worktree) +
                             "' > 'sub dir/my file.PRG'\ngit commit -q -m step\n";
        EXPECT_EQ(shell.run(script), s.exitCode) << s.name << shell.log;
        if (s.exitCode != 0) {
            EXPECT_NE(shell.log.find("sub dir/my file.PRG\n"), std::string::npos) << shell.log;
            EXPECT_NE(shell.log.find("kelvra: format these"), std::string::npos) << shell.log;
        }
    }
}

// kelvra-check through the pre-commit framework: an unformatted staged
// file fails the commit and is named; once formatted and staged, the
// commit passes.
void checkHookRefusesUntilFormatted(const Sandbox& box, Shell& shell)
{
    box.write("src/a b.prg", "IF x\nSAY y\nENDIF\n");
    box.write("notes.txt", " IF x\n");
    EXPECT_EQ(shell.run("git add -A && git commit -q -m one\n"), 1) << shell.log;
    EXPECT_NE(shell.log.find("src/a b.prg"), std::string::npos) << shell.log;
    EXPECT_EQ(shell.run("kelvra --write -q 'src/a b.prg' && git add -A && git commit -q -m one\n"), 0) << shell.log;
    EXPECT_EQ(readFile(box.work() + "/src/a b.prg"), "IF x\n   SAY y\nENDIF\n");
}

// The README's configuration for the pre-commit framework, which names the
// installed kelvra and fetches nothing.
TEST(Hooks, PreCommitConfigurationFromTheReadme)
{
    if (lacks({"git", "pre-commit"})) GTEST_SKIP() << "no pre-commit";
    const std::string config = fromReadme("repos:\n  - repo: local", true);
    ASSERT_NE(config, "");
    Sandbox box;
    box.useTestWordSets();
    box.write(".pre-commit-config.yaml", config);
    Shell shell(box);
    ASSERT_EQ(shell.run("git init -q . && pre-commit install\n"), 0) << shell.log;
    checkHookRefusesUntilFormatted(box, shell);
}

// The repository's .pre-commit-hooks.yaml through the real framework,
// from a local clone: nothing is fetched from the network.
TEST(Hooks, PreCommitFrameworkWithTheRepositoryHooks)
{
    if (lacks({"git", "pre-commit"})) GTEST_SKIP() << "no pre-commit";
    Sandbox box;
    box.useTestWordSets();
    box.write("../hooks/.pre-commit-hooks.yaml",
              readFile(std::string(KELVRA_SOURCE_DIR) + "/.pre-commit-hooks.yaml"));
    Shell shell(box);
    ASSERT_EQ(shell.run("cd ../hooks && git init -q . && git add -A && git commit -q -m hooks\n"
                        "rev=$(git rev-parse HEAD)\ncd '" + box.work() + "'\ngit init -q .\n"
                        "printf 'repos:\\n- repo: file://%s\\n  rev: %s\\n  hooks:\\n  - id: kelvra-check\\n'"
                        " \"$(cd ../hooks && pwd)\" \"$rev\" > .pre-commit-config.yaml\n"
                        "pre-commit install\n"),
              0)
        << shell.log;
    checkHookRefusesUntilFormatted(box, shell);
    // kelvra: the commit fails and the file is rewritten, to be staged.
    box.write("src/c.hdr", " IF z\n");
    EXPECT_EQ(shell.run("sed -i 's/id: kelvra-check/id: kelvra/' .pre-commit-config.yaml\n"
                        "git add -A && git commit -q -m two\n"),
              1)
        << shell.log;
    EXPECT_EQ(readFile(box.work() + "/src/c.hdr"), "IF z\n");
    EXPECT_EQ(shell.run("git add -A && git commit -q -m two\n"), 0) << shell.log;
}

}  // namespace
}  // namespace kelvra::test
