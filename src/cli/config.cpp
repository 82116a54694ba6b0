// config.cpp - reading kelvra.toml with toml++.
#include "cli/config.h"

#include <toml++/toml.h>

#include <string_view>

#include "cli/file_io.h"
#include "cli/mode_options.h"
#include "text/code_page.h"
#include "text/sys.h"

namespace kelvra::cli {

namespace {

// Changes only the letters A to Z, whatever the locale is: 'Q' (81) becomes 81 - 65 + 97 = 113,
// 'q'. Bytes from 128 up pass through, so UTF-8 text stays intact.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Checks one value at a time for loadConfig. Each method either stores the value and returns true,
// or writes the message through fail and returns false. It holds references to the path and to the
// caller's error string, so both must outlive it.
class Reader {
public:
    Reader(const std::string& path, std::string& error) : path_(path), error_(error) {}

    // Returns false in every case, so a caller can end with "return fail(...)". The line is that
    // of the node passed in, giving for example "kelvra.toml:4: key 'verify': expected true or
    // false".
    bool fail(const toml::node& node, std::string_view key, std::string_view what)
    {
        error_ = path_ + ":" + std::to_string(node.source().begin.line) + ": key '" + std::string(key) +
                 "': " + std::string(what);
        return false;
    }

    bool text(const toml::node& node, std::string_view key, std::string& out)
    {
        const auto* s = node.as_string();
        if (s == nullptr) return fail(node, key, "expected a string");
        out = s->get();
        return true;
    }

    // Takes a number or a word. A number outside 0 to 3 and a word parseCase doesn't know both end
    // at the shared message at the bottom.
    bool letterCase(const toml::node& node, std::string_view key, std::optional<std::uint16_t>& out)
    {
        if (const auto* n = node.as_integer()) {
            // The range is tested on the 64-bit TOML integer before it is narrowed; otherwise
            // 65536 would wrap to 0 and pass as a valid case.
            if (n->get() >= 0 && n->get() <= 3) {
                out = static_cast<std::uint16_t>(n->get());
                return true;
            }
        } else if (const auto* s = node.as_string()) {
            out = parseCase(s->get());
            if (out) return true;
        }
        return fail(node, key, "expected \"upper\", \"capitalize\", \"lower\", \"keep\" or 0 to 3");
    }

    // One of two words: true for the second.
    bool choice(const toml::node& node, std::string_view key, std::string_view first, std::string_view second,
                std::optional<bool>& out)
    {
        const auto* s = node.as_string();
        if (s != nullptr && (s->get() == first || s->get() == second)) {
            // The order of the two words at the call sets the meaning: with "classic" and
            // "structured", style = "structured" stores true and "classic" stores false. An absent
            // key leaves the optional empty, which differs from false.
            out = s->get() == second;
            return true;
        }
        return fail(node, key, "expected \"" + std::string(first) + "\" or \"" + std::string(second) + "\"");
    }

    bool directives(const toml::node& node, std::string_view key, std::optional<syntax::Directives>& out)
    {
        const auto* s = node.as_string();
        // A value that is no string leaves out as it was. It is still empty then, because
        // loadConfig starts from a fresh config and TOML allows a key only once, so the test below
        // fails as it should.
        if (s != nullptr) out = parseDirectivesAt(s->get());
        if (out) return true;
        return fail(node, key, "expected \"column0\", \"nested\" or \"keep\"");
    }

    bool list(const toml::node& node, std::string_view key, std::vector<std::string>& out)
    {
        const auto* a = node.as_array();
        if (a == nullptr) return fail(node, key, "expected an array of strings");
        out.clear();
        for (const toml::node& item : *a) {
            const auto* s = item.as_string();
            // Reports the item rather than the array, so in an array spread over several lines the
            // message names the line of the bad element. The items before it stay in out.
            if (s == nullptr) return fail(item, key, "expected an array of strings");
            out.push_back(s->get());
        }
        return true;
    }

private:
    const std::string& path_;
    std::string& error_;
};

// The parser's description with its control characters written as escapes:
// it may quote the line end or other byte it saw, and a message is one line.
std::string printable(std::string_view text)
{
    std::string out;
    // The bytes are taken as unsigned: as signed chars, those from 128 up would be negative, pass
    // the "< 0x20" test and be escaped, breaking up UTF-8 characters.
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            // Two hex digits, high half first: byte 0x1b gives 1 and 11, written as "\x1b".
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

// Reads the whole file, parses it, then handles the top-level keys one by one, stopping at the
// first bad one. After a failure config still holds the path, the directory and whatever keys were
// stored before, so it is complete only when the result is true.
bool loadConfig(const std::string& path, ProjectConfig& config, std::string& error)
{
    // Clears what an earlier load left, so a key absent from this file reads as not set.
    config = ProjectConfig{};
    config.path = path;
    config.directory = std::string(sys::directoryOf(path));
    std::string bytes;
    int e = 0;
    if (!fileio::platformOps().readAll(path, bytes, &e)) {
        error = path + ": " + fileio::errorText(e);
        return false;
    }
    // Declared outside the try block because the loop below works on it; the key views and nodes
    // used there point into this table.
    toml::table table;
    try {
        table = toml::parse(bytes, std::string_view(path));
    } catch (const toml::parse_error& failure) {
        error = path + ":" + std::to_string(failure.source().begin.line) + ": " +
                printable(failure.description());
        return false;
    }
    Reader reader(path, error);
    // toml++ keeps a table's keys sorted, so of several bad keys the first by name is reported,
    // not the first in the file.
    for (auto&& [keyNode, node] : table) {
        std::string_view key = keyNode.str();
        bool ok = true;
        if (key == "commands") {
            ok = reader.letterCase(node, key, config.commandCase);
        } else if (key == "functions") {
            ok = reader.letterCase(node, key, config.functionCase);
        } else if (key == "variables") {
            ok = reader.letterCase(node, key, config.variableCase);
        } else if (key == "directives") {
            ok = reader.letterCase(node, key, config.directiveCase);
        } else if (key == "verify") {
            const auto* b = node.as_boolean();
            if (b == nullptr) {
                ok = reader.fail(node, key, "expected true or false");
            } else {
                config.verify = b->get();
            }
        } else if (key == "include-dirs") {
            ok = reader.list(node, key, config.includeDirs);
            for (std::string& dir : config.includeDirs) {
                // An empty entry stands for the config file's own directory. Replacing it first
                // also makes dir[0] below a valid read.
                if (dir.empty()) dir = ".";
                // A leading separator or a colon as second character, as in "C:/inc", marks a path
                // that is left alone. With directory "proj/", "include" becomes "proj/include" and
                // "" becomes "proj/.".
                bool absolute = sys::isSeparator(dir[0]) || (dir.size() > 1 && dir[1] == ':');
                if (!absolute) dir = config.directory + dir;
            }
        } else if (key == "tab-size") {
            const auto* n = node.as_integer();
            // The bounds are checked before the cast to 16 bits; 0 is accepted and stored as a set
            // value, unlike a missing key.
            if (n == nullptr || n->get() < 0 || n->get() > 99) {
                ok = reader.fail(node, key, "expected a whole number from 0 to 99");
            } else {
                config.tabSize = static_cast<std::uint16_t>(n->get());
            }
        } else if (key == "comments") {
            std::string value;
            ok = reader.text(node, key, value);
            if (ok && value != "modern" && value != "classic") {
                ok = reader.fail(node, key, "expected \"modern\" or \"classic\"");
            }
            if (ok) config.modernComments = value == "modern";
        } else if (key == "extensions") {
            std::vector<std::string> values;
            ok = reader.list(node, key, values);
            for (std::string& v : values) {
                // One leading dot is dropped, then the case is folded: ".PRG" and "prg" both end
                // as "prg".
                if (!v.empty() && v[0] == '.') v.erase(0, 1);
                v = lower(v);
            }
            // An empty array is stored too, so a list given as empty can be told from no list at
            // all.
            if (ok) config.extensions = values;
        } else if (key == "exclude") {
            ok = reader.list(node, key, config.exclude);
        } else if (key == "encoding") {
            ok = reader.text(node, key, config.encoding);
            CodePage page;
            if (ok && config.encoding.empty()) ok = reader.fail(node, key, "expected the name of a code page");
            // The page is loaded only to test the name and is then dropped; config keeps the name.
            // Each check runs only while ok holds, so the first message isn't overwritten.
            if (ok && !page.load(config.encoding)) ok = reader.fail(node, key, "unknown encoding " + config.encoding);
        } else if (key == "style") {
            ok = reader.choice(node, key, "classic", "structured", config.structured);
        } else if (key == "routine-bodies") {
            ok = reader.choice(node, key, "flat", "indented", config.routineBodiesIndented);
        } else if (key == "case-indent") {
            ok = reader.choice(node, key, "flat", "nested", config.caseNested);
        } else if (key == "directives-at") {
            ok = reader.directives(node, key, config.directivesAt);
        } else if (key == "continuation") {
            ok = reader.choice(node, key, "keep", "indent", config.continuationIndent);
        } else if (key == "unbalanced") {
            ok = reader.choice(node, key, "keep-routine", "format", config.unbalancedFormat);
        } else if (key == "spacing") {
            ok = reader.choice(node, key, "keep", "normalize", config.spacingNormalize);
        } else if (key == "spaces-inside") {
            std::string value;
            ok = reader.text(node, key, value);
            // Parsed only when the value was a string, so an empty result with ok still true means
            // an unknown word.
            const std::optional<syntax::SpacesInside> inside = ok ? parseSpacesInside(value) : std::nullopt;
            if (ok && !inside) ok = reader.fail(node, key, "expected \"add\", \"remove\" or \"keep\"");
            if (ok) config.spacesInside = inside;
        } else if (key == "command-words" || key == "function-names" || key == "block-table") {
            std::string value;
            ok = reader.text(node, key, value);
            // Rejected because an empty name in config means that none was given, and because
            // value[0] is read below.
            if (ok && value.empty()) ok = reader.fail(node, key, "expected a file name");
            if (ok) {
                bool absolute = sys::isSeparator(value[0]) || (value.size() > 1 && value[1] == ':');
                // Plain joining is enough since directory is empty or ends in a separator: "proj/"
                // and "words/commands.txt" give "proj/words/commands.txt". The conditional below
                // picks which of the three fields receives it.
                std::string full = absolute ? value : config.directory + value;
                (key == "command-words"    ? config.commandWords
                 : key == "function-names" ? config.functionNames
                                           : config.blockTable) = full;
            }
        } else {
            // The key's own line: toml++ keeps where each key was written.
            error = path + ":" + std::to_string(keyNode.source().begin.line) + ": unknown key '" +
                    std::string(key) + "'";
            ok = false;
        }
        // The message has been written by whichever branch cleared ok.
        if (!ok) return false;
    }
    return true;
}

}  // namespace kelvra::cli
