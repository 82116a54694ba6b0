// quoted_name.h - a file name as git writes it in its output: unchanged
// unless it holds a control byte, a double quote or a backslash; then in
// double quotes, those bytes written as C escapes (\n, \t, \", \\, \001 ...).
// Bytes from 128 up stay as they are, so UTF-8 names stay readable.
#pragma once

#include <string>
#include <string_view>

namespace kelvra::cli {

inline bool needsQuotes(std::string_view name)
{
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f || c == '"' || c == '\\') return true;
    }
    return false;
}

inline std::string quotedName(std::string_view name)
{
    if (!needsQuotes(name)) return std::string(name);
    std::string out = "\"";
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        const char* escape = nullptr;
        switch (c) {
        case '\a': escape = "\\a"; break;
        case '\b': escape = "\\b"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\v': escape = "\\v"; break;
        case '\f': escape = "\\f"; break;
        case '\r': escape = "\\r"; break;
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        default: break;
        }
        if (escape != nullptr) {
            out += escape;
        } else if (b < 0x20 || b == 0x7f) {
            out += '\\';
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace kelvra::cli
