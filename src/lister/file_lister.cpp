// file_lister.cpp - the main loop: read, count, trim, format, number, print,
// and follow includes.
//
// Under /P every file starts a new page, a header comes before each line
// that fills the page, every line gets its number, and each file ends with
// a form feed. The counters carry through includes in both directions.
// What is listed goes to the ListingWriter as events.
#include "lister/file_lister.h"

#include "text/console.h"
#include "text/environment.h"
#include "text/string_ops.h"

namespace kelvra {

namespace {

[[noreturn]] void fail(std::string_view message, std::string_view name, int code)
{
    printLine(concat(message, name));
    exitProgram(code);
}

// "#include x" in a real program often quotes its name: "x", 'x' or <x>.
void unquote(Str& name)
{
    static constexpr std::string_view kPairs[] = {"\"\"", "''", "<>"};
    for (std::string_view pair : kPairs) {
        if (name.empty() || name[0] != pair[0]) continue;
        std::size_t close = name.view().find(pair[1], 1);
        if (close == std::string_view::npos) return;
        name.assign(name.view().substr(1, close - 1));
        return;
    }
}

// ltrim(rtrim(line)): trailing spaces, then leading spaces and tabs.
void trimInPlace(Str& line)
{
    std::string_view text = trimmedRight(line);
    std::size_t b = 0;
    while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
    if (b == 0) {
        line.resize(text.size());
    } else {
        line.assign(text.substr(b));
    }
}

}  // namespace

Str includePrefix()
{
    Str prefix = getEnv("TALIM.HDR");
    if (prefix.empty()) prefix = getEnv("TALIM_HDR");
    return prefix;
}

bool FileLister::includeName(std::string_view formattedLine, Str& name)
{
    // Only a line whose first non-blank character is "#" can be a directive.
    std::size_t first = formattedLine.find_first_not_of(' ');
    if (first == std::string_view::npos || formattedLine[first] != '#') return false;
    Str low = allTrim(toLower(formattedLine));
    if (!sameText(substr(low, 1, 8), "#include")) return false;
    name = allTrim(substr(low, 10, static_cast<int>(Str::kCapacity)));
    if (int p = at("&&", name); p != 0) name = allTrim(substr(name, 1, p - 1));
    if (int p = at("*", name); p != 0) name = allTrim(substr(name, 1, p - 1));
    unquote(name);
    return true;
}

void FileLister::writePageHeader(std::string_view name)
{
    ++state_.pageNumber;
    writer_.pageHeader(concat(concat(name, " Page "), str(state_.pageNumber)));
}

void FileLister::list(std::string_view nameArg)
{
    const Str name(nameArg);
    LineReader reader;
    if (!reader.open(name)) {
        Str prefix = includePrefix();
        if (prefix.empty() || !reader.open(concat(prefix, name))) {
            fail("Can't open input file ", name, 1);
        }
    }
    sys::FileId id = reader.identity();
    for (int i = 0; i < depth_; ++i) {
        if (sys::sameFile(open_[i], id)) {
            reader.close();
            fail("Can't open input file ", concat(name, " (recursive include)"), 1);
        }
    }
    open_[depth_] = id;
    const int depth = depth_++;
    writer_.fileStart(name, depth);

    state_.linesOnPage = options_.pageLength;
    Str line;
    Str include;
    while (!reader.atEnd()) {
        if (!reader.readLine(line)) fail("problem reading ", name, 6);
        if (options_.numbering) {
            ++state_.linesOnPage;
            state_.lineNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(state_.lineNumber) + 1u);
            if (state_.linesOnPage >= options_.pageLength) {
                writePageHeader(name);
                state_.linesOnPage = 2;
            }
        }
        trimInPlace(line);
        if (!isBlank(line)) formatter_.format(line);
        bool isInclude = options_.listIncludes && includeName(line, include);
        if (options_.numbering) {
            Str number = str(state_.lineNumber);
            if (number.size() + 2 + line.size() >= Str::kCapacity) runtimeError(kErrorStringTooLong);
            number.append(": ");
            writer_.line(number, line);
        } else {
            writer_.line({}, line);
        }
        if (isInclude) list(include);
    }
    reader.close();
    --depth_;
    writer_.fileEnd(name, depth, options_.numbering);
}

}  // namespace kelvra
