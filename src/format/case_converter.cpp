// case_converter.cpp - Upper, Capitalize and Lower, and the replacement.
//
// Capitalize upper-cases the first character and, when the word holds "_"
// or "[", the character after each such marker from the second position on;
// everything else stays as written, so letters are never lowered.
#include "format/case_converter.h"

#include <cstring>

#include "text/byte_scan.h"
#include "text/failure.h"
#include "text/string_ops.h"

namespace kelvra {

namespace {

constexpr int kMaxReplacements = 99;

bool isMarker(char c)
{
    return c == '_' || c == '[';
}

void capitalize(std::string_view word, Str& out)
{
    // The form is joined piece by piece, so it is held to the joined-string limit.
    if (word.size() >= Str::kCapacity) {
        raiseRuntimeError(kErrorStringTooLong, "a word of 255 characters cannot be capitalized");
    }
    out.clear();
    if (word.empty()) return;
    out.push(upperChar(word[0]));
    bool anyMarker = word.find_first_of("_[") != std::string_view::npos;
    for (std::size_t i = 1; i < word.size(); ++i) {
        char c = word[i];
        out.push(c);
        if (anyMarker && isMarker(c) && i + 1 < word.size()) {
            out.push(upperChar(word[++i]));
        }
    }
}

}  // namespace

// strtran(line, word, repl, 1, 99) for a repl of the word's own length,
// done in place: a replaced text is passed over, never searched again.
void CaseConverter::replace(Str& line, std::string_view word, std::string_view repl)
{
    std::size_t n = word.size();
    if (n == 0 || n > line.size()) return;
    char* text = line.data();
    std::size_t last = line.size() - n;
    int replaced = 0;
    std::size_t i = 0;
    while (i <= last) {
        const void* hit = std::memchr(text + i, word[0], last - i + 1);
        if (hit == nullptr) return;
        i = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
        if (sameBytes(text + i, word.data(), n)) {
            std::memcpy(text + i, repl.data(), n);
            if (++replaced == kMaxReplacements) return;
            i += n;
        } else {
            ++i;
        }
    }
}

bool CaseConverter::convert(std::string_view word, std::uint16_t setting, Str& out)
{
    switch (setting) {
    case kCaseUpper:
        out.resize(word.size());
        for (std::size_t i = 0; i < word.size(); ++i) out[i] = upperChar(word[i]);
        return true;
    case kCaseLower:
        out.resize(word.size());
        for (std::size_t i = 0; i < word.size(); ++i) out[i] = lowerChar(word[i]);
        return true;
    case kCaseCapitalize:
        capitalize(word, out);
        return true;
    default:
        return false;
    }
}

void CaseConverter::apply(Str& line, std::string_view word, std::uint16_t setting)
{
    Str text(word);  // word may point into line
    Str converted;
    if (!convert(text, setting, converted)) return;
    if (converted == text) return;  // replacing a text by itself changes nothing
    replace(line, text, converted);
}

}  // namespace kelvra
