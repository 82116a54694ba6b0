// The HTML listing through the real executable: the page's listing part
// byte for byte, the code-page table, escaping, the stops that leave
// standard output empty, and the same bytes for the same input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace kelvra {
namespace {

using test::crlfFile;
using test::Sandbox;

// The listing part of a page: from <main> to </main>.
std::string mainOf(const std::string& page)
{
    // The opening tag carries an id, so the search stops short of the closing angle bracket and
    // matches whatever attributes follow.
    std::size_t b = page.find("<main");
    std::size_t e = page.find("</main>");
    // The placeholder makes a page without a main element fail the caller's comparison with
    // readable text. Without this check substr would get npos as its start and throw.
    if (b == std::string::npos || e == std::string::npos) return "(no main element)";
    // 7 is the length of the closing main tag, so the returned text includes it, and the expected
    // strings below must end with it too.
    return page.substr(b, e + 7 - b);
}

// Checks how an included file interrupts its parent: the parent's pre element closes before the
// section of the included file and a new one opens after it. The byte-for-byte comparison covers
// page headings, line numbers and form feeds together, so a change to one of them shows here.
TEST(HtmlMode, IncludesAndPagesAsSectionsAndPrintedPages)
{
    Sandbox box;
    box.useTestWordSets();
    box.write("m.prg", crlfFile({"a = 1", "#include inc.hdr", "b = 2"}));
    box.write("inc.hdr", crlfFile({"c = 3"}));
    auto r = box.run({"--html", "--include", "--page-length=9", "m.prg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Line numbers run through the whole listing: 1 and 2 in m.prg, 3 in inc.hdr, then 4 back in
    // m.prg. Page numbers run on as well, inc.hdr getting Page 2, and when m.prg resumes its pre
    // element has no page class and no heading. The table of files counts each file's own lines
    // instead, 3 and 1.
    EXPECT_EQ(mainOf(r.out),
              "<main id=\"f0\">\n"
              "<pre class=\"page\">\n"
              "<span class=\"ff\">\f\n</span><span class=\"hd\">m.prg Page 1</span>\n"
              "<span class=\"no\">1: </span>a = <span class=\"nu\">1</span>\n"
              "<span class=\"no\">2: </span><a class=\"pp\" href=\"#f1\">#include inc.hdr</a>\n"
              "</pre>\n"
              "<details open class=\"file\" id=\"f1\"><summary>inc.hdr</summary>\n"
              "<pre class=\"page\">\n"
              "<span class=\"ff\">\f\n</span><span class=\"hd\">inc.hdr Page 2</span>\n"
              "<span class=\"no\">3: </span>c = <span class=\"nu\">3</span>\n"
              "<span class=\"ff\">\f\n</span></pre>\n"
              "</details>\n"
              "<pre>\n"
              "<span class=\"no\">4: </span>b = <span class=\"nu\">2</span>\n"
              "<span class=\"ff\">\f\n</span></pre>\n"
              "</main>");
    // The list of files at the top, linked to their sections.
    EXPECT_NE(r.out.find("<tr><td><a href=\"#f0\">m.prg</a></td><td class=\"n\">3</td>"
                         "<td class=\"n\">1</td></tr>\n"
                         "<tr><td style=\"padding-left:1.5em\"><a href=\"#f1\">inc.hdr</a></td>"
                         "<td class=\"n\">1</td><td class=\"n\">1</td></tr>\n"),
              std::string::npos)
        << r.out;
}

// One program touches each token class and each character that needs escaping. The expected text
// also fixes the indentation, since the page lists formatted lines and not the lines as read.
TEST(HtmlMode, TokenClassesAndEscaping)
{
    Sandbox box;
    box.useTestWordSets();
    // The literal "a\x01" "b" is split on purpose: a hexadecimal escape takes as many hex digits
    // as follow, so "\x01b" would be the single byte 0x1B. No x.hdr is written; without --include
    // the directive is listed as plain text with no link, and the run still succeeds.
    box.write("e.prg", crlfFile({"IF x > 1", "say \"<b> & 'c'\"", "x = len(a) + 12 && done",
                                 "a\x01" "b", "* note <i>", "endif", "", "#include x.hdr"}));
    auto r = box.run({"--html", "--commands=upper", "--functions=capitalize", "--title=<T&\"x\">",
                      "e.prg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The byte 0x01 comes out as a numeric reference, and the apostrophes inside the string stay
    // as they are while the double quotes become entities. The word len turns into Len through
    // --functions=capitalize, and the command words into capitals through --commands=upper.
    EXPECT_EQ(mainOf(r.out),
              "<main id=\"f0\">\n"
              "<pre>\n"
              "<span class=\"kw\">IF</span> x &gt; <span class=\"nu\">1</span>\n"
              "   <span class=\"kw\">SAY</span> <span class=\"st\">&quot;&lt;b&gt; &amp; 'c'&quot;</span>\n"
              "   x = <span class=\"fn\">Len</span>(a) + <span class=\"nu\">12</span> "
              "<span class=\"cm\">&amp;&amp; done</span>\n"
              "   a&#1;b\n"
              "<span class=\"cm\">* note &lt;i&gt;</span>\n"  // at the level of the line after it
              "<span class=\"kw\">ENDIF</span>\n"
              "\n"
              "<span class=\"pp\">#include x.hdr</span>\n"
              "</pre>\n"
              "</main>");
    // The title is written in two places, the head and the visible heading, and both have to
    // escape it; checking one would not show a slip in the other.
    EXPECT_NE(r.out.find("<title>&lt;T&amp;&quot;x&quot;&gt;</title>"), std::string::npos);
    EXPECT_NE(r.out.find("<h1>&lt;T&amp;&quot;x&quot;&gt;</h1>"), std::string::npos);
}

// Under the modern comment rules, the default here, "//" and "/* */"
// comments and the lines inside block comments and text blocks are
// comments; each file starts outside them. The classic rules know only "*"
// and "&&".
TEST(HtmlMode, ModernComments)
{
    // Each row is a command line and the main element it must give. The first two rows list the
    // same m.prg under the two sets of comment rules, so the difference between them is the effect
    // of --classic-comments alone.
    const struct {
        std::vector<std::string> args;
        std::string main;
    } cases[] = {
        {{"--html", "m.prg"},
         "<main id=\"f0\">\n<pre>\n"
         "x := <span class=\"nu\">1</span> <span class=\"cm\">// note</span>\n"
         "<span class=\"cm\">/* open</span>\n"
         "<span class=\"cm\">  still &lt;in&gt;</span>\n"
         "<span class=\"cm\">end */</span> y := <span class=\"st\">&quot;a/*b&quot;</span>\n"
         "z := <span class=\"nu\">2</span> <span class=\"cm\">/* one */</span> + <span class=\"nu\">3</span>\n"
         "text\n"
         "<span class=\"cm\">Hello &amp; /* not */</span>\n"
         "endtext\n"
         "<span class=\"cm\">* star // old</span>\n"
         "</pre>\n</main>"},
        // "end" closes no block there: the lines are kept as read.
        {{"--html", "--classic-comments", "m.prg"},
         "<main id=\"f0\">\n<pre>\n"
         "x := <span class=\"nu\">1</span> // note\n"
         "/* open\n"
         "  still &lt;in&gt;\n"
         "end */ y := <span class=\"st\">&quot;a/*b&quot;</span>\n"
         "z := <span class=\"nu\">2</span> /* one */ + <span class=\"nu\">3</span>\n"
         "text\n"
         "Hello &amp; /* not */\n"
         "endtext\n"
         "<span class=\"cm\">* star // old</span>\n"
         "</pre>\n</main>"},
        {{"--html", "--include", "i.prg"},
         "<main id=\"f0\">\n<pre>\n"
         "a := <span class=\"nu\">1</span>\n"
         "<a class=\"pp\" href=\"#f1\">#include inc.hdr</a>\n"
         "</pre>\n"
         "<details open class=\"file\" id=\"f1\"><summary>inc.hdr</summary>\n<pre>\n"
         "<span class=\"cm\">/* never closed</span>\n"
         "<span class=\"cm\">c := 3</span>\n"
         "</pre>\n</details>\n<pre>\n"
         "b := <span class=\"nu\">2</span> <span class=\"cm\">// done</span>\n"
         "</pre>\n</main>"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.useTestWordSets();
        box.write("m.prg", crlfFile({"x := 1 // note", "/* open", "  still <in>", "end */ y := \"a/*b\"",
                                     "z := 2 /* one */ + 3", "text", "Hello & /* not */", "endtext",
                                     "* star // old"}));
        box.write("i.prg", crlfFile({"a := 1", "#include inc.hdr", "b := 2 // done"}));
        // This block comment is left open at the end of the file. The line after the include in
        // i.prg must be listed as code again, which shows that the open state does not leak from
        // the included file into its parent.
        box.write("inc.hdr", crlfFile({"/* never closed", "c := 3"}));
        auto r = box.run(c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(mainOf(r.out), c.main) << c.args[1];
    }
}

// Each row gives raw source bytes and the characters they must become on the page. The first two
// rows hold the same bytes, so the result without options is tied to cp437.
TEST(HtmlMode, CodePageTable)
{
    // In the UTF-8 row a lone 0xC3 before "(" gives one replacement character and the bracket
    // survives. C0 80 gives two and ED A0 80 gives three, one for each byte, so the decoder must
    // not fold a bad sequence into a single mark.
    const struct {
        std::vector<std::string> options;
        std::string bytes;
        std::string utf8;
    } rows[] = {
        {{}, "\x80\x82\xB3\xE1\xFF", "\u00C7\u00E9\u2502\u00DF\u00A0"},
        {{"--encoding=cp437"}, "\x80\x82\xB3\xE1\xFF", "\u00C7\u00E9\u2502\u00DF\u00A0"},
        {{"--encoding=cp850"}, "\x9B\xD5\x80", "\u00F8\u0131\u00C7"},
        {{"--encoding=latin1"}, "\xE9\xFC\xA3", "\u00E9\u00FC\u00A3"},
        {{"--encoding=cp1252"}, "\x80\x9F\xE9", "\u20AC\u0178\u00E9"},
        // Valid sequences stay; each byte of an invalid one is U+FFFD.
        {{"--encoding=utf-8"}, "\xC3\xA9\xE2\x82\xAC|\xFF|\xC3(|\xC0\x80|\xED\xA0\x80",
         "\u00E9\u20AC|\uFFFD|\uFFFD(|\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD"},
    };
    Sandbox box;
    box.useTestWordSets();
    for (const auto& row : rows) {
        // The leading star turns the line into a comment, so the bytes land in one span whatever
        // they decode to, and no other token class can split them. The same file name is written
        // again for each row.
        box.write("c.prg", crlfFile({"* " + row.bytes}));
        std::vector<std::string> args = {"--html"};
        // The row's options go between the mode and the file name; the first row has none, which
        // leaves the default code page in force.
        args.insert(args.end(), row.options.begin(), row.options.end());
        args.push_back("c.prg");
        auto r = box.run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(mainOf(r.out), "<main id=\"f0\">\n<pre>\n<span class=\"cm\">* " + row.utf8 +
                                     "</span>\n</pre>\n</main>")
            << (row.options.empty() ? "default" : row.options[0]);
    }
}

// Bytes 128 to 255 are read in the code page first and escaped as the
// characters they became: a code page whose high bytes mean "<", ">" or
// '"' never puts a live tag into the page.
TEST(HtmlMode, EscapesTheDecodedCharacters)
{
    // The variable's presence is enough to skip the test, even when its value is empty.
    if (std::getenv("KELVRA_TEST_RUNNER") != nullptr) GTEST_SKIP() << "iconv's code-page names";
    // The first literal is split after \xBE because the a of alert is a hex digit and would be
    // read as part of the escape.
    const struct {
        std::string encoding;
        std::string bytes;
        std::string text;
    } rows[] = {
        // ISIRI 3342: 0xBC is "<", 0xBE is ">".
        {"ISIRI-3342", "\xBCscript\xBE" "alert(1)\xBC/script\xBE", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        // IBM 1026: 0xFC is '"'.
        {"CP1026", "\xFC" "x\xFC", "&quot;x&quot;"},
    };
    Sandbox box;
    box.useTestWordSets();
    for (const auto& row : rows) {
        box.write("c.prg", crlfFile({"* " + row.bytes}));
        auto r = box.run({"--html", "--encoding=" + row.encoding, "c.prg"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Escaping the raw bytes before decoding would fail here: 0xBC is no angle bracket as a
        // byte, so it would pass unescaped and become one afterwards.
        EXPECT_EQ(mainOf(r.out), "<main id=\"f0\">\n<pre>\n<span class=\"cm\">* " + row.text +
                                     "</span>\n</pre>\n</main>")
            << row.encoding;
    }
}

// "asis" is another name of "keep", on the command line and in kelvra.toml.
TEST(HtmlMode, AsisKeepsTheLetterCase)
{
    Sandbox box;
    box.useTestWordSets();
    // The words are in mixed case so that forcing them to upper, lower or capitalized form would
    // alter at least one of them.
    box.write("m.prg", crlfFile({"If X", "say Len(A)", "EndIf"}));
    // Keeping the letter case does not switch the layout off: the say line is still indented by
    // three blanks.
    const std::string kept =
        "<main id=\"f0\">\n<pre>\n<span class=\"kw\">If</span> X\n"
        "   <span class=\"kw\">say</span> <span class=\"fn\">Len</span>(A)\n"
        "<span class=\"kw\">EndIf</span>\n</pre>\n</main>";
    auto keep = box.run({"--html", "--commands=keep", "--functions=keep", "--variables=keep", "m.prg"});
    ASSERT_EQ(keep.exitCode, 0) << keep.err;
    EXPECT_EQ(mainOf(keep.out), kept);
    auto asis = box.run({"--html", "--commands=asis", "--functions=asis", "--variables=asis", "m.prg"});
    ASSERT_EQ(asis.exitCode, 0) << asis.err;
    EXPECT_EQ(mainOf(asis.out), kept);
    // Written after the two command-line runs, so that neither of them can take its setting from
    // the configuration; this run in turn gives no case options.
    box.write("kelvra.toml", "commands = \"asis\"\nfunctions = \"asis\"\nvariables = \"asis\"\n");
    auto toml = box.run({"--html", "m.prg"});
    ASSERT_EQ(toml.exitCode, 0) << toml.err;
    EXPECT_EQ(mainOf(toml.out), kept);
    // The format mode reads the same names.
    for (const char* name : {"--commands=keep", "--commands=asis"}) {
        // The sandbox still holds the kelvra.toml written above, and --no-config keeps it out, so
        // the result rests on the options alone. The last argument of run is the file fed to
        // standard input.
        auto r = box.run({"--stdin", "--no-config", name, "--functions=keep", "--variables=keep"}, {}, "", "",
                         box.work() + "/m.prg");
        EXPECT_EQ(r.exitCode, 0) << name << r.err;
        EXPECT_EQ(r.out, crlfFile({"If X", "   say Len(A)", "EndIf"})) << name;
    }
}

// The page lays its lines out as the format mode does, blanks inside lines too.
TEST(HtmlMode, SpacingOfTheConfiguration)
{
    Sandbox box;
    box.useTestWordSets();
    // The blanks are missing around every operator. The first run has to come before kelvra.toml
    // exists, since it shows that the default leaves x:=a+b as it is; normalize then gives x := a
    // + b.
    box.write("m.prg", "x:=a+b\n");
    auto kept = box.run({"--html", "m.prg"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(mainOf(kept.out), "<main id=\"f0\">\n<pre>\nx:=a+b\n</pre>\n</main>");
    box.write("kelvra.toml", "spacing = \"normalize\"\n");
    auto spaced = box.run({"--html", "m.prg"});
    ASSERT_EQ(spaced.exitCode, 0) << spaced.err;
    EXPECT_EQ(mainOf(spaced.out), "<main id=\"f0\">\n<pre>\nx := a + b\n</pre>\n</main>");
}

// The code page line of the page's header.
std::string codePageLineOf(const std::string& page)
{
    // When the paragraph is missing, b is npos, the second search starts past the end and yields
    // npos too, and the check below returns the placeholder text.
    std::size_t b = page.find("<p class=\"cp\">");
    std::size_t e = page.find("</p>", b);
    // A paragraph that ends after the header's closing tag does not count as the code page line.
    if (b == std::string::npos || e == std::string::npos || e > page.find("</header>")) return "(no code page line)";
    return page.substr(b, e + 4 - b);
}

// Without a code page given, a file whose bytes are valid UTF-8 (with one
// of 128 or more) is read as UTF-8, any other in cp437; --encoding, else
// the "encoding" of kelvra.toml, says otherwise. The header tells which.
TEST(HtmlMode, Utf8SourcesAndTheEncodingKey)
{
    // The bytes are C3 A9 for each accented letter and E2 82 AC for the euro sign. Read one by one
    // in cp437 or latin1 they are valid characters as well, so a wrong choice of code page shows
    // as different text and not as an error.
    const std::string utf8 = "* \xC3\xA9t\xC3\xA9 \xE2\x82\xAC";
    // The plain file is valid UTF-8 too but has no byte of 128 or more, so it is reported as
    // cp437. Forcing cp437 on u.prg turns C3 A9 into U+251C U+2310. In the last row the option
    // beats the latin1 of kelvra.toml, and a lone 0x82, invalid in UTF-8, becomes U+FFFD.
    const struct {
        std::vector<std::string> args;
        std::string toml;
        std::string main;
        std::string codePages;
    } cases[] = {
        {{"u.prg"}, "", "* \u00E9t\u00E9 \u20AC", "Code page: utf-8"},
        {{"c.prg"}, "", "* \u00E9t\u00E9", "Code page: cp437"},
        {{"a.prg"}, "", "* plain", "Code page: cp437"},
        {{"--encoding=cp437", "u.prg"}, "", "* \u251C\u2310t\u251C\u2310 \u0393\u00E9\u00BC", "Code page: cp437"},
        {{"u.prg"}, "encoding = \"latin1\"\n", "* \u00C3\u00A9t\u00C3\u00A9 \u00E2\u0082\u00AC", "Code page: latin1"},
        {{"--encoding=utf-8", "c.prg"}, "encoding = \"latin1\"\n", "* \uFFFDt\uFFFD", "Code page: utf-8"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.useTestWordSets();
        box.write("u.prg", crlfFile({utf8}));
        box.write("c.prg", crlfFile({"* \x82t\x82"}));
        box.write("a.prg", crlfFile({"* plain"}));
        // Rows with an empty text get no kelvra.toml at all, so they test the choice made from the
        // file's bytes.
        if (!c.toml.empty()) box.write("kelvra.toml", c.toml);
        std::vector<std::string> args = {"--html"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = box.run(args);
        const std::string what = c.args[0] + " " + c.toml;
        ASSERT_EQ(r.exitCode, 0) << what << r.err;
        EXPECT_EQ(mainOf(r.out), "<main id=\"f0\">\n<pre>\n<span class=\"cm\">" + c.main + "</span>\n</pre>\n</main>")
            << what;
        EXPECT_EQ(codePageLineOf(r.out), "<p class=\"cp\">" + c.codePages + "</p>") << what;
    }

    // Each file by its own bytes; the header names the files of each.
    Sandbox box;
    box.useTestWordSets();
    // The three files alternate between UTF-8, cp437 and UTF-8. The choice made for one must not
    // carry over to the next, and the header has to gather m.prg and a.hdr under one name although
    // c.hdr comes between them.
    box.write("m.prg", crlfFile({utf8, "#include c.hdr", "#include a.hdr"}));
    // Byte 0x82 here and the pair C3 A9 in a.hdr must both be listed as U+00E9, each reached
    // through its own code page.
    box.write("c.hdr", crlfFile({"* \x82"}));
    box.write("a.hdr", crlfFile({"* \xC3\xA9"}));
    auto r = box.run({"--html", "--include", "m.prg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(mainOf(r.out),
              "<main id=\"f0\">\n<pre>\n<span class=\"cm\">* \u00E9t\u00E9 \u20AC</span>\n"
              "<a class=\"pp\" href=\"#f1\">#include c.hdr</a>\n</pre>\n"
              "<details open class=\"file\" id=\"f1\"><summary>c.hdr</summary>\n<pre>\n"
              "<span class=\"cm\">* \u00E9</span>\n</pre>\n</details>\n<pre>\n"
              "<a class=\"pp\" href=\"#f2\">#include a.hdr</a>\n</pre>\n"
              "<details open class=\"file\" id=\"f2\"><summary>a.hdr</summary>\n<pre>\n"
              "<span class=\"cm\">* \u00E9</span>\n</pre>\n</details>\n</main>");
    EXPECT_EQ(codePageLineOf(r.out), "<p class=\"cp\">Code pages: utf-8 for m.prg, a.hdr; cp437 for c.hdr</p>");

    // A name no converter knows, in kelvra.toml.
    box.write("kelvra.toml", "\nencoding = \"klingon\"\n");
    r = box.run({"--html", "m.prg"});
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_EQ(r.out, "");
    const std::string tail = "kelvra.toml:2: key 'encoding': unknown encoding klingon\n";
    EXPECT_EQ(r.err.rfind("kelvra: ", 0), 0u) << r.err;
    // The size is tested first so that the subtraction cannot wrap around when the message is
    // shorter than the expected tail.
    EXPECT_TRUE(r.err.size() > tail.size() && r.err.substr(r.err.size() - tail.size()) == tail) << r.err;
}

TEST(HtmlMode, StoppedListingWritesNoHalfPage)
{
    // Numbering puts "2: " before the line, three characters, and 252 + 3 is exactly the 255 that
    // the expected message names. One x fewer would give 254.
    const std::string longLine(252, 'x');
    // An empty err means that the wording is not fixed, just its "kelvra: " prefix. The env
    // entries may contain WORK, which stands for the sandbox's directory, unknown until the
    // sandbox exists.
    const struct {
        std::vector<std::string> args;
        bool wordSets;
        int code;
        std::string err;
        std::vector<std::string> env = {};
    } cases[] = {
        {{"--html", "nope.prg"}, true, 1, "kelvra: nope.prg: No such file or directory\n"},
        {{"--html", "--include", "m.prg"}, true, 1, "kelvra: m.prg: line 2: missing.hdr: No such file or directory\n"},
        {{"--html", "empty.prg"}, true, 6,
         "kelvra: empty.prg: line 1: no data to read (the file is empty or begins with Ctrl-Z)\n"},
        {{"--html", "--page-length=60", "long.prg"}, true, 7,
         "kelvra: long.prg: line 2: a line would reach 255 characters once numbered (run-time error 303)\n"},
        {{"--html", "--config=words.toml", "m.prg"}, false, 2, "kelvra: none.txt: No such file or directory\n"},
        {{"--html", "--encoding=klingon", "m.prg"}, true, 9, "kelvra: unknown encoding klingon\n"},
        {{"--html", "--tab-size=x", "m.prg"}, true, 9, ""},
        {{"--html", "--bogus", "m.prg"}, true, 9, ""},
        {{"--html"}, true, 9, ""},
        // The body is made in a scratch file before a byte is written.
        {{"--html", "m.prg"}, true, 8, "kelvra: cannot write the page's scratch file: No such file or directory\n",
         {"TMPDIR=WORK/none"}},
    };
    for (const auto& c : cases) {
        Sandbox box;
        // The row whose configuration names the missing word file none.txt runs without the test
        // word sets.
        if (c.wordSets) box.useTestWordSets();
        // The header is missing on purpose. That stops the listing in the row that gives
        // --include, and not in the others that name m.prg, which end for their own reasons.
        box.write("m.prg", crlfFile({"a = 1", "#include missing.hdr", "b = 2"}));
        box.write("empty.prg", "");
        box.write("long.prg", crlfFile({"a", longLine}));
        box.write("words.toml", "command-words = \"none.txt\"\n");
        std::vector<std::string> env = c.env;
        for (std::string& e : env) {
            // The search includes the slash but four characters are replaced, so the slash stays:
            // TMPDIR=WORK/none becomes the work directory followed by /none, a directory that is
            // not created.
            if (e.find("WORK/") != std::string::npos) e.replace(e.find("WORK/"), 4, box.work());
        }
        auto r = box.run(c.args, env);
        const std::string what = c.args.back();
        EXPECT_EQ(r.exitCode, c.code) << what;
        EXPECT_EQ(r.out, "") << what;
        if (!c.err.empty()) {
            std::string err = c.err;
            if (err.find("BIN/") != std::string::npos) err.replace(err.find("BIN/"), 3, box.bin());
            EXPECT_EQ(r.err, err) << what;
        } else {
            EXPECT_EQ(r.err.rfind("kelvra: ", 0), 0u) << what << ": " << r.err;
        }
    }
}

// The first sandbox runs twice and the second once. A time or counter in the page could make the
// two runs differ, and a directory name would make the second sandbox differ.
TEST(HtmlMode, SameInputSameBytes)
{
    // Two sandboxes: different directories, same files.
    Sandbox a;
    Sandbox b;
    for (Sandbox* box : {&a, &b}) {
        box->useTestWordSets();
        box->write("m.prg", crlfFile({"if x", "say 'hi'", "#include inc.hdr", "endif"}));
        box->write("inc.hdr", crlfFile({"c = 3"}));
    }
    auto first = a.run({"--html", "--include", "--page-length=3", "m.prg"});
    auto again = a.run({"--html", "--include", "--page-length=3", "m.prg"});
    auto elsewhere = b.run({"--html", "--include", "--page-length=3", "m.prg"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, again.out);
    EXPECT_EQ(first.out, elsewhere.out);
    // Equal output from two sandboxes already speaks against paths in the page; this looks for the
    // first one's root directly.
    EXPECT_EQ(first.out.find(a.root()), std::string::npos);
}

TEST(HtmlMode, HelpOnStandardOutput)
{
    // No word sets are set up here, and the help must still exit with 0.
    Sandbox box;
    auto r = box.run({"--html", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--page-length"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--encoding"), std::string::npos) << r.out;
}

// The text of the page's code: tags taken out, entities put back.
std::string codeOf(const std::string& page)
{
    // Meant for a listing with one plain pre element, so without --include or --page-length. With
    // sections, the text of their summaries would end up in the result as if it were code.
    std::string main = mainOf(page);
    const std::size_t b = main.find("<pre>\n");
    const std::size_t e = main.rfind("</pre>");
    // 6 is the length of the opening pre tag and its line end, so the result starts at the first
    // character of the first listed line.
    main = main.substr(b + 6, e - b - 6);
    std::string out;
    for (std::size_t i = 0; i < main.size(); ++i) {
        if (main[i] == '<') {
            // A bracket in the listed text is escaped, so the next closing bracket ends the tag.
            // The loop's own increment then steps past it.
            i = main.find('>', i);
        } else if (main.compare(i, 4, "&gt;") == 0) {
            out += '>';
            // Three, not four: the loop's increment accounts for the entity's last character. The
            // other entities follow the same rule, with 5 for &quot; and 4 for &amp;.
            i += 3;
        } else if (main.compare(i, 4, "&lt;") == 0) {
            out += '<';
            i += 3;
        } else if (main.compare(i, 6, "&quot;") == 0) {
            out += '"';
            i += 5;
        } else if (main.compare(i, 5, "&amp;") == 0) {
            // The text is decoded in one pass and the output is not read again, so &amp;lt; gives
            // the four characters &lt; and not a bracket.
            out += '&';
            i += 4;
        } else {
            // Numeric references such as &#1; have no branch above and pass through undecoded, so
            // programs with control bytes do not suit this helper.
            out += main[i];
        }
    }
    return out;
}

TEST(HtmlMode, LaysCodeOutAsTheFormatModeDoes)
{
    Sandbox box;
    box.useBundledWordSets();
    // Both modes run in the same sandbox and read this file, so neither command line repeats the
    // layout settings.
    box.write("kelvra.toml", "case-indent = \"nested\"\ncontinuation = \"indent\"\ncommands = \"upper\"\n");
    const std::string program = "* Menu\nFUNCTION Main( n )\nDO CASE\nCASE n > 1\nx := f( 1, ;\n2 )\n"
                                "OTHERWISE\n// none\nENDCASE\nLOCATE FOR x\nRETURN nil\n";
    box.write("m.prg", program);
    test::RunResult page = box.run({"--html", "m.prg"});
    ASSERT_EQ(page.exitCode, 0) << page.err;
    test::RunResult formatted = box.run({"--stdin", "--stdin-name=m.prg"}, {}, "", "", box.work() + "/m.prg");
    ASSERT_EQ(formatted.exitCode, 0) << formatted.err;
    // The formatted text is fixed on its own first; comparing the two modes alone would pass if
    // both went wrong in the same way. Each level adds three blanks: DO CASE at 3, CASE at 6, the
    // assignment at 9 and its continuation at 12. The comment before ENDCASE takes the level of
    // ENDCASE, 3.
    EXPECT_EQ(formatted.out,
              "* Menu\nFUNCTION Main( n )\n   DO CASE\n      CASE n > 1\n         x := f( 1, ;\n            2 )\n"
              "      OTHERWISE\n   // none\n   ENDCASE\n   LOCATE FOR x\n   RETURN nil\n");
    EXPECT_EQ(codeOf(page.out), formatted.out);
    // Kept aside because formatted is overwritten by the next run.
    const std::string structured = formatted.out;

    // The classic style is the word sets' layout there too.
    box.write("kelvra.toml", "style = \"classic\"\n");
    page = box.run({"--html", "m.prg"});
    formatted = box.run({"--stdin", "--stdin-name=m.prg"}, {}, "", "", box.work() + "/m.prg");
    EXPECT_EQ(codeOf(page.out), formatted.out);
    // Without this, the equality above would also hold if both modes ignored the new
    // configuration.
    EXPECT_NE(formatted.out, structured);

    // The layout's warnings, as the format mode gives them.
    box.write("kelvra.toml", "");
    box.write("m.prg", "FUNCTION A\nIF x\nFUNCTION B\n");
    page = box.run({"--html", "m.prg"});
    EXPECT_EQ(page.exitCode, 0);
    EXPECT_EQ(page.err, "kelvra: m.prg: line 3: warning: the IF opened at line 2 is not closed before it; "
                        "FUNCTION A is kept as read\n");
}

// The page's letter case follows the format mode's case policy: the word
// alone, never a name the preprocessor defines, the defaults keep.
TEST(HtmlMode, CasePolicy)
{
    Sandbox box;
    box.useBundledWordSets();
    // The names myuser and usex contain the command word use and must not be touched for it. K_X
    // is a preprocessor name and keeps its capitals although variables are lowered, while cText
    // becomes ctext. The bracketed string and the macro &cMac keep their case as well.
    box.write("m.prg", crlfFile({"use myuser alias usex", "#define K_X 1", "local cText", "if k_x .and. len( cText )",
                                 "? [Hello] + &cMac", "endif"}));
    auto r = box.run({"--html", "--commands=upper", "--functions=capitalize", "--variables=lower", "m.prg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(mainOf(r.out),
              "<main id=\"f0\">\n<pre>\n"
              "<span class=\"kw\">USE</span> myuser <span class=\"kw\">ALIAS</span> usex\n"
              "<span class=\"kw\">#define</span> K_X <span class=\"nu\">1</span>\n"
              "<span class=\"kw\">LOCAL</span> ctext\n"
              "<span class=\"kw\">IF</span> k_x <span class=\"kw\">.and.</span> <span class=\"fn\">Len</span>( ctext )\n"
              "   <span class=\"kw\">?</span> [Hello] + &amp;cMac\n"
              "<span class=\"kw\">ENDIF</span>\n"
              "</pre>\n</main>");
    // The same file without case options: use and alias are still marked as keywords but stay in
    // lower case as written.
    r = box.run({"--html", "m.prg"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(mainOf(r.out).find("use</span> myuser <span class=\"kw\">alias</span> usex"), std::string::npos)
        << mainOf(r.out);
}

// The structured page reads the formatted text's lines a window of about
// a megabyte at a time: lines that straddle a window's end are listed as
// the same lines alone are, with block comments, text blocks and a region
// the markers keep as read.
TEST(HtmlMode, LinesAcrossTheLayoutsWindows)
{
    const std::string snippet =
        crlfFile({"/* open", "  still in", "end */ x := 1", "text", "  Hello  ", "endtext", "// kelvra: off",
                  "if   y", "z()", "endif", "// kelvra: on", "if y", "z()", "endif"});
    Sandbox box;
    box.useTestWordSets();
    box.write("alone.prg", snippet);
    auto alone = box.run({"--html", "alone.prg"});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    const std::string aloneMain = mainOf(alone.out);
    // Cuts off everything up to the first listed line and keeps the closing tags, so the result
    // can be compared with the end of the larger page.
    const std::string aloneLines = aloneMain.substr(aloneMain.find("<pre>\n") + 6);
    // Filler lines up to just short of a megabyte, then the snippet, so
    // the first window ends inside it.
    const std::string filler = "a := 1\r\n";
    std::string big;
    // A filler line is 8 bytes, so 131072 - 2 lines make 1048560 bytes, 16 short of 2^20. The
    // snippet's first line takes 9 of those, which puts the megabyte mark in the middle of its
    // second line, inside the open block comment.
    for (std::size_t n = 0; n < (std::size_t{1} << 20) / filler.size() - 2; ++n) big += filler;
    big += snippet;
    box.write("big.prg", big);
    auto whole = box.run({"--html", "big.prg"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const std::string wholeMain = mainOf(whole.out);
    // Guards the subtraction in the next line, which would wrap around for a page shorter than the
    // snippet's own lines.
    ASSERT_GE(wholeMain.size(), aloneLines.size());
    // The filler opens no block and the lines carry no numbers, so the snippet must come out
    // exactly as it does alone.
    EXPECT_EQ(wholeMain.substr(wholeMain.size() - aloneLines.size()), aloneLines);
}

}  // namespace
}  // namespace kelvra
