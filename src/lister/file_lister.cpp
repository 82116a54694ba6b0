// file_lister.cpp - the main loop: read, count, trim, format, number, write,
// and follow includes.
//
// Under /P every file starts a new page, a header comes before each line
// that fills the page, every line gets its number, and each file ends with
// a form feed. The counters carry through includes in both directions.
//
// Under /M each file keeps its own CommentState: a file starts outside any
// block comment or text block, and an include leaves the including file's
// state as it was. A line that begins inside one is written as read, before
// any trimming, and is never taken for an include directive.
#include "lister/file_lister.h"

#include <algorithm>
#include <string>

#include "format/comment_scan.h"
#include "text/environment.h"
#include "text/failure.h"
#include "text/string_ops.h"

namespace kelvra {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

// An include name under /M ends where a "//" or "/*" comment begins,
// unless it is quoted.
void cutModernComment(Str& name)
{
    std::string_view v = name.view();
    if (!v.empty() && (v[0] == '"' || v[0] == '\'' || v[0] == '<')) return;
    std::size_t cut = std::min(v.find("//"), v.find("/*"));
    if (cut != std::string_view::npos) name = allTrim(v.substr(0, cut));
}

// The name as given, else the prefix and the name, through attempt. The
// prefix is looked up only when the name alone does not do.
template <typename Attempt>
bool attemptSource(const sys::Ops& ops, std::string_view name, bool raiseWhenTooLong, Attempt attempt)
{
    if (attempt(name)) return true;
    Str prefix = includePrefix(ops);
    if (prefix.empty()) return false;
    if (prefix.size() + name.size() >= Str::kCapacity) {
        if (raiseWhenTooLong) {
            std::string why = "the prefix ";
            why.append(prefix.view());
            why += " and the name ";
            why.append(name);
            why += " join to 255 characters or more";
            raiseRuntimeError(kErrorStringTooLong, why);
        }
        return false;
    }
    return attempt(concat(prefix, name));
}

}  // namespace

Str includePrefix(const sys::Ops& ops)
{
    Str prefix = getEnv(ops, "TALIM.HDR");
    if (prefix.empty()) prefix = getEnv(ops, "TALIM_HDR");
    return prefix;
}

bool openSourceFile(ReaderTable& readers, LineReader& reader, std::string_view name, bool include)
{
    return attemptSource(readers.ops(), name, true,
                         [&reader, include](std::string_view n) { return reader.open(n, include); });
}

bool canOpenSourceFile(ReaderTable& readers, std::string_view name)
{
    return attemptSource(readers.ops(), name, false,
                         [&readers](std::string_view n) { return canOpenTextFile(readers, n); });
}

bool FileLister::includeName(std::string_view formattedLine, Str& name, bool modernComments)
{
    // Only a line whose first non-blank character is "#" can be a directive.
    std::size_t first = formattedLine.find_first_not_of(' ');
    if (first == std::string_view::npos || formattedLine[first] != '#') return false;
    Str low = allTrim(toLower(formattedLine));
    if (!sameText(substr(low, 1, 8), "#include")) return false;
    name = allTrim(substr(low, 10, static_cast<int>(Str::kCapacity)));
    if (int p = at("&&", name); p != 0) name = allTrim(substr(name, 1, p - 1));
    if (modernComments) cutModernComment(name);  // before "/*" is taken for a "*"
    if (int p = at("*", name); p != 0) name = allTrim(substr(name, 1, p - 1));
    unquote(name);
    return true;
}

void FileLister::openSource(LineReader& reader, const Str& name)
{
    // An include is listed only from a file that ends: never a FIFO, a
    // device or a file of the system's.
    if (!openSourceFile(readers_, reader, name, depth_ > 0)) {
        std::string why(name.view());
        why += ": ";
        why += sys::errorText(reader.openError());
        raiseFailure(kExitCantOpen, concat(msg::kCantOpen, name), why);
    }
    sys::FileId id = reader.identity();
    if (sys::sameFile(output_, id)) {
        reader.close();
        raiseFailure(kExitCantOpen, {}, cause::kInputIsOutput, std::string(name.view()));
    }
    for (int i = 0; i < depth_; ++i) {
        if (sys::sameFile(open_[i], id)) {
            reader.close();
            std::string why(name.view());
            why += ": already being listed (recursive include)";
            raiseFailure(kExitCantOpen, concat(msg::kCantOpen, concat(name, msg::kRecursive)), why);
        }
    }
    open_[depth_++] = id;
}

void FileLister::writePageHeader(std::string_view name)
{
    ++state_.pageNumber;
    writer_.pageHeader(concat(concat(name, " Page "), str(state_.pageNumber)));
}

void FileLister::writeLine(const Str& line, bool byteOrderMark)
{
    std::string_view mark = byteOrderMark ? kByteOrderMark : std::string_view();
    if (!options_.numbering) {
        writer_.line(mark, line);
        return;
    }
    Str number = str(state_.lineNumber);
    if (number.size() + 2 + line.size() >= Str::kCapacity) {
        raiseRuntimeError(kErrorStringTooLong, "a line would reach 255 characters once numbered");
    }
    number.append(": ");
    number.append(mark);
    writer_.line(number, line);
}

void FileLister::list(std::string_view nameArg)
{
    const Str name(nameArg);
    LineReader reader(readers_);
    openSource(reader, name);
    const int depth = depth_ - 1;
    writer_.fileStart(name, depth);
    long lineInFile = 0;
    try {
        listLines(reader, name, lineInFile);
    } catch (Failure& failure) {
        // The innermost file that knows where it stopped names the place.
        if (failure.context.empty()) failure.context = lineContext(name, lineInFile);
        throw;
    }
    reader.close();
    --depth_;
    writer_.fileEnd(name, depth, options_.numbering);
}

void FileLister::listLines(LineReader& reader, const Str& name, long& lineInFile)
{
    state_.linesOnPage = options_.pageLength;
    Str line;
    Str include;
    CommentState comments;  // this file's own: includes start outside
    while (!reader.atEnd()) {
        ++lineInFile;
        if (!reader.readLine(line)) {
            raiseFailure(kExitUnreadable, concat(msg::kProblemReading, name), cause::kNoData);
        }
        if (reader.lineHeldZero() && warnings_ != nullptr) {
            warnings_->warn(lineContext(name, lineInFile),
                            "a byte 0 ends the line's text; the rest of the line is not listed");
        }
        if (options_.numbering) {
            ++state_.linesOnPage;
            state_.lineNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(state_.lineNumber) + 1u);
            if (state_.linesOnPage >= options_.pageLength) {
                writePageHeader(name);
                state_.linesOnPage = 2;
            }
        }
        // A byte-order mark in front of the first line is written out in
        // front of it again, but is not part of the code.
        bool mark = lineInFile == 1 && line.view().substr(0, kByteOrderMark.size()) == kByteOrderMark;
        if (mark) line.assign(line.view().substr(kByteOrderMark.size()));
        bool asRead = false;
        if (source_ != nullptr && source_->formattedLine(name.view(), lineInFile, line, asRead)) {
            // Laid out already.
        } else if (!options_.modernComments) {
            trimInPlace(line);
            if (!isBlank(line)) formatter_.format(line);
        } else {
            asRead = comments.pending() && formatter_.passesThrough(line, comments);
            if (!asRead) {
                trimInPlace(line);
                if (!isBlank(line)) formatter_.format(line, comments);
            }
        }
        bool isInclude = !asRead && options_.listIncludes && includeName(line, include, options_.modernComments);
        writeLine(line, mark);
        if (isInclude) list(include);
    }
}

}  // namespace kelvra
