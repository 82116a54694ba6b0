// fuzz_html.cpp - the HTML page of arbitrary programs, against the reference
// model's listing.
//
// Input: four control bytes, then sections separated by the line "~~~"
// (the bytes LF ~ ~ ~ LF): commands.txt, function.txt, main.prg, inc.hdr.
//   byte 0  bit 0 includes (/I), bit 1 strips comments (/S), bit 2 the
//           modern comment rules (/M), bit 3 pages and line numbers (/P)
//   byte 1  case settings: command, function, variable (each 0 to 3)
//   byte 2  tab size (0 to 9)
//   byte 3  page length (1 to 99)
//
// The program lists main.prg from an in-memory file system through the
// page's writers, as `kelvra --html --encoding=latin1` does: the body, then
// the head with the list of files. Checked: the program stops exactly when
// the model's listing does, with its exit code; otherwise the page is well
// formed (every element closed in order, no script, no "<" or ">" in text
// and no "&" that starts no character reference, in text and in attribute
// values), and the text of its <pre> elements, with the tags taken out and
// the references read back, is the model's listing line for line (a
// byte-order mark in front of a file counts as its three bytes).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/indenter.h"
#include "format/line_formatter.h"
#include "fuzz_support.h"
#include "lister/file_lister.h"
#include "lister/html_writer.h"
#include "lister/listing_writer.h"
#include "support/memory_fs.h"
#include "support/reference_model.h"
#include "text/code_page.h"
#include "text/failure.h"
#include "text/line_reader.h"
#include "text/output.h"
#include "wordsets/command_set.h"
#include "wordsets/function_set.h"
#include "wordsets/word_set_loader.h"

namespace {

void noEnvironment(kelvra::sys::Visitor, void*) {}


// The UTF-8 of a code point.
void putUtf8(std::string& out, unsigned long c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isDigit(char c, bool hex)
{
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// Text between tags: no "<" or ">", every "&" a reference; read back into
// out.
void readText(std::string_view text, std::string& out)
{
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&apos;", '\''}};
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        FUZZ_CHECK(c != '<' && c != '>');
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        bool named = false;
        for (const auto& [entity, value] : kNamed) {
            if (text.substr(i, entity.size()) == entity) {
                out += value;
                i += entity.size();
                named = true;
                break;
            }
        }
        if (named) continue;
        FUZZ_CHECK(text.substr(i, 2) == "&#");
        std::size_t j = i + 2;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex) ++j;
        const std::size_t digits = j;
        while (j < text.size() && isDigit(text[j], hex)) ++j;
        FUZZ_CHECK(j > digits && j - digits <= 7 && j < text.size() && text[j] == ';');
        putUtf8(out, std::stoul(std::string(text.substr(digits, j - digits)), nullptr, hex ? 16 : 10));
        i = j + 1;
    }
}

bool isVoid(std::string_view name)
{
    for (std::string_view v : {"meta", "link", "br", "hr", "img", "input", "col", "wbr", "source"}) {
        if (name == v) return true;
    }
    return false;
}

// Checks the page and returns the text of its <pre> elements.
std::string preText(std::string_view page)
{
    std::vector<std::string> open;
    std::string text;
    int inPre = 0;
    std::size_t i = 0;
    std::string scratch;
    while (i < page.size()) {
        std::size_t lt = page.find('<', i);
        std::string_view between = page.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i);
        scratch.clear();
        readText(between, scratch);
        if (inPre > 0) text += scratch;
        if (lt == std::string_view::npos) break;
        if (page.substr(lt, 4) == "<!--") {
            std::size_t end = page.find("-->", lt + 4);
            FUZZ_CHECK(end != std::string_view::npos);
            i = end + 3;
            continue;
        }
        if (page.substr(lt, 2) == "<!") {  // the doctype
            FUZZ_CHECK(open.empty() && text.empty());
            std::size_t end = page.find('>', lt);
            FUZZ_CHECK(end != std::string_view::npos);
            i = end + 1;
            continue;
        }
        // The tag: its name, then attributes whose values are quoted.
        std::size_t j = lt + 1;
        const bool closing = j < page.size() && page[j] == '/';
        if (closing) ++j;
        std::size_t nameBegin = j;
        while (j < page.size() && ((page[j] >= 'a' && page[j] <= 'z') || (page[j] >= '0' && page[j] <= '9'))) ++j;
        const std::string name(page.substr(nameBegin, j - nameBegin));
        FUZZ_CHECK(!name.empty() && name != "script");
        bool selfClosed = false;
        for (;;) {
            FUZZ_CHECK(j < page.size());
            const char c = page[j];
            if (c == '>') break;
            FUZZ_CHECK(c != '<');
            if (c == '"') {
                std::size_t close = page.find('"', j + 1);
                FUZZ_CHECK(close != std::string_view::npos);
                scratch.clear();
                readText(page.substr(j + 1, close - j - 1), scratch);
                j = close + 1;
                continue;
            }
            FUZZ_CHECK(c != '\'' && c != '&');
            selfClosed = c == '/';
            ++j;
        }
        i = j + 1;
        if (closing) {
            FUZZ_CHECK(!open.empty() && open.back() == name);
            open.pop_back();
            if (name == "pre") --inPre;
            continue;
        }
        if (name == "style") {
            std::size_t end = page.find("</style>", i);
            FUZZ_CHECK(end != std::string_view::npos);
            FUZZ_CHECK(page.substr(i, end - i).find('<') == std::string_view::npos);
            i = end + 8;
            continue;
        }
        if (isVoid(name) || selfClosed) continue;
        open.push_back(name);
        if (name == "pre") {
            ++inPre;
            if (i < page.size() && page[i] == '\n') ++i;  // a line break right after <pre> is no text
        }
    }
    FUZZ_CHECK(open.empty());
    return text;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to)
{
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
}

struct Run {
    kelvra::ListerOptions options;
    kelvra::CommandSet commands;
    kelvra::FunctionSet functions;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 4) return 0;
    static kelvra::CodePage latin1;
    static const bool loaded = latin1.load("latin1");
    FUZZ_CHECK(loaded);
    const std::vector<std::string_view> section =
        kelvra::fuzz::sections(std::string_view(reinterpret_cast<const char*>(bytes) + 4, size - 4));
    kelvra::test::MemoryFs fs("/proj");
    fs.writeFile("commands.txt", section[0]);
    fs.writeFile("function.txt", section[1]);
    fs.writeFile("main.prg", section[2]);
    fs.writeFile("inc.hdr", section[3]);

    auto run = std::make_unique<Run>();
    kelvra::ListerOptions& o = run->options;
    o.listIncludes = (bytes[0] & 1) != 0;
    o.stripComments = (bytes[0] & 2) != 0;
    o.modernComments = (bytes[0] & 4) != 0;
    o.numbering = (bytes[0] & 8) != 0;
    o.commandCase = bytes[1] & 3;
    o.functionCase = (bytes[1] >> 2) & 3;
    o.variableCase = (bytes[1] >> 4) & 3;
    o.tabSize = bytes[2] % 10;
    o.pageLength = static_cast<std::uint16_t>(1 + bytes[3] % 99);

    // The program: the body through the counting and the page's writers,
    // then the head.
    kelvra::fuzz::MemorySink bodySink;
    kelvra::fuzz::MemorySink headSink;
    int code = 0;
    {
        kelvra::test::MemoryFsOps files(fs, kelvra::fuzz::quietOps(kelvra::sys::platformOps()));
        kelvra::sys::Ops ops = files.table();
        ops.forEachEnvironment = noEnvironment;
        kelvra::ReaderTable readers(ops);
        kelvra::HtmlSettings settings;
        settings.title = "main.prg";
        settings.pageLength = o.numbering ? o.pageLength : 0;
        settings.listIncludes = o.listIncludes;
        settings.modernComments = o.modernComments;
        try {
            kelvra::loadCommandSet(readers, "commands.txt", run->commands);
            kelvra::loadFunctionSet(readers, "function.txt", run->functions);
            kelvra::HtmlOutline outline;
            kelvra::Output bodyOut(bodySink);
            kelvra::OutlineWriter counter(outline);
            auto body = std::make_unique<kelvra::HtmlWriter>(bodyOut, settings, latin1, run->commands, run->functions);
            kelvra::BothWriters both(counter, *body);
            kelvra::Indenter indenter;
            kelvra::ListingState state;
            auto formatter = std::make_unique<kelvra::LineFormatter>(o, run->commands, run->functions, indenter);
            kelvra::FileLister lister(readers, o, state, *formatter, both);
            lister.setOutputFile(kelvra::sys::FileId{});
            lister.list("main.prg");
            body->end();
            FUZZ_CHECK(bodyOut.flush());
            kelvra::Output headOut(headSink);
            auto head = std::make_unique<kelvra::HtmlWriter>(headOut, settings, latin1, run->commands, run->functions);
            head->head(outline);
            FUZZ_CHECK(headOut.flush());
        } catch (const kelvra::Failure& failure) {
            code = failure.exitCode;
        }
        FUZZ_CHECK(kelvra::test::MemoryFsOps::openHandles() == 0);
    }

    // The model's listing with the same options.
    kelvra::reference::Run model;
    model.fs = &fs;
    model.programPath = "/proj/kelvra";
    model.args = {"main.prg"};
    if (o.listIncludes) model.args.emplace_back("/i");
    if (o.stripComments) model.args.emplace_back("/s");
    if (o.modernComments) model.args.emplace_back("/m");
    if (o.numbering) model.args.push_back("/p" + std::to_string(o.pageLength));
    model.args.push_back("/c" + std::to_string(o.commandCase));
    model.args.push_back("/f" + std::to_string(o.functionCase));
    model.args.push_back("/v" + std::to_string(o.variableCase));
    model.args.push_back("/t" + std::to_string(o.tabSize));
    const kelvra::reference::Outcome expected = kelvra::reference::runProgram(model);
    FUZZ_CHECK(code == expected.code);
    if (code != 0) return 0;

    // Each listed line as the page must hold it: its bytes read in latin1,
    // a line break after it.
    std::string lines;
    std::size_t pos = 0;
    FUZZ_CHECK(expected.out.compare(0, 2, "\r\n") == 0);
    while (pos < expected.out.size()) {
        std::size_t end = expected.out.find("\r\n", pos + 2);
        if (end == std::string::npos) end = expected.out.size();
        for (std::size_t k = pos + 2; k < end; ++k) putUtf8(lines, static_cast<unsigned char>(expected.out[k]));
        lines += '\n';
        pos = end;
    }
    const std::string page = headSink.text + bodySink.text;
    std::string text = preText(page);
    // A byte-order mark in front of a file's first line is the character
    // U+FEFF on the page, where latin1 reads its three bytes as three
    // letters: both count as one and the same mark.
    replaceAll(text, "\xEF\xBB\xBF", "<mark>");
    replaceAll(text, "\xC3\xAF\xC2\xBB\xC2\xBF", "<mark>");
    replaceAll(lines, "\xC3\xAF\xC2\xBB\xC2\xBF", "<mark>");
    if (text != lines) kelvra::fuzz::showDifference(text, lines);
    FUZZ_CHECK(text == lines);
    return 0;
}
