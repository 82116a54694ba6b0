// html_writer.cpp - the outline of the listing and the page.
#include "lister/html_writer.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "lister/file_lister.h"
#include "text/str.h"

namespace kelvra {

namespace {

enum TokenClass : std::uint8_t { kPlain, kCommand, kFunction, kString, kComment, kNumber };

constexpr std::string_view kClassNames[] = {"", "kw", "fn", "st", "cm", "nu"};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordChar(char c)
{
    return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Columns the text takes with tab stops every kHtmlTabSize columns.
std::size_t columns(std::size_t start, std::string_view text)
{
    std::size_t col = start;
    for (char c : text) {
        col = c == '\t' ? (col / kHtmlTabSize + 1) * kHtmlTabSize : col + 1;
    }
    return col;
}

// The stylesheet. Colours are variables so that the dark and the print
// schemes only change the values.
constexpr std::string_view kStyle = R"(:root{color-scheme:light dark;--bg:#fcfcfa;--fg:#1f2328;--dim:#87909a;--rule:#d5d9de;--kw:#0a58a8;--fn:#8a36b8;--st:#1d7a2a;--cm:#6b737c;--nu:#b25000;--pp:#b3261e}
@media (prefers-color-scheme:dark){:root{--bg:#1a1c20;--fg:#e2e4e8;--dim:#7b828c;--rule:#3b4048;--kw:#6cb6ff;--fn:#d2a8ff;--st:#8ddb8c;--cm:#8d96a0;--nu:#f4a55e;--pp:#ff8f87}}
body{margin:0;padding:1rem 1.5rem 3rem;background:var(--bg);color:var(--fg);font:15px/1.45 system-ui,-apple-system,"Segoe UI",sans-serif}
h1{font-size:1.2rem;margin:0 0 .6rem}
nav.files table{border-collapse:collapse;margin:0 0 1.2rem;font-size:14px}
nav.files th,nav.files td{padding:.1rem 1.2rem .1rem 0;text-align:left}
nav.files td.n{text-align:right;font-variant-numeric:tabular-nums}
nav.files a{color:inherit}
pre{margin:0;font:13px/1.35 ui-monospace,"DejaVu Sans Mono","Cascadia Mono",Menlo,Consolas,monospace;tab-size:8;-moz-tab-size:8;white-space:pre;overflow-x:auto}
pre.page{border-top:1px dashed var(--rule);margin-top:.5em;padding-top:.35em}
main>pre.page:first-child{border-top:0;margin-top:0;padding-top:0}
.no{color:var(--dim);user-select:none;-webkit-user-select:none}
.ff{display:none}
.hd{font-weight:700}
.kw{color:var(--kw);font-weight:600}
.fn{color:var(--fn)}
.st{color:var(--st)}
.cm{color:var(--cm);font-style:italic}
.nu{color:var(--nu)}
.pp{color:var(--pp)}
a.pp{text-decoration:none}
a.pp:hover{text-decoration:underline}
details.file{border-left:3px solid var(--rule);margin:.2em 0;padding-left:.8em}
details.file>summary{cursor:pointer;color:var(--dim);font:600 13px/1.35 system-ui,sans-serif;user-select:none;-webkit-user-select:none}
@media print{
@page{margin:10mm}
:root{color-scheme:light;--bg:#fff;--fg:#000;--dim:#666;--rule:#999;--kw:#003a80;--fn:#5c1a85;--st:#135a1c;--cm:#555;--nu:#7a3600;--pp:#8a1a14}
body{padding:0;background:#fff}
header{display:none}
pre{overflow:visible;white-space:pre-wrap;overflow-wrap:anywhere}
pre.page{border-top:0;margin-top:0;padding-top:0}
details.file{border-left:0;margin:0;padding-left:0}
)";

}  // namespace

// --- the outline --------------------------------------------------------------

void OutlineWriter::fileStart(std::string_view name, int depth)
{
    std::string key(name);
    auto found = known_.find(key);
    std::size_t index;
    if (found == known_.end()) {
        index = outline_.files.size();
        OutlineFile file;
        file.name = key;
        file.depth = depth;
        file.section = sections_;
        file.lines = -1;
        outline_.files.push_back(std::move(file));
        known_.emplace(std::move(key), index);
    } else {
        index = found->second;
    }
    ++outline_.files[index].listings;
    ++sections_;
    open_[depth] = index;
    counted_[depth] = 0;
    depth_ = depth;
}

void OutlineWriter::pageHeader(std::string_view header)
{
    measure(0, header);
}

void OutlineWriter::line(std::string_view numberPrefix, std::string_view text)
{
    ++counted_[depth_];
    measure(numberPrefix.size(), text);
}

void OutlineWriter::fileEnd(std::string_view, int depth, bool)
{
    OutlineFile& file = outline_.files[open_[depth]];
    if (file.lines < 0) file.lines = counted_[depth];
    depth_ = depth > 0 ? depth - 1 : 0;  // the including file goes on
}

void OutlineWriter::measure(std::size_t prefix, std::string_view text)
{
    std::size_t width = text.find('\t') == std::string_view::npos ? prefix + text.size()
                                                                   : columns(prefix, text);
    if (width > outline_.widest) outline_.widest = width;
}

// --- the page -------------------------------------------------------------------

void HtmlWriter::flush()
{
    if (used_ == 0) return;
    std::size_t n = used_;
    used_ = 0;
    out_.printText(std::string_view(buffer_, n));
}

void HtmlWriter::put(std::string_view text)
{
    if (kBufferSize - used_ < text.size()) {
        flush();
        if (text.size() > kBufferSize) {
            out_.printText(text);
            return;
        }
    }
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
}

void HtmlWriter::putNumber(std::int64_t n)
{
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, n);
    put(std::string_view(digits, static_cast<std::size_t>(r.ptr - digits)));
}

void HtmlWriter::putText(std::string_view text)
{
    // At most 6 bytes for one byte of text ("&#127;").
    if (kBufferSize - used_ < text.size() * 6) flush();
    if (kBufferSize < text.size() * 6) {
        putText(text.substr(0, text.size() / 2));
        putText(text.substr(text.size() / 2));
        return;
    }
    char* out = buffer_ + used_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 128) {
            if (codePage_.isUtf8()) {
                std::size_t n = validUtf8Length(text.substr(i));
                if (n != 0) {
                    std::memcpy(out, text.data() + i, n);
                    out += n;
                    i += n - 1;
                    continue;
                }
                out += encodeUtf8(kReplacementCharacter, out);
                continue;
            }
            std::string_view u = codePage_.utf8Of(b);
            std::memcpy(out, u.data(), u.size());
            out += u.size();
            continue;
        }
        switch (b) {
        case '&': std::memcpy(out, "&amp;", 5); out += 5; break;
        case '<': std::memcpy(out, "&lt;", 4); out += 4; break;
        case '>': std::memcpy(out, "&gt;", 4); out += 4; break;
        case '"': std::memcpy(out, "&quot;", 6); out += 6; break;
        default:
            if ((b < 32 && b != '\t' && b != '\f') || b == 127) {
                // A control character cannot stand in the page as itself.
                out += std::snprintf(out, 7, "&#%u;", b);
            } else {
                *out++ = static_cast<char>(b);
            }
        }
    }
    used_ = static_cast<std::size_t>(out - buffer_);
}

void HtmlWriter::putUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b >= 128 ? validUtf8Length(text.substr(i)) : 1;
        if (n == 0) {
            put("\xEF\xBF\xBD");
            ++i;
            continue;
        }
        if (n == 1) {
            putText(text.substr(i, 1));
        } else {
            put(text.substr(i, n));
        }
        i += n;
    }
}

void HtmlWriter::putStyle(const HtmlOutline& outline)
{
    put("<style>\n");
    put(kStyle);
    // Under pages, each listing page is a sheet, and the type is sized so
    // that the longest page fits the smaller of A4 and Letter: 259.4 mm by
    // 190 mm inside the margins. A sheet holds the header, the page's
    // lines and, at the start of an included file, its name; 1.26 line
    // heights a line leave room for rounding.
    if (settings_.pageLength != 0) {
        std::int64_t lines = settings_.pageLength < 3 ? 3 : settings_.pageLength;
        lines += 1;
        std::int64_t um = 259400 * 1000 / (lines * 1260);
        if (outline.widest != 0) {
            std::int64_t byWidth = 190000 * 1000 / (static_cast<std::int64_t>(outline.widest) * 610);
            if (byWidth < um) um = byWidth;
        }
        if (um > 3700) um = 3700;
        if (um < 1) um = 1;
        put("pre,details.file>summary{font-size:");
        putNumber(um / 1000);
        put(".");
        char frac[4] = {static_cast<char>('0' + um / 100 % 10), static_cast<char>('0' + um / 10 % 10),
                        static_cast<char>('0' + um % 10), 0};
        put(std::string_view(frac, 3));
        put("mm;line-height:1.2}\n");
        put("pre.page,details.file{break-before:page}\n");
        put("main>pre.page:first-child,details.file>pre.page:first-of-type{break-before:auto}\n");
    } else {
        put("pre,details.file>summary{font-size:9pt;line-height:1.2}\n");
    }
    put("}\n</style>\n");
}

void HtmlWriter::putFileList(const HtmlOutline& outline)
{
    put("<nav class=\"files\" aria-label=\"Files\">\n<table>\n"
        "<thead><tr><th>File</th><th>Lines</th><th>Listed</th></tr></thead>\n<tbody>\n");
    for (const OutlineFile& file : outline.files) {
        put("<tr><td");
        if (file.depth > 0) {
            put(" style=\"padding-left:");
            putNumber(file.depth * 3 / 2);  // 1.5em a level
            put(file.depth % 2 ? ".5em\"" : "em\"");
        }
        put("><a href=\"#f");
        putNumber(file.section);
        put("\">");
        putText(file.name);
        put("</a></td><td class=\"n\">");
        putNumber(file.lines < 0 ? 0 : file.lines);
        put("</td><td class=\"n\">");
        putNumber(file.listings);
        put("</td></tr>\n");
    }
    put("</tbody>\n</table>\n</nav>\n");
}

void HtmlWriter::head(const HtmlOutline& outline)
{
    put("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    putUtf8(settings_.title);
    put("</title>\n");
    putStyle(outline);
    put("</head>\n<body>\n<header>\n<h1>");
    putUtf8(settings_.title);
    put("</h1>\n");
    if (settings_.listIncludes) putFileList(outline);
    put("</header>\n<main id=\"f0\">\n");
    flush();
}

void HtmlWriter::end()
{
    closePre();
    put("</main>\n</body>\n</html>\n");
    flush();
}

void HtmlWriter::openPre(bool page)
{
    // The parser drops a line break right after <pre>: one is given to it,
    // so that a first empty line stays.
    put(page ? "<pre class=\"page\">\n" : "<pre>\n");
    preOpen_ = true;
}

void HtmlWriter::closePre()
{
    if (!preOpen_) return;
    put("</pre>\n");
    preOpen_ = false;
}

void HtmlWriter::fileStart(std::string_view name, int depth)
{
    const int section = sections_++;
    if (depth == 0) return;
    closePre();
    put("<details open class=\"file\" id=\"f");
    putNumber(section);
    put("\"><summary>");
    putText(name);
    put("</summary>\n");
}

void HtmlWriter::pageHeader(std::string_view header)
{
    closePre();
    openPre(true);
    put("<span class=\"ff\">\f\n</span><span class=\"hd\">");
    putText(header);
    put("</span>\n");
}

void HtmlWriter::line(std::string_view numberPrefix, std::string_view text)
{
    if (!preOpen_) openPre(false);
    if (!numberPrefix.empty()) {
        put("<span class=\"no\">");
        put(numberPrefix);
        put("</span>");
    }
    putHighlighted(text);
    put("\n");
}

void HtmlWriter::fileEnd(std::string_view, int depth, bool numbering)
{
    if (numbering) {
        if (!preOpen_) openPre(false);
        put("<span class=\"ff\">\f\n</span>");
    }
    closePre();
    if (depth > 0) put("</details>\n");
}

// The classes of a listed line. Strings and comments are found as the
// formatter protects them: single-quoted pieces first, across the whole
// line, then double-quoted ones in what is left, a quote without partner
// running to the end of the line; then a trailing "&&" comment. A
// whole-line comment starts with "*" or "&&". Of the blank-separated words
// in the rest, a command word is marked whole, and in other words each
// piece up to a "(" that names a function; numbers are runs of digits
// (with their decimal points) standing alone.
void HtmlWriter::putHighlighted(std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t f = text.find_first_not_of(' ');
    if (f == std::string_view::npos) {
        putText(text);
        return;
    }
    putText(text.substr(0, f));
    std::string_view rest = text.substr(f);
    if (rest[0] == '*' || rest.substr(0, 2) == "&&") {
        put("<span class=\"cm\">");
        putText(rest);
        put("</span>");
        return;
    }
    if (rest[0] == '#') {
        Str name;
        if (FileLister::includeName(text, name)) {
            if (settings_.listIncludes) {
                put("<a class=\"pp\" href=\"#f");
                putNumber(sections_);  // the section the lister opens next
                put("\">");
                putText(rest);
                put("</a>");
            } else {
                put("<span class=\"pp\">");
                putText(rest);
                put("</span>");
            }
            return;
        }
    }

    std::uint8_t cls[Str::kCapacity + 1];
    std::memset(cls, kPlain, n);
    auto mark = [&](std::size_t from, std::size_t to, TokenClass c) {
        std::memset(cls + from, c, to - from);
    };
    for (std::size_t from = f;;) {
        std::size_t s = text.find('\'', from);
        if (s == std::string_view::npos) break;
        std::size_t e = text.find('\'', s + 1);
        std::size_t end = e == std::string_view::npos ? n : e + 1;
        mark(s, end, kString);
        from = end;
    }
    for (std::size_t i = f; i < n;) {
        if (cls[i] != kPlain || text[i] != '"') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && (cls[j] != kPlain || text[j] != '"')) ++j;
        std::size_t end = j < n ? j + 1 : n;
        mark(i, end, kString);
        i = end;
    }
    for (std::size_t i = f; i + 1 < n; ++i) {
        if (cls[i] == kPlain && cls[i + 1] == kPlain && text[i] == '&' && text[i + 1] == '&') {
            mark(i, n, kComment);
            break;
        }
    }
    for (std::size_t i = f; i < n;) {
        if (text[i] == ' ' || cls[i] != kPlain) {
            ++i;
            continue;
        }
        const std::size_t a = i;
        while (i < n && text[i] != ' ' && cls[i] == kPlain) ++i;
        const std::string_view word = text.substr(a, i - a);
        char low[kEntryLength + 1];
        if (word.size() <= kEntryLength) {
            for (std::size_t k = 0; k < word.size(); ++k) low[k] = lower(word[k]);
            if (commands_.find(std::string_view(low, word.size())) != nullptr) {
                mark(a, i, kCommand);
                continue;
            }
        }
        for (std::size_t p = a, k = a; k < i; ++k) {
            if (text[k] != '(') continue;
            std::size_t len = k - p;
            if (len != 0 && len + 1 <= kEntryLength) {
                for (std::size_t q = 0; q < len; ++q) low[q] = lower(text[p + q]);
                low[len] = '(';
                if (functions_.contains(std::string_view(low, len + 1))) mark(p, k, kFunction);
            }
            p = k + 1;
        }
        for (std::size_t k = a; k < i;) {
            if (cls[k] != kPlain || !isDigit(text[k]) || (k > a && isWordChar(text[k - 1]))) {
                ++k;
                continue;
            }
            std::size_t j = k;
            while (j < i && (isDigit(text[j]) || text[j] == '.')) ++j;
            if (j == i || !isWordChar(text[j])) mark(k, j, kNumber);
            k = j;
        }
    }

    for (std::size_t i = f; i < n;) {
        std::size_t j = i + 1;
        while (j < n && cls[j] == cls[i]) ++j;
        if (cls[i] == kPlain) {
            putText(text.substr(i, j - i));
        } else {
            put("<span class=\"");
            put(kClassNames[cls[i]]);
            put("\">");
            putText(text.substr(i, j - i));
            put("</span>");
        }
        i = j;
    }
}

}  // namespace kelvra
