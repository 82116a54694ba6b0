// html_writer.cpp - the outline of the listing and the page.
#include "lister/html_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "lister/file_lister.h"
#include "text/byte_scan.h"
#include "text/str.h"

namespace kelvra {

namespace {

enum TokenClass : std::uint8_t { kPlain, kCommand, kFunction, kString, kComment, kNumber };

constexpr std::string_view kOpenSpan[] = {"", "<span class=\"kw\">", "<span class=\"fn\">",
                                          "<span class=\"st\">", "<span class=\"cm\">", "<span class=\"nu\">"};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordChar(char c)
{
    return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How putText writes a byte: as itself, as one of four entities, as a
// numeric reference, or read in the code page.
enum EscapeClass : std::uint8_t { kAsIs, kEntity, kControl, kHigh };

constexpr std::array<std::uint8_t, 256> kEscapeClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 32; ++b) t[b] = kControl;
    t['\t'] = kAsIs;
    t['\f'] = kAsIs;
    t[127] = kControl;
    for (int b = 128; b < 256; ++b) t[b] = kHigh;
    t['&'] = kEntity;
    t['<'] = kEntity;
    t['>'] = kEntity;
    t['"'] = kEntity;
    return t;
}();

// What the highlighter's word loop needs to know of a byte.
enum WordByte : std::uint8_t { kBlank = 1, kMarkStart = 2, kParen = 4, kDigit = 8 };

constexpr std::array<std::uint8_t, 256> kWordByte = [] {
    std::array<std::uint8_t, 256> t{};
    t[' '] = kBlank;
    t['\''] = kMarkStart;
    t['"'] = kMarkStart;
    t['&'] = kMarkStart;
    t['('] = kParen;
    for (int b = '0'; b <= '9'; ++b) t[b] = kDigit;
    return t;
}();

constexpr std::array<std::uint8_t, 256> kLower = [] {
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    return t;
}();

// Whether one of the 8 bytes of word is written other than as itself:
// bytes 128 to 255, controls below 32 (tab and form feed too, which the
// byte-wise loop then copies), 127, '<', '>', '&' and '"'. A byte x has
// x | 2 == '>' only for '<' and '>', and x | 4 == '&' only for '"' and '&'.
inline bool needsEscape(std::uint64_t word)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    auto holds = [](std::uint64_t w, unsigned char v) {
        std::uint64_t x = w ^ (kOnes * v);
        return (x - kOnes) & ~x & kHighs;
    };
    const std::uint64_t below32 = (word - kOnes * 0x20) & ~word & kHighs;
    return ((word & kHighs) | below32 | holds(word, 0x7F) | holds(word | kOnes * 0x02, '>') |
            holds(word | kOnes * 0x04, '&')) != 0;
}

char* copyInto(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The opening tag of a class's span: all are as long, so the copy has a
// fixed size.
constexpr std::size_t kOpenSpanSize = 17;
static_assert(kOpenSpan[kCommand].size() == kOpenSpanSize && kOpenSpan[kNumber].size() == kOpenSpanSize);

char* openSpanInto(char* out, TokenClass c)
{
    std::memcpy(out, kOpenSpan[c].data(), kOpenSpanSize);
    return out + kOpenSpanSize;
}

std::string_view entityOf(unsigned char b)
{
    switch (b) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return "&quot;";
    }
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
p.cp{margin:0 0 .6rem;color:var(--dim);font-size:13px}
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
    used_ = static_cast<std::size_t>(escapeInto(buffer_ + used_, text) - buffer_);
}

char* HtmlWriter::escapeInto(char* out, std::string_view text) const
{
    // Most texts need no escaping at all: they are copied here, and the
    // first byte that needs more goes to escapeFrom.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (needsEscape(word)) return escapeFrom(out, p, end);
        std::memcpy(out, &word, 8);
        out += 8;
        p += 8;
    }
    while (p < end) {
        if (kEscapeClass[static_cast<unsigned char>(*p)] != kAsIs) return escapeFrom(out, p, end);
        *out++ = *p++;
    }
    return out;
}

char* HtmlWriter::escapeFrom(char* out, const char* p, const char* const end) const
{
    while (p < end) {
        // Eight bytes at a time while none needs more than a copy.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (needsEscape(word)) break;
            std::memcpy(out, &word, 8);
            out += 8;
            p += 8;
        }
        // Then byte by byte up to the first that does, or to the end.
        const char* const window = end - p < 8 ? end : p + 8;
        while (p < window && kEscapeClass[static_cast<unsigned char>(*p)] == kAsIs) *out++ = *p++;
        if (p == window) continue;
        const auto b = static_cast<unsigned char>(*p);
        const std::uint8_t kind = kEscapeClass[b];
        if (kind == kHigh) {
            if (codePage_->isUtf8()) {
                std::size_t n = validUtf8Length(std::string_view(p, static_cast<std::size_t>(end - p)));
                if (n != 0) {
                    std::memcpy(out, p, n);
                    out += n;
                    p += n;
                    continue;
                }
                out += encodeUtf8(kReplacementCharacter, out);
            } else {
                std::memcpy(out, high_->text[b - 128], high_->length[b - 128]);
                out += high_->length[b - 128];
            }
        } else if (kind == kControl) {
            // A control character cannot stand in the page as itself.
            out += std::snprintf(out, 7, "&#%u;", b);
        } else {
            out = copyInto(out, entityOf(b));
        }
        ++p;
    }
    return out;
}

void HtmlWriter::useCodePage(const CodePage& page)
{
    codePage_ = &page;
    for (const auto& table : highTables_) {
        if (table->page == &page) {
            high_ = table.get();
            return;
        }
    }
    auto table = std::make_unique<HtmlHighBytes>();
    table->page = &page;
    // UTF-8 has no table: its sequences are checked as they come.
    for (int i = 0; i < 128 && !page.isUtf8(); ++i) {
        std::string_view u = page.utf8Of(static_cast<unsigned char>(128 + i));
        char* text = table->text[i];
        std::size_t n = u.size();
        const auto c = u.size() == 1 ? static_cast<unsigned char>(u[0]) : 0x80;
        if (c == 0) {
            n = encodeUtf8(kReplacementCharacter, text);  // no character 0 in a page
        } else if (c < 0x80 && kEscapeClass[c] == kEntity) {
            std::string_view e = entityOf(c);
            std::memcpy(text, e.data(), e.size());
            n = e.size();
        } else if (c < 0x80 && kEscapeClass[c] == kControl) {
            n = static_cast<std::size_t>(std::snprintf(text, 8, "&#%u;", c));
        } else {
            std::memcpy(text, u.data(), n);
        }
        table->length[i] = static_cast<std::uint8_t>(n);
    }
    high_ = table.get();
    highTables_.push_back(std::move(table));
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

void HtmlWriter::putCodePages(const HtmlOutline& outline)
{
    // The code pages in the order their first files come.
    std::vector<std::string_view> pages;
    for (const OutlineFile& file : outline.files) {
        if (std::find(pages.begin(), pages.end(), file.codePage) == pages.end()) pages.push_back(file.codePage);
    }
    if (pages.empty()) return;
    put("<p class=\"cp\">");
    if (pages.size() == 1) {
        put("Code page: ");
        putUtf8(pages[0]);
    } else {
        put("Code pages: ");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) put("; ");
            putUtf8(pages[i]);
            put(" for ");
            bool first = true;
            for (const OutlineFile& file : outline.files) {
                if (file.codePage != pages[i]) continue;
                if (!first) put(", ");
                putText(file.name);
                first = false;
            }
        }
    }
    put("</p>\n");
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
    putCodePages(outline);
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
    depth_ = depth;
    comments_[depth] = CommentState();  // every file starts outside comments
    if (depth > 0) {
        closePre();
        put("<details open class=\"file\" id=\"f");
        putNumber(section);
        put("\"><summary>");
        putText(name);  // text of the including file, in its code page
        put("</summary>\n");
    }
    if (chooser_ != nullptr) {
        pages_[depth] = &chooser_->forFile(name);
        useCodePage(*pages_[depth]);
    }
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
    // A line is written straight into the buffer, into room made for the
    // most it can take: 6 bytes for a byte of text, and at most one span
    // (25 bytes of tags) for each.
    const std::size_t room = 32 * (numberPrefix.size() + text.size()) + 64;
    if (kBufferSize - used_ < room) flush();
    if (kBufferSize < room) {
        // Longer than any listed line can be.
        put(numberPrefix);
        putText(text);
        put("\n");
        return;
    }
    char* out = buffer_ + used_;
    if (!numberPrefix.empty()) {
        out = copyInto(out, "<span class=\"no\">");
        out = copyInto(out, numberPrefix);
        out = copyInto(out, "</span>");
    }
    out = settings_.modernComments ? highlightModern(out, text) : highlightInto(out, text);
    *out++ = '\n';
    used_ = static_cast<std::size_t>(out - buffer_);
}

void HtmlWriter::fileEnd(std::string_view, int depth, bool numbering)
{
    if (numbering) {
        if (!preOpen_) openPre(false);
        put("<span class=\"ff\">\f\n</span>");
    }
    closePre();
    if (depth > 0) put("</details>\n");
    depth_ = depth > 0 ? depth - 1 : 0;  // the including file goes on
    if (chooser_ != nullptr && depth > 0) useCodePage(*pages_[depth_]);
}

// The strings and the trailing "&&" comment of the line from f on, into
// cls: single-quoted pieces first, across the whole line, then
// double-quoted ones in what is left, a quote without partner running to
// the end of the line; then the first "&&" outside them.
void HtmlWriter::markStringsAndComment(std::string_view text, std::size_t f, std::uint8_t* cls)
{
    const std::size_t n = text.size();
    const char* t = text.data();
    auto nextOf = [&](char c, std::size_t from) {
        const void* q = from < n ? std::memchr(t + from, c, n - from) : nullptr;
        return q == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(q) - t);
    };
    for (std::size_t from = f;;) {
        std::size_t s = nextOf('\'', from);
        if (s == n) break;
        std::size_t e = nextOf('\'', s + 1);
        std::size_t end = e == n ? n : e + 1;
        std::memset(cls + s, kString, end - s);
        from = end;
    }
    for (std::size_t i = nextOf('"', f); i < n; i = nextOf('"', i)) {
        if (cls[i] != kPlain) {
            ++i;
            continue;
        }
        std::size_t j = nextOf('"', i + 1);
        while (j < n && cls[j] != kPlain) j = nextOf('"', j + 1);
        std::size_t end = j < n ? j + 1 : n;
        std::memset(cls + i, kString, end - i);
        i = end;
    }
    for (std::size_t i = nextOf('&', f); i + 1 < n; i = nextOf('&', i + 1)) {
        if (t[i + 1] == '&' && cls[i] == kPlain && cls[i + 1] == kPlain) {
            std::memset(cls + i, kComment, n - i);
            break;
        }
    }
}

// The strings and comments of the line from `from` on, into cls, as the
// modern rules read them; true when one of them is a "//" or "/* */"
// comment, the lines the formatter reads by these rules.
bool markModernPieces(std::string_view text, std::size_t from, std::uint8_t* cls)
{
    std::memset(cls + from, kPlain, text.size() - from);
    bool modern = false;
    ScannedPiece piece;
    while (nextPiece(text, from, piece)) {
        const bool string = piece.kind == PieceKind::String;
        modern |= !string && (piece.kind == PieceKind::BlockComment || text[piece.begin] == '/');
        std::memset(cls + piece.begin, string ? kString : kComment, piece.end - piece.begin);
        from = piece.end;
    }
    return modern;
}

char* HtmlWriter::highlightModern(char* out, std::string_view text)
{
    CommentState& state = comments_[depth_];
    std::uint8_t cls[Str::kCapacity + 1];
    auto wholeComment = [&] {
        if (text.empty()) return out;
        out = openSpanInto(out, kComment);
        out = escapeInto(out, text);
        return copyInto(out, "</span>");
    };
    if (state.inBlock) {
        // The lister wrote the line as read: a comment up to its "*/", code
        // after it.
        const std::size_t close = blockCommentEnd(text, 0);
        if (close == std::string_view::npos) return wholeComment();
        state.inBlock = endsInBlockComment(text, close);
        std::memset(cls, kComment, close);
        markModernPieces(text, close, cls);
        return highlightInto(out, text, cls, true);
    }
    if (state.inText) {
        if (!closesTextBlock(text)) return wholeComment();
        state.inText = false;  // the "endtext" line is formatted as any other
    }
    std::size_t f = 0;
    while (f < text.size() && (text[f] == ' ' || text[f] == '\t')) ++f;
    const std::string_view rest = text.substr(f);
    if (opensTextBlock(rest)) state.inText = true;
    if (rest.substr(0, 1) == "*" || rest.substr(0, 2) == "&&" || rest.find('/') == std::string_view::npos) {
        return highlightInto(out, text);  // no comment of the new kinds
    }
    state.inBlock = endsInBlockComment(text, f);
    std::size_t blank = text.find_first_not_of(' ');
    if (!markModernPieces(text, blank, cls)) return highlightInto(out, text);
    return highlightInto(out, text, cls);
}

// The classes of a listed line. Strings and comments are found as the
// formatter protects them: single-quoted pieces first, across the whole
// line, then double-quoted ones in what is left, a quote without partner
// running to the end of the line; then a trailing "&&" comment. A
// whole-line comment starts with "*" or "&&". Of the blank-separated words
// in the rest, a command word is marked whole, and in other words each
// piece up to a "(" that names a function; numbers are runs of digits
// (with their decimal points) standing alone.
char* HtmlWriter::highlightInto(char* out, std::string_view text, const std::uint8_t* marks, bool asRead) const
{
    const std::size_t n = text.size();
    std::size_t f = text.find_first_not_of(' ');
    if (f == std::string_view::npos) return escapeInto(out, text);
    out = escapeInto(out, text.substr(0, f));
    std::string_view rest = text.substr(f);
    if (asRead) {
        // Written as read: no whole-line comment, no directive.
    } else if (rest[0] == '*' || rest.substr(0, 2) == "&&") {
        out = copyInto(out, "<span class=\"cm\">");
        out = escapeInto(out, rest);
        return copyInto(out, "</span>");
    }
    if (!asRead && rest[0] == '#') {
        Str name;
        if (FileLister::includeName(text, name)) {
            if (settings_.listIncludes) {
                out = copyInto(out, "<a class=\"pp\" href=\"#f");
                // The section the lister opens next.
                out = std::to_chars(out, out + 24, static_cast<std::int64_t>(sections_)).ptr;
                out = copyInto(out, "\">");
                out = escapeInto(out, rest);
                return copyInto(out, "</a>");
            }
            out = copyInto(out, "<span class=\"pp\">");
            out = escapeInto(out, rest);
            return copyInto(out, "</span>");
        }
    }

    // The text is written as it is classed, left to right: plain text
    // waits in [plainFrom, here) until a span comes or the line ends.
    const char* t = text.data();
    std::size_t plainFrom = f;
    auto span = [&](std::size_t from, std::size_t to, TokenClass c) {
        if (plainFrom < from) out = escapeInto(out, text.substr(plainFrom, from - plainFrom));
        out = openSpanInto(out, c);
        out = escapeInto(out, text.substr(from, to - from));
        out = copyInto(out, "</span>");
        plainFrom = to;
    };

    // Strings and comments are marked in cls when the first byte that can
    // begin one comes: most lines hold no quote and no "&", and before
    // that byte everything is plain.
    std::uint8_t cls[Str::kCapacity + 1];
    bool marked = marks != nullptr;
    if (marked) std::memcpy(cls + f, marks + f, n - f);

    for (std::size_t i = f; i < n;) {
        if (marked && cls[i] != kPlain) {
            std::size_t j = i + 1;
            while (j < n && cls[j] == cls[i]) ++j;
            span(i, j, static_cast<TokenClass>(cls[i]));
            i = j;
            continue;
        }
        if (t[i] == ' ') {
            ++i;
            continue;
        }
        // One word, up to a blank or a string or comment: its lower case
        // and hash, and whether it holds a "(" or a digit.
        const std::size_t a = i;
        char low[Str::kCapacity + 1];
        std::uint32_t hash = kHashSeed;
        std::uint8_t kinds = 0;
        for (; i < n; ++i) {
            const auto c = static_cast<unsigned char>(t[i]);
            const std::uint8_t kind = kWordByte[c];
            if (kind & (kBlank | kMarkStart)) {
                if (kind & kBlank) break;
                if (!marked) {
                    std::memset(cls + f, kPlain, n - f);
                    markStringsAndComment(text, f, cls);
                    marked = true;
                }
                if (cls[i] != kPlain) break;
            }
            const char l = static_cast<char>(kLower[c]);
            low[i - a] = l;
            hash = hashStep(hash, l);
            kinds |= kind;
        }
        const bool paren = (kinds & kParen) != 0;
        const bool digit = (kinds & kDigit) != 0;
        const std::size_t size = i - a;
        if (size <= kEntryLength && commands_.findWord(std::string_view(low, size), hash) != nullptr) {
            span(a, i, kCommand);
            continue;
        }
        if (!paren && !digit) continue;
        // Each piece up to a "(" that names a function; in the other
        // pieces, and after the last "(", the numbers.
        for (std::size_t p = a; p < i;) {
            std::size_t e = p;
            while (e < i && t[e] != '(') ++e;
            const std::size_t len = e - p;
            if (e < i && len != 0 && len + 1 <= kEntryLength &&
                functions_.contains(std::string_view(low + (p - a), len + 1))) {
                // The piece's lower case stands in low, and "(" after it.
                span(p, e, kFunction);
            } else if (digit) {
                for (std::size_t k = p; k < e;) {
                    if (!isDigit(t[k]) || (k > a && isWordChar(t[k - 1]))) {
                        ++k;
                        continue;
                    }
                    std::size_t j = k;
                    while (j < e && (isDigit(t[j]) || t[j] == '.')) ++j;
                    if (j == i || !isWordChar(t[j])) span(k, j, kNumber);
                    k = j;
                }
            }
            p = e + 1;
        }
    }
    if (plainFrom < n) out = escapeInto(out, text.substr(plainFrom));
    return out;
}

}  // namespace kelvra
