// word_scan.cpp - stage 4 of format: the words of the protected line.
//
// Words are the fields between blanks, fetched one after the other from
// the line as the earlier conversions left it; the first empty field (two
// blanks side by side, a blank at either end) ends the scan. Each word is a
// command word, a word holding function names ("name(" pieces), or a
// variable, and is converted with the case setting of its class. Every
// conversion rewrites all occurrences of its text in the line, so it also
// reaches into other words.
#include "format/case_converter.h"
#include "format/line_formatter.h"
#include "text/string_ops.h"

namespace kelvra {

void LineFormatter::scanWords(Str& line)
{
    // Blanks never move, so field w always starts right after blank w - 1.
    std::size_t begin = 0;
    for (;;) {
        std::string_view rest = line.view().substr(begin);
        std::size_t blank = rest.find(' ');
        std::size_t length = blank == std::string_view::npos ? rest.size() : blank;
        if (length == 0) return;
        Str word(rest.substr(0, length));
        classifyWord(line, word);
        if (blank == std::string_view::npos) return;
        begin += length + 1;
    }
}

void LineFormatter::classifyWord(Str& line, const Str& word)
{
    Str lower = toLower(word);
    if (const CommandEntry* entry = commands_.find(lower)) {
        if (entry->tabCommand != kTabNone && at("prototype", toLower(line)) == 0) {
            indenter_.setPending(entry->tabCommand);
        }
        CaseConverter::apply(line, word, options_.commandCase);
        return;
    }

    bool functionWord = false;
    std::string_view pieces = word.view();
    if (pieces.find('(') != std::string_view::npos) {
        std::size_t begin = 0;
        for (;;) {
            std::size_t open = pieces.find('(', begin);
            std::size_t end = open == std::string_view::npos ? pieces.size() : open;
            if (end > begin) {
                Str candidate = concat(pieces.substr(begin, end - begin), "(");
                if (functions_.contains(toLower(candidate))) {
                    CaseConverter::apply(line, candidate, options_.functionCase);
                    functionWord = true;
                }
            }
            if (open == std::string_view::npos) break;
            begin = open + 1;
        }
    }
    if (!functionWord) {
        CaseConverter::apply(line, word, options_.variableCase);
        return;
    }
    int p = rat("(", word);
    int q = at(")", word);
    if (q == 0) q = static_cast<int>(word.size()) + 1;
    CaseConverter::apply(line, substr(word, p + 1, q - 1), options_.variableCase);
}

}  // namespace kelvra
