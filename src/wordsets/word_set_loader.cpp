// word_set_loader.cpp - one entry per line, in file order.
//
// A command line is "word" or "word,tab"; the word is trimmed of spaces,
// lower-cased and cut to 15 characters; the tab command is the number after
// the first comma, read by val and kept as its low 16 bits. A function line
// is a name, stored lower case with "(" appended and cut to 15 characters.
// Editors on some systems put a UTF-8 byte-order mark in front of the first
// line; it is not part of the first entry.
#include "wordsets/word_set_loader.h"

#include <string>

#include "text/failure.h"
#include "text/string_ops.h"

namespace kelvra {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads the lines of the word-set file at path into add(n, line), n from 0.
template <typename Add>
void readEntries(ReaderTable& readers, std::string_view path, std::string_view missing,
                 std::string_view empty, std::string_view full, Add add)
{
    LineReader reader(readers);
    const std::string name(path);
    if (!reader.open(path)) raiseFailure(kExitNoWordSet, missing, sys::errorText(reader.openError()), name);
    int n = 0;
    Str line;
    while (!reader.atEnd()) {
        if (!reader.readLine(line)) raiseFailure(kExitWordSetEmpty, empty, cause::kNoData, name);
        if (n >= kWordSetSize) {
            raiseFailure(kExitWordSetFull, full, "more than 400 lines", lineContext(name, n + 1));
        }
        if (n == 0 && line.view().substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            line.assign(line.view().substr(kByteOrderMark.size()));
        }
        add(n, line, name);
        ++n;
    }
    reader.close();
}

}  // namespace

void loadCommandSet(ReaderTable& readers, std::string_view path, CommandSet& commands)
{
    readEntries(readers, path, msg::kNoCommandSet, msg::kCommandSetEmpty, msg::kTooManyCommands,
                [&commands](int n, const Str& line, const std::string& name) {
                    if (fieldCount(line, ",") == 0) {
                        commands.set(n, substr(toLower(allTrim(line)), 1, kEntryLength), kTabNone);
                        return;
                    }
                    Str word = substr(toLower(allTrim(fieldAt(line, ",", 1))), 1, kEntryLength);
                    auto tab = static_cast<std::uint16_t>(val(fieldAt(line, ",", 2)));
                    if (tab > kTabExtra) {
                        raiseFailure(kExitBadTabCommand, concat(msg::kIllegalTab, word),
                                     "tab command " + std::to_string(tab) + " is not between 0 and 4",
                                     lineContext(name, n + 1));
                    }
                    commands.set(n, word, tab);
                });
}

void loadFunctionSet(ReaderTable& readers, std::string_view path, FunctionSet& functions)
{
    readEntries(readers, path, msg::kNoFunctionSet, msg::kFunctionSetEmpty, msg::kTooManyFunctions,
                [&functions](int n, const Str& line, const std::string&) {
                    functions.set(n, substr(concat(toLower(allTrim(line)), "("), 1, kEntryLength));
                });
}

void loadWordSets(ReaderTable& readers, std::string_view programDirectory, CommandSet& commands,
                  FunctionSet& functions)
{
    if (programDirectory.size() + std::string_view("commands.txt").size() >= Str::kCapacity) {
        raiseRuntimeError(kErrorStringTooLong, "the program's directory is too long to name its word sets");
    }
    loadCommandSet(readers, concat(programDirectory, "commands.txt"), commands);
    loadFunctionSet(readers, concat(programDirectory, "function.txt"), functions);
}

}  // namespace kelvra
