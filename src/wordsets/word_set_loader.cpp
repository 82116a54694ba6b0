// word_set_loader.cpp - one entry per line, in file order.
//
// A command line is "word" or "word,tab"; the word is trimmed of spaces,
// lower-cased and cut to 15 characters; the tab command is the number after
// the first comma, read by val and kept as its low 16 bits. A function line
// is a name, stored lower case with "(" appended and cut to 15 characters.
#include "wordsets/word_set_loader.h"

#include "text/console.h"
#include "text/line_reader.h"
#include "text/string_ops.h"

namespace kelvra {

namespace {

bool fault(WordSetFault& out, std::string_view message, int code)
{
    out.code = code;
    out.message = message;
    return false;
}

}  // namespace

bool loadCommandSet(std::string_view path, CommandSet& commands, WordSetFault& out)
{
    LineReader reader;
    if (!reader.open(path)) return fault(out, "no command set present", 2);
    int n = 0;
    Str line;
    while (!reader.atEnd()) {
        if (!reader.readLine(line)) return fault(out, "error reading file command.txt", 3);
        if (n >= kWordSetSize) return fault(out, "To many commands in text file", 4);
        if (fieldCount(line, ",") == 0) {
            commands.set(n, substr(toLower(allTrim(line)), 1, kEntryLength), kTabNone);
        } else {
            Str word = substr(toLower(allTrim(fieldAt(line, ",", 1))), 1, kEntryLength);
            auto tab = static_cast<std::uint16_t>(val(fieldAt(line, ",", 2)));
            if (tab > kTabExtra) {
                return fault(out, concat("illegal tab command in commands.txt ", word), 5);
            }
            commands.set(n, word, tab);
        }
        ++n;
    }
    reader.close();
    return true;
}

bool loadFunctionSet(std::string_view path, FunctionSet& functions, WordSetFault& out)
{
    LineReader reader;
    if (!reader.open(path)) return fault(out, "no function set present", 2);
    int n = 0;
    Str line;
    while (!reader.atEnd()) {
        if (!reader.readLine(line)) return fault(out, "error reading file function.txt", 3);
        if (n >= kWordSetSize) return fault(out, "To many functions in text file", 4);
        functions.set(n, substr(concat(toLower(allTrim(line)), "("), 1, kEntryLength));
        ++n;
    }
    reader.close();
    return true;
}

void WordSetLoader::load(std::string_view programDirectory, CommandSet& commands,
                         FunctionSet& functions)
{
    WordSetFault f;
    if (!loadCommandSet(concat(programDirectory, "commands.txt"), commands, f) ||
        !loadFunctionSet(concat(programDirectory, "function.txt"), functions, f)) {
        printLine(f.message);
        exitProgram(f.code);
    }
}

}  // namespace kelvra
