// code_page_windows.cpp - the code-page table from MultiByteToWideChar.
//
// The name is read as a Windows code page number: "cp437", "ibm437",
// "windows-1252", "437", "latin1" (28591) or "iso-8859-N" (28590 + N). Each
// byte from 128 to 255 is converted alone; a byte that gives no single
// character stands for U+FFFD.
#include <windows.h>

#include "text/code_page.h"

namespace kelvra::sys {

namespace {

bool startsWith(std::string_view s, std::string_view prefix, std::string_view& rest)
{
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    rest = s.substr(prefix.size());
    return true;
}

bool number(std::string_view s, unsigned& value)
{
    if (s.empty() || s.size() > 5) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

bool codePageNumber(std::string_view name, unsigned& cp)
{
    std::string_view rest;
    if (startsWith(name, "latin1", rest) && rest.empty()) {
        cp = 28591;
        return true;
    }
    if (startsWith(name, "iso-8859-", rest) || startsWith(name, "iso8859-", rest)) {
        if (!number(rest, cp) || cp == 0 || cp > 16) return false;
        cp += 28590;
        return true;
    }
    if (startsWith(name, "windows-", rest) || startsWith(name, "cp", rest) ||
        startsWith(name, "ibm", rest)) {
        return number(rest, cp);
    }
    return number(name, cp);
}

}  // namespace

bool codePageTable(std::string_view name, char32_t (&table)[128])
{
    unsigned cp = 0;
    if (!codePageNumber(name, cp) || !IsValidCodePage(cp)) return false;
    for (int i = 0; i < 128; ++i) {
        char in = static_cast<char>(128 + i);
        wchar_t out[2];
        int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
        table[i] = kReplacementCharacter;
        if (n == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF)) table[i] = static_cast<char32_t>(out[0]);
    }
    return true;
}

}  // namespace kelvra::sys
