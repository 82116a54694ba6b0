// file_formatter.cpp - splitting a file into lines and line ends, and
// formatting each line.
//
// A line ends at CR together with the LFs right after it, or at an LF that
// follows no CR: the same lines the listing reads. The data ends at the
// first Ctrl-Z; what follows it, the Ctrl-Z too, is copied unchanged.
//
// The file goes through a window of lines at a time (about a MiB, whole
// statements; in the structured layout ending where no whole-line comment
// waits for the next line of code, and under the spacing after a line that
// no neighbour can line a token up with): the
// lexer reads the window, finding the lines kept as read, the case policy
// rewrites the words of a copy of it, the lines are laid out from that copy
// and the safety check compares the window's result with it; the lexer,
// the policy, the layout and the check carry their state from window to
// window, so the result is the same as for one window, and the memory
// beyond the file and its result is a window's. Only the names the file
// defines are read from the whole file first, in a pass of the lexer of
// its own. A line longer than 255 bytes keeps its layout as read.
//
// Where the listing would stop with run-time error 303 (a formatted line
// would reach 255 characters: once indented, or when one word is so long
// that working on it would), the line formatter raises a Failure; here the
// line is kept as read, with a warning, and the rest of the file is
// formatted.
#include "format/file_formatter.h"

#include <cstring>
#include <optional>

#include "format/case_converter.h"
#include "syntax/equivalence.h"
#include "syntax/line_summary.h"
#include "text/failure.h"
#include "text/line_reader.h"

namespace kelvra {

namespace {

bool isBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanksAndTabs(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isBlankOrTab(text[b])) ++b;
    while (e > b && isBlankOrTab(text[e - 1])) --e;
    return text.substr(b, e - b);
}

}  // namespace

FormatOptions FileFormatter::layoutOptions(FormatOptions options)
{
    options.commandCase = kCaseAsIs;
    options.functionCase = kCaseAsIs;
    options.variableCase = kCaseAsIs;
    options.stripComments = false;
    return options;
}

bool FileFormatter::formatLine(std::string_view text, std::string& out)
{
    if (text.size() > kLongestFormatted) return false;  // kept as read; it sets no tab command
    std::string_view trimmed = trimBlanksAndTabs(text);
    if (trimmed.empty()) return true;
    Str line(trimmed);
    const Indenter indenterBefore = indenter_;
    const CommentState commentsBefore = comments_;
    try {
        lines_.format(line, comments_);
    } catch (const Failure& failure) {
        warnings_.push_back({lineNumber_, failure.cause + "; kept as read"});
        keepAsRead(indenterBefore, commentsBefore);
        return false;
    }
    out.append(line.view());
    return true;
}

void FileFormatter::keepAsRead(const Indenter& before, const CommentState& commentsBefore)
{
    // The failure may come after the indentation was moved for this line:
    // start again from before it, with the tab command the words set, and
    // move it as for an empty line.
    const std::uint16_t tabCommand = indenter_.pending();
    indenter_ = before;
    indenter_.setPending(tabCommand);
    Str none;
    try {
        indenter_.apply(none, settings_.options.tabSize);
    } catch (const Failure&) {
        // Indented 255 or more: every line from here on is kept as read.
        indenter_.setPending(kTabNone);
    }
    comments_ = commentsBefore;
}

bool FileFormatter::collectNames(std::string_view in, HeaderSource* headers, bool quickNames)
{
    names_.clear();
    variables_.clear();
    includes_.clear();
    missing_.clear();
    directives_.clear();
    directivesSeen_ = 0;
    if (!needsNames()) return false;
    if (quickNames) {
        collectDirectiveNames(in);
    } else {
        // A window of lines at a time, each statement whole: a directive
        // and its continuation lines are read together.
        const std::size_t dataEnd = std::min(in.find(kCtrlZ), in.size());
        syntax::Lexer lexer(syntax::LexOptions{settings_.options.modernComments});
        for (std::size_t pos = 0; pos < dataEnd;) {
            const std::size_t begin = pos;
            tokens_.clear();
            pos = syntax::lexLines(in, pos, dataEnd, {begin + settings_.windowBytes, false}, begin, lexer, tokens_,
                                   nullptr);
            syntax::collectDefinitions(in.substr(begin, pos - begin), tokens_, names_, &includes_);
            if (settings_.cases.variables < 3) {
                syntax::collectVariables(in.substr(begin, pos - begin), tokens_, variables_);
            }
        }
    }
    bool keepCapitals = false;
    for (const std::string& name : includes_) {
        const HeaderDefinitions* found = headers != nullptr ? headers->definitions(name) : nullptr;
        if (found != nullptr) {
            // Looked up where it is: the source keeps it until the next file.
            names_.attach(found->names);
            if (!found->missing.empty()) keepCapitals = true;
            missing_.insert(missing_.end(), found->missing.begin(), found->missing.end());
        } else {
            keepCapitals = true;
            missing_.push_back(name);
        }
    }
    return keepCapitals;
}

// The names pass reads only the lines that start with "#" (after blanks,
// tabs or form feeds), each with the lines its statement goes on to, from
// the state a statement starts in. That gives what the reading of the
// whole file gives wherever the whole file holds its directive words at
// exactly the offsets found so:
//  - the lexer makes a Directive token only at a statement's start in code,
//    and there it always stands in the same state: a statement starts
//    after endStatement reset what the last one set (the TEXT words, the
//    region a pragma opens, the directive flags) and with no continuation
//    pending. So the tokens of a directive's statement, from its directive
//    word to its end, depend on their bytes alone;
//  - collectDefinitions reads each directive's statement on its own, in
//    the order of the file.
// The windows of the formatting lex the whole file anyway: each compares
// the offsets of its directive words with those found here
// (sameDirectives). Where they differ (a "#" line inside a comment or a
// text block, a directive after a ";" or a "*/"), the file is formatted
// again after a names pass over the whole file. The variables' names
// need the whole file: with them the whole file is read first.
void FileFormatter::collectDirectiveNames(std::string_view in)
{
    const std::size_t dataEnd = std::min(in.find(kCtrlZ), in.size());
    syntax::Lexer lexer(syntax::LexOptions{settings_.options.modernComments});
    for (std::size_t pos = 0; pos < dataEnd;) {
        const void* hash = std::memchr(in.data() + pos, '#', dataEnd - pos);
        if (hash == nullptr) break;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hash) - in.data());
        std::size_t line = at;
        while (line > pos && (in[line - 1] == ' ' || in[line - 1] == '\t' || in[line - 1] == '\f')) --line;
        if (line == syntax::kByteOrderMark.size() && in.substr(0, line) == syntax::kByteOrderMark) line = 0;
        if (line > 0 && in[line - 1] != '\n' && in[line - 1] != '\r') {
            pos = at + 1;
            continue;
        }
        if (line == 0) {
            lexer.reset();
        } else {
            lexer.restore(syntax::LexState{});
        }
        tokens_.clear();
        pos = syntax::lexLines(in, line, dataEnd, {line + 1, false}, 0, lexer, tokens_, nullptr);
        syntax::collectDefinitions(in, tokens_, names_, &includes_);
        for (const syntax::Token& t : tokens_) {
            if (t.kind == syntax::TokenKind::Directive) directives_.push_back(t.offset);
        }
    }
}

bool FileFormatter::sameDirectives(std::size_t begin, bool last)
{
    for (const syntax::Token& t : tokens_) {
        if (t.kind != syntax::TokenKind::Directive) continue;
        if (directivesSeen_ >= directives_.size() || directives_[directivesSeen_] != begin + t.offset) return false;
        ++directivesSeen_;
    }
    return !last || directivesSeen_ == directives_.size();
}

bool FileFormatter::format(std::string_view in, std::string& out, FileFormatFailure& failure,
                           HeaderSource* headers)
{
    if (in.size() > syntax::kMaxInput) {
        warnings_.clear();
        out.clear();
        failure = {0, "4 GiB or larger, too large to format"};
        return false;
    }
    // The variables' setting needs the names the whole file declares.
    const bool quickNames = needsNames() && settings_.cases.variables >= 3;
    Pass pass = formatPass(in, out, failure, headers, quickNames);
    if (pass == Pass::Unsure) pass = formatPass(in, out, failure, headers, false);
    return pass == Pass::Done;
}

FileFormatter::Pass FileFormatter::formatPass(std::string_view in, std::string& out, FileFormatFailure& failure,
                                              HeaderSource* headers, bool quickNames)
{
    warnings_.clear();
    indenter_ = Indenter{};
    comments_ = CommentState{};
    out.clear();
    out.reserve(in.size() + in.size() / 4);
    const bool keepCapitals = collectNames(in, headers, quickNames);
    // A failure is only told when the names were the file's.
    const Pass failed = quickNames ? Pass::Unsure : Pass::Failed;
    // The words in their new case; with every case kept, the input itself.
    const bool recasing = !settings_.cases.keepsAll();
    if (recasing) policy_.reset();
    const bool structured = settings_.structured && settings_.blocks != nullptr;
    const std::size_t dataEnd = std::min(in.find(kCtrlZ), in.size());
    // A byte 0 is a byte like any other to the structured layout: the
    // lexer keeps it.
    const syntax::LexOptions lexOptions{settings_.options.modernComments};
    syntax::Lexer lexer(lexOptions);
    syntax::SummaryCarry carry;
    std::optional<syntax::LayoutStream> layout;
    if (structured) layout.emplace(*settings_.blocks, settings_.layout);
    structure_ = syntax::Layout{};
    if (settings_.verify) check_.start(lexOptions);
    WindowCarry state;
    state.planted = !settings_.plantDropToken;
    std::size_t firstLine = 1;  // of the window, in the file
    lineNumber_ = 0;
    // A window of lines at a time: lexed, recased, laid out, written and
    // checked, each stage carrying its state to the next window; only the
    // output grows with the file. Each statement is in one window; in the
    // structured layout a window ends where no whole-line comment waits for
    // the next line of code, whose level it takes. Pipelined, the next
    // window is lexed and the one before checked while a window is
    // formatted (where no thread can be had, each in turn here).
    const auto lexWindow = [&](std::size_t begin, std::vector<syntax::Token>& tokens,
                               std::vector<syntax::LexState>& states) {
        tokens.clear();
        states.clear();
        // The first window holds the lines a skip-file marker may stand on.
        // The spacing lines a token up with the lines above and below, by a
        // run of blanks on both: a window ends after a line with no such
        // run, which no line of the next window can line up with, nor it
        // with one of them (syntax::Spacer).
        const syntax::LinesStop stop{begin + windowBytes(), structured,
                                     begin == 0 ? syntax::kSkipFileLines : 0, spacing()};
        return syntax::lexLines(in, begin, dataEnd, stop, begin, lexer, tokens,
                                settings_.verify ? &states : nullptr);
    };
    const bool pipelined = settings_.pipelined;
    // Whatever way this pass ends, the stages beside it are done first.
    struct Settle {
        WorkBeside& lexing;
        WorkBeside& checking;
        ~Settle()
        {
            lexing.settle();
            checking.settle();
        }
    } settle{lexing_, checkingWork_};
    // The check of the window before comes first, as it would in order.
    const auto refusedBefore = [&]() -> std::size_t { return checkingWork_.started() ? checkingWork_.result() : 0; };
    std::size_t begin = 0;
    std::size_t pos = lexWindow(0, tokens_, states_);
    for (;;) {
        const bool last = pos >= dataEnd;
        if (!last && pipelined) {
            lexing_.start([&, pos] { return lexWindow(pos, ahead_.tokens, ahead_.states); });
        }
        if (quickNames && !sameDirectives(begin, last)) return Pass::Unsure;
        if (last && dataEnd < in.size()) {
            tokens_.push_back(syntax::makeToken(dataEnd - begin, in.size() - dataEnd, syntax::TokenKind::Tail));
        }
        const std::string_view window = in.substr(begin, (last ? in.size() : pos) - begin);
        const std::size_t windowDataEnd = (last ? dataEnd : pos) - begin;
        if (recasing) {
            recased_.assign(window);
            policy_.apply(recased_.data(), tokens_.data(), tokens_.data() + tokens_.size(), names_, variables_,
                          keepCapitals);
        }
        const std::string_view expected = recasing ? std::string_view(recased_) : window;
        gaps_.clear();
        if (spacing()) {
            // From the words in their new case: what a second run reads.
            syntax::markFreeGaps(expected, tokens_, names_, keepCapitals, gaps_, begin == 0);
        }
        // Pipelined, the window is written on its own, for the check to
        // read while out grows.
        std::string& target = pipelined ? windowOut_ : out;
        if (pipelined) windowOut_.clear();
        const std::size_t outBegin = target.size();
        if (structured) {
            syntax::summarizeWindow(window, tokens_, carry, summary_);
            if (begin == 0 && summary_.skipFile) {
                out.assign(in);
                return Pass::Done;
            }
            layout->window(summary_, structure_, last);
            for (std::size_t w = state.warned; w < structure_.warnings.size(); ++w) {
                warnings_.push_back({structure_.warnings[w].line + 1, structure_.warnings[w].text});
            }
            state.warned = structure_.warnings.size();
            selectLines();
            writeWindow(window, windowDataEnd, begin == 0, recasing, state, target);
        } else if (!writeClassicWindow(window, windowDataEnd, recasing, state, target, failure)) {
            if (const std::size_t line = refusedBefore(); line != 0) return refused(line, failed, out, failure);
            return failed;
        }
        if (!state.planted) state.planted = dropOneToken(target, outBegin);
        if (pipelined) out.append(windowOut_);
        if (settings_.verify) {
            if (const std::size_t line = refusedBefore(); line != 0) return refused(line, failed, out, failure);
            // Pipelined, the window goes to the check with what it was made
            // from, and this window's buffers take the ones the check is
            // done with; else it is checked here, now.
            const bool aside = pipelined && !last;
            if (aside) {
                std::swap(aside_.tokens, tokens_);
                std::swap(aside_.states, states_);
                std::swap(aside_.recased, recased_);
                std::swap(aside_.gaps, gaps_);
                std::swap(aside_.out, windowOut_);
            }
            const auto checkOf = [&](const std::vector<syntax::Token>& tokens,
                                     const std::vector<syntax::LexState>& states, const std::string& recasedText,
                                     const syntax::GapMask& gaps, std::string_view actual) {
                return WindowCheck{window, recasing ? std::string_view(recasedText) : window, actual, &tokens,
                                   &states, gaps.empty() ? nullptr : &gaps, begin == 0, firstLine, warnings_.size()};
            };
            checking_ = aside ? checkOf(aside_.tokens, aside_.states, aside_.recased, aside_.gaps, aside_.out)
                              : checkOf(tokens_, states_, recased_, gaps_, std::string_view(target).substr(outBegin));
            if (!checking_.states->empty()) firstLine += checking_.states->size() - 1;
            if (aside) {
                checkingWork_.start([this] { return checkWindow(checking_); });
            } else if (const std::size_t line = checkWindow(checking_); line != 0) {
                return refused(line, failed, out, failure);
            }
        }
        if (last) return Pass::Done;
        begin = pos;
        if (pipelined) {
            pos = lexing_.result();
            std::swap(tokens_, ahead_.tokens);
            std::swap(states_, ahead_.states);
        } else {
            pos = lexWindow(pos, tokens_, states_);
        }
    }
}

std::size_t FileFormatter::checkWindow(const WindowCheck& w)
{
    if (const std::size_t line = check_.window(w.expected, *w.tokens, *w.states, w.out, w.gaps); line != 0) {
        return line;
    }
    // The kept lines on their own reading, from the input as read.
    if (const std::size_t line = syntax::firstChangedKeptLine(w.window, w.out, *w.states, w.fileStart); line != 0) {
        return w.firstLine + line - 1;
    }
    return 0;
}

FileFormatter::Pass FileFormatter::refused(std::size_t line, Pass failed, std::string& out,
                                           FileFormatFailure& failure)
{
    // What the windows after the refused one warned of is not told.
    warnings_.resize(std::min(warnings_.size(), checking_.warnings));
    failure = {line, "line " + std::to_string(line) + ": formatting would change the program; the file is left as it is",
               true};
    out.clear();
    return failed;
}

bool FileFormatter::writeClassicWindow(std::string_view in, std::size_t dataEnd, bool recasing, WindowCarry& state,
                                       std::string& out, FileFormatFailure& failure)
{
    const std::string_view text = recasing ? std::string_view(recased_) : in;
    std::size_t pos = 0;
    std::size_t token = 0;
    while (pos < dataEnd) {
        const std::size_t lineNumber = ++lineNumber_;
        const syntax::LineSpan span = syntax::lineAt(text, pos, dataEnd);
        const std::size_t end = span.end;
        std::string_view line = text.substr(pos, end - pos);
        if (std::memchr(line.data(), 0, line.size()) != nullptr) {
            failure = {lineNumber, "line " + std::to_string(lineNumber) + " holds a byte 0"};
            out.clear();
            return false;
        }
        // A line that begins inside a verbatim region or a block comment is
        // kept byte for byte.
        while (token < tokens_.size() && tokens_[token].offset < pos) ++token;
        // A first line with a byte-order mark is kept as read: the mark must
        // stay where it is, at the file's start or after blanks (where it is
        // no white space); and a form feed in a line's leading white space
        // stays where it is.
        const std::string_view trimmed = trimBlanksAndTabs(line);
        bool asRead = (lineNumber == 1 && trimmed.substr(0, 3) == syntax::kByteOrderMark) ||
                      (!trimmed.empty() && trimmed[0] == '\f');
        if (!asRead && token < tokens_.size() && tokens_[token].offset < end) {
            const syntax::Token& first = tokens_[token];
            asRead = first.kind == syntax::TokenKind::Verbatim ||
                     (first.kind == syntax::TokenKind::BlockComment && first.has(syntax::flag::kContinued));
        }
        // A blank line keeps its blanks where it would vanish without them:
        // the last line, without a line end, or a line ended by LF after a
        // line ended by LF after a line end that starts with CR (they would
        // read as one line end).
        // Such a line, and one too long to lay out, keeps its words as read.
        if ((asRead || line.size() > kLongestFormatted) && recasing) {
            std::memcpy(recased_.data() + pos, in.data() + pos, line.size());
        }
        bool keepBlank = !line.empty() && trimBlanksAndTabs(line).empty() &&
                         (end == dataEnd || (state.previousEndCr && in[end] == '\n'));
        state.previousEndCr = end < dataEnd && in[end] == '\r';
        if (keepBlank || asRead) {
            out.append(line);
        } else if (!formatLine(line, out)) {
            // As read, its words too.
            out.append(in.substr(pos, line.size()));
            if (recasing) std::memcpy(recased_.data() + pos, in.data() + pos, line.size());
        }
        out.append(in.substr(end, span.next - end));
        pos = span.next;
    }
    out.append(in.substr(dataEnd));
    return true;
}

void FileFormatter::selectLines()
{
    const std::size_t n = summary_.lines.size();
    selected_.assign(n, settings_.ranges.empty() ? 1 : 0);
    if (settings_.ranges.empty()) return;
    // The window's lines are first + 1 to first + n of the file.
    const std::size_t first = summary_.firstLine;
    for (const LineRange& r : settings_.ranges) {
        for (std::size_t i = std::max(r.first, first + 1); i <= r.last && i <= first + n; ++i) {
            selected_[i - first - 1] = 1;
        }
    }
    // A statement is formatted whole: from the line it starts on through
    // its continuation lines.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        if (i < n && summary_.lines[i].kind == syntax::LineKind::Continuation) continue;
        bool any = false;
        for (std::size_t k = start; k < i; ++k) any = any || selected_[k] != 0;
        if (any) {
            for (std::size_t k = start; k < i; ++k) selected_[k] = 1;
        }
        start = i;
    }
    // A block comment moves as one piece: its lines go with the line it
    // opens on.
    std::size_t opener = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const syntax::LineKind kind = summary_.lines[i].kind;
        if (kind == syntax::LineKind::InComment) {
            selected_[i] = selected_[opener];
        } else if (kind != syntax::LineKind::Blank) {
            opener = i;
        }
    }
}

void FileFormatter::writeWindow(std::string_view in, std::size_t dataEnd, bool first, bool recasing,
                                WindowCarry& state, std::string& out)
{
    const std::size_t n = summary_.lines.size();
    if (first) out.append(in.substr(0, summary_.start));
    std::size_t token = 0;  // the first token of the line, for the spacing
    for (std::size_t i = 0; i < n; ++i) {
        const syntax::LineSummary& line = summary_.lines[i];
        const std::size_t next = i + 1 < n ? summary_.lines[i + 1].begin : dataEnd;
        const std::int32_t column = structure_.columns[i];
        const bool endCr = line.end < dataEnd && in[line.end] == '\r';
        // After a byte-order mark the line's blanks stand between the mark
        // and its code, so they stay, and none are put there (the mark would
        // be read otherwise); and blanks before a mark stay too, or the mark
        // would start the file and be read as one the next time.
        const bool afterMark =
            first && i == 0 &&
            (syntax::blanksBesideMark(summary_) ||
             (summary_.start > 0 && column > 0 && line.kind != syntax::LineKind::Blank));
        // A continuation line's column keeps its offset from the statement's
        // first line as laid out: where that line is kept as read, so is it.
        const bool asRead = column == syntax::kKeepLine || selected_[i] == 0 || afterMark ||
                            (line.kind == syntax::LineKind::Continuation && state.statementAsRead);
        if (line.kind == syntax::LineKind::Code || line.kind == syntax::LineKind::Directive) {
            state.statementAsRead = asRead;
        }
        if (asRead) {
            // As read, its words too.
            out.append(in.substr(line.begin, line.end - line.begin));
            if (recasing) std::memcpy(recased_.data() + line.begin, in.data() + line.begin, line.end - line.begin);
        } else if (line.kind == syntax::LineKind::Blank) {
            // Blanks stay where the line would vanish without them (see format).
            if (line.end > line.begin && (line.end == dataEnd || (state.previousEndCr && in[line.end] == '\n'))) {
                out.append(in.substr(line.begin, line.end - line.begin));
            }
        } else {
            const std::string_view text = recasing ? std::string_view(recased_) : in;
            out.append(static_cast<std::size_t>(column), ' ');
            if (!spaced(text, i, token, out)) {
                std::string_view trimmed = text.substr(line.indentEnd, line.end - line.indentEnd);
                while (!trimmed.empty() && isBlankOrTab(trimmed.back())) trimmed.remove_suffix(1);
                out.append(trimmed);
            }
        }
        state.previousEndCr = endCr;
        out.append(in.substr(line.end, next - line.end));
    }
    out.append(in.substr(dataEnd));
}

bool FileFormatter::spaced(std::string_view text, std::size_t index, std::size_t& token, std::string& out)
{
    if (gaps_.empty()) return false;
    const syntax::LineSummary& line = summary_.lines[index];
    const std::size_t n = tokens_.size();
    while (token < n && tokens_[token].offset < line.begin) ++token;
    std::size_t last = token;
    while (last < n && tokens_[last].offset < line.end && tokens_[last].kind != syntax::TokenKind::LineEnd &&
           tokens_[last].kind != syntax::TokenKind::Tail) {
        ++last;
    }
    if (last == token || tokens_[token].offset != line.indentEnd) return false;
    syntax::Spacer::LineColumns columns;
    columns.self = structure_.columns[index];
    if (index > 0) columns.above = structure_.columns[index - 1];
    if (index + 1 < structure_.columns.size()) columns.below = structure_.columns[index + 1];
    columns.tabSize = settings_.layout.tabSize;
    spacer_.writeLine(text, tokens_, token, last, gaps_, columns, out);
    token = last;
    return true;
}

bool FileFormatter::dropOneToken(std::string& out, std::size_t from)
{
    std::vector<syntax::Token> tokens;
    syntax::lexFile(std::string_view(out).substr(from), syntax::LexOptions{settings_.options.modernComments}, tokens);
    for (const syntax::Token& t : tokens) {
        if (t.kind == syntax::TokenKind::Word) {
            out.erase(from + t.offset, t.length);
            return true;
        }
    }
    return false;
}

}  // namespace kelvra
