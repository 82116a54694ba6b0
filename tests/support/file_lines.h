// file_lines.h - a file's bytes as the format mode must keep them: its
// lines, each with its own line end, and the tail from the first Ctrl-Z on.
//
// A line ends at CR together with the LFs right after it, or at an LF after
// no CR. The tests and the fuzz target of the format mode compare a file
// before and after formatting through these, never through the program's
// own reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvra::test {

struct FileLine {
    std::string text;
    std::string end;
};

inline std::vector<FileLine> splitFileLines(std::string_view bytes, std::string& tail)
{
    std::vector<FileLine> lines;
    std::size_t z = bytes.find('\x1a');
    if (z == std::string_view::npos) z = bytes.size();
    tail = std::string(bytes.substr(z));
    std::size_t pos = 0;
    while (pos < z) {
        std::size_t e = pos;
        while (e < z && bytes[e] != '\r' && bytes[e] != '\n') ++e;
        std::size_t next = e;
        if (next < z && bytes[next++] == '\r') {
            while (next < z && bytes[next] == '\n') ++next;
        }
        lines.push_back({std::string(bytes.substr(pos, e - pos)), std::string(bytes.substr(e, next - e))});
        pos = next;
    }
    return lines;
}

// The text without its leading and trailing blanks and tabs, ASCII letters
// in lower case: what formatting keeps of a line.
inline std::string lineCore(std::string_view s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    std::string out(s.substr(b, e - b));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace kelvra::test
