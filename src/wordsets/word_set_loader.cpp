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

[[noreturn]] void fail(std::string_view message, int code)
{
    printLine(message);
    exitProgram(code);
}

void loadCommands(std::string_view programDirectory, CommandSet& commands)
{
    LineReader reader;
    if (!reader.open(concat(programDirectory, "commands.txt"))) {
        fail("no command set present", 2);
    }
    int n = 0;
    Str line;
    while (!reader.atEnd()) {
        if (!reader.readLine(line)) fail("error reading file command.txt", 3);
        if (n >= kWordSetSize) fail("To many commands in text file", 4);
        if (fieldCount(line, ",") == 0) {
            commands.set(n, substr(toLower(allTrim(line)), 1, kEntryLength), kTabNone);
        } else {
            Str word = substr(toLower(allTrim(fieldAt(line, ",", 1))), 1, kEntryLength);
            auto tab = static_cast<std::uint16_t>(val(fieldAt(line, ",", 2)));
            if (tab > kTabExtra) {
                fail(concat("illegal tab command in commands.txt ", word), 5);
            }
            commands.set(n, word, tab);
        }
        ++n;
    }
    reader.close();
}

void loadFunctions(std::string_view programDirectory, FunctionSet& functions)
{
    LineReader reader;
    if (!reader.open(concat(programDirectory, "function.txt"))) {
        fail("no function set present", 2);
    }
    int n = 0;
    Str line;
    while (!reader.atEnd()) {
        if (!reader.readLine(line)) fail("error reading file function.txt", 3);
        if (n >= kWordSetSize) fail("To many functions in text file", 4);
        functions.set(n, substr(concat(toLower(allTrim(line)), "("), 1, kEntryLength));
        ++n;
    }
    reader.close();
}

}  // namespace

void WordSetLoader::load(std::string_view programDirectory, CommandSet& commands,
                         FunctionSet& functions)
{
    loadCommands(programDirectory, commands);
    loadFunctions(programDirectory, functions);
}

}  // namespace kelvra
