// word_scan.cpp - stage 4 of format: the words of the protected line.
//
// Words are the fields between blanks, fetched one after the other from
// the line as the earlier conversions left it; the first empty field (two
// blanks side by side, a blank at either end) ends the scan. Each word is a
// command word, a word holding function names ("name(" pieces), or a
// variable, and is converted with the case setting of its class. Every
// conversion rewrites all occurrences of its text in the line, so it also
// reaches into other words.
//
// What a word does depends on its text alone, so it is worked out once as a
// plan of replacements and kept in the word cache for the next time the
// same word comes along.
#include "format/case_converter.h"
#include "format/line_formatter.h"
#include "text/byte_scan.h"
#include "text/string_ops.h"

namespace kelvra {

namespace {

// at("prototype", toLower(line)) != 0, without the copy.
bool holdsPrototype(std::string_view line)
{
    static constexpr std::string_view kWord = "prototype";
    if (line.size() < kWord.size()) return false;
    for (std::size_t i = 0; i + kWord.size() <= line.size(); ++i) {
        std::size_t k = 0;
        while (k < kWord.size() && lowerChar(line[i + k]) == kWord[k]) ++k;
        if (k == kWord.size()) return true;
    }
    return false;
}

// Records the conversion of text to the setting, unless it changes nothing.
void planConversion(WordPlan& plan, std::string_view text, std::uint16_t setting)
{
    Str converted;
    if (text.empty() || !CaseConverter::convert(text, setting, converted)) return;
    if (converted == text) return;
    plan.add(text, converted);
}

}  // namespace

void LineFormatter::scanWords(Str& line)
{
    // Blanks never move, so field w always starts right after blank w - 1.
    std::size_t begin = 0;
    const std::size_t size = line.size();
    while (begin < size) {
        const char* text = line.data();
        std::size_t length = runWithout(text + begin, size - begin, ' ');
        if (length == 0) return;
        std::string_view word(text + begin, length);
        classifyWord(line, word, hashBytes(word));
        begin += length + 1;
    }
}

void LineFormatter::classifyWord(Str& line, std::string_view word, std::uint32_t hash)
{
    PlanView view{};
    WordPlan plan;
    if (!cache_.find(word, hash, view)) {
        planWord(word, plan);
        cache_.store(word, hash, plan);
        view = viewOf(plan);
    }
    // From here on the line changes, and word may point into it.
    if (view.command && view.tabCommand != kTabNone && !holdsPrototype(line)) {
        indenter_.setPending(view.tabCommand);
    }
    for (int i = 0; i < view.steps; ++i) {
        CaseConverter::replace(line, view.searchText(i), view.replText(i));
    }
}

void LineFormatter::planWord(std::string_view word, WordPlan& plan) const
{
    const Str lower = toLower(word);
    if (const CommandEntry* entry = commands_.find(lower)) {
        plan.command = true;
        plan.tabCommand = entry->tabCommand;
        planConversion(plan, word, options_.commandCase);
        return;
    }
    if (!planFunctionPieces(word, lower, plan)) {
        planConversion(plan, word, options_.variableCase);
        return;
    }
    // The text after the last "(", up to the first ")", is a variable.
    int p = rat("(", word);
    int q = at(")", word);
    if (q == 0) q = static_cast<int>(word.size()) + 1;
    planConversion(plan, substr(word, p + 1, q - 1), options_.variableCase);
}

bool LineFormatter::planFunctionPieces(std::string_view word, std::string_view lower,
                                       WordPlan& plan) const
{
    if (word.find('(') == std::string_view::npos) return false;
    bool functionWord = false;
    std::size_t begin = 0;
    for (;;) {
        std::size_t open = word.find('(', begin);
        std::size_t end = open == std::string_view::npos ? word.size() : open;
        if (end > begin) {
            // The piece and its "(": in the word itself, but for the piece
            // after the last "(". Either is held to the joined-string limit.
            Str appended;
            Str appendedLower;
            std::string_view candidate;
            std::string_view lowered;
            if (open != std::string_view::npos) {
                if (end - begin + 1 >= Str::kCapacity) {
                    raiseRuntimeError(kErrorStringTooLong, "a function name would reach 255 characters");
                }
                candidate = word.substr(begin, end - begin + 1);
                lowered = lower.substr(begin, end - begin + 1);
            } else {
                appended = concat(word.substr(begin), "(");
                appendedLower = toLower(appended);
                candidate = appended.view();
                lowered = appendedLower.view();
            }
            if (functions_.contains(lowered)) {
                planConversion(plan, candidate, options_.functionCase);
                functionWord = true;
            }
        }
        if (open == std::string_view::npos) return functionWord;
        begin = open + 1;
    }
}

}  // namespace kelvra
