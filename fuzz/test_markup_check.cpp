// The escaping target's checks on hand-made documents: each well-formed one
// passes, each broken one fails with the reason it is broken for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "markup_check.h"

namespace {

// One row of the tables below: a document and the outcome wanted for it. The tests pass doc to a
// check and give the returned reason, together with the row, to expect(). As doc is a plain C
// string, a document ends at its first zero byte, so a row can't hold a NUL. The tree contents and
// the link lists have assertions of their own, since a row only speaks of the reason.
struct doc_case {
    const char *doc;
    const char *fault; // a piece of the reason; nullptr: the document is fine
};

// Compares by substring, so a row may name just the part of the reason that matters: "not UTF-8"
// also matches "not UTF-8 at byte 9". An empty fault would match every result, even that of a
// document that passed, so a row for a broken document needs some text here. The EXPECT forms let
// the rest of a table run after a mismatch.
void expect(const std::string &why, const doc_case &c)
{
    // The null test has to come first, since find() must not be given a null pointer.
    if (c.fault == nullptr)
        EXPECT_EQ(why, "") << c.doc;
    else
        EXPECT_NE(why.find(c.fault), std::string::npos) << c.doc << "\n gave: " << why;
}

TEST(MarkupCheck, CodePoints)
{
    // The offset in a reason counts bytes from zero: "overlong " is 9 bytes long, so the bad
    // sequence starts at byte 9. The malformed rows each break UTF-8 in their own way: C0 AF
    // spells U+002F in two bytes, ED A0 80 would be U+D800, F4 90 80 80 would be U+110000, and E2
    // 82 lacks its third byte. U+FFFD is in the passing row because the outputs may hold it.
    const doc_case cases[] = {
        {"plain, tab\t, line feed\n, \xc3\xa9, \xe2\x80\x93, \xf0\x9f\x98\x80, U+FFFD \xef\xbf\xbd", nullptr},
        {"carriage return\r", "U+000D"},
        {"escape \x1b", "U+001B"},
        {"delete \x7f", "U+007F"},
        {"next line \xc2\x85", "U+0085"},
        {"noncharacter \xef\xb7\x90", "U+FDD0"},
        {"noncharacter \xef\xbf\xbe", "U+FFFE"},
        {"noncharacter \xf0\x9f\xbf\xbf", "U+1FFFF"},
        {"overlong \xc0\xaf", "not UTF-8 at byte 9"},
        {"surrogate \xed\xa0\x80", "not UTF-8"},
        {"past U+10FFFF \xf4\x90\x80\x80", "not UTF-8"},
        {"cut short \xe2\x82", "not UTF-8"},
        {"lone continuation \x80", "not UTF-8"},
        {"Latin-1 \xe9t\xe9", "not UTF-8"},
    };
    for (const doc_case &c : cases)
        expect(check_code_points(c.doc), c);
}

// A page as the program writes it, with what it may hold.
const char *const good_page =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<link rel=\"icon\" href=\"data:,\">\n"
    "<title>tarvex: 1 recording</title>\n<style>\n#t > td { }\n</style>\n</head>\n<body>\n"
    "<form hidden><input id=\"c\" type=\"number\" value=\"6\"><br/></form>\n"
    "<svg class=\"panel\"><title>S/N</title><path d=\"M0 0h1\"/><text>x &amp; y</text></svg>\n"
    "<table><tbody style=\"--n:1\"><tr data-t=\"a&#39;b\n c\"><td><a href=\"r/a%20b.svg\">r/a b.tok</a></td>"
    "<td data-v=\"\">&ndash;</td></tr></tbody></table>\n"
    "<script>\n'use strict';\nif (a < b && c) d('</p>');\n</script>\n</body>\n</html>\n";

// Markup in general, as both outputs write it: in XML, and in HTML (void
// elements, raw script and style, any named reference).
TEST(MarkupCheck, Reading)
{
    struct read_case {
        bool html;
        const char *doc;
        const char *fault;
    };
    const read_case cases[] = {
        {false,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">"
         "<title>a &lt; b</title><g a=\"1\" b='2'><rect/></g><!-- fine --></svg>\n",
         nullptr},
        {false, "", "no root element"},
        {false, "<svg><text>a < b</text></svg>", "a '<' that begins no tag"},
        {false, "<svg><text>a & b</text></svg>", "an '&' that begins no reference"},
        {false, "<svg><text>&nbsp;</text></svg>", "unknown entity 'nbsp'"},
        {false, "<svg><text>&#1;</text></svg>", "a reference to U+0001"},
        {false, "<svg><text>&#xFFFE;</text></svg>", "a reference to U+FFFE"},
        {false, "<svg><text>&#x;</text></svg>", "a malformed character reference"},
        {false, "<svg><g></svg>", "</svg> closes <g>"},
        {false, "<svg><g>", "<g> not closed"},
        {false, "<svg/></svg>", "with no element open"},
        {false, "<svg/><svg/>", "a second root element"},
        {false, "x<svg/>", "text outside the root element"},
        {false, "<svg a=1/>", "without quotes"},
        {false, "<svg a/>", "without a value"},
        {false, "<svg a=\"1\" a=\"2\"/>", "attribute a twice"},
        {false, "<svg a=\"1\"b=\"2\"/>", "no space before an attribute"},
        {false, "<svg a=\"x<y\"/>", "a '<' in an attribute value"},
        {false, "<svg a=\"x/>", "not closed"},
        {false, "<svg/><!DOCTYPE svg>", "a declaration where none may be"},
        {true, good_page, nullptr},
        {true, "<!DOCTYPE html><html><body><p>&ndash; &#x85;</p></body></html>", "a reference to U+0085"},
        {true, "<!DOCTYPE html><html><body><p>x</body></html>", "</body> closes <p>"},
        {true, "<!DOCTYPE html><html><body><br></br></body></html>", "</br> closes <body>"},
        {true, "<!DOCTYPE html><html><body><script>x</body></html>", "<script> not closed"},
        {true, "<!DOCTYPE html><html><body><p>&x y;</p></body></html>", "an '&' that begins no reference"},
    };
    for (const read_case &c : cases) {
        markup_doc d;
        expect(read_markup(c.doc, c.html, d), {c.doc, c.fault});
    }
}

TEST(MarkupCheck, ReadsTheSkeletonAndTheResolvedText)
{
    markup_doc d;
    ASSERT_EQ(read_markup("<svg><title>a &lt;b&gt; &amp;&quot;&apos; &#233;&#x1F600;</title>"
                          "<text x=\"1\" y=\"&lt;&#38;\">one<tspan>two</tspan>three</text><rect/></svg>",
                          false, d),
              "");
    EXPECT_EQ(d.root, "svg");
    EXPECT_EQ(d.skeleton, (std::vector<std::string>{"<svg>", "<title>", "</title>", "<text x y>", "<tspan>",
                                                    "</tspan>", "</text>", "<rect/>", "</svg>"}));
    ASSERT_EQ(d.attrs.size(), 2u);
    EXPECT_EQ(d.attrs[1].element, "text");
    EXPECT_EQ(d.attrs[1].value, "<&");
    const std::vector<std::string> texts = {"a <b> &\"' \xc3\xa9\xf0\x9f\x98\x80", "two", "onetwothree", ""};
    for (const std::string &t : texts)
        EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), t), d.texts.end()) << t;
    // The page's raw script is no markup, its void elements stand alone.
    ASSERT_EQ(read_markup(good_page, true, d), "");
    EXPECT_EQ(std::count(d.skeleton.begin(), d.skeleton.end(), "<meta charset>"), 1);
    EXPECT_EQ(d.skeleton.back(), "</html>");
}

// A text escaped as it must be gives the skeleton of its neutral twin; the
// same text let through as markup does not.
TEST(MarkupCheck, AnEscapedTextKeepsTheSkeletonOfItsNeutralTwin)
{
    const std::string hostile = "a<b x=\"1\">&amp;'";
    const std::string narrow = neutral_text(hostile, false), wide = neutral_text(hostile, true);
    EXPECT_EQ(narrow, "ajb x=j1jjjamp;j");
    EXPECT_EQ(wide, "aWb x=W1WWWamp;W");
    auto doc = [](const std::string &title, const std::string &text) {
        return "<svg><g title=\"" + title + "\"><text>" + text + "</text></g></svg>";
    };
    auto skeleton = [](const std::string &d) {
        markup_doc m;
        EXPECT_EQ(read_markup(d, false, m), "") << d;
        return m;
    };
    const markup_doc twin = skeleton(doc(narrow, narrow));
    const markup_doc escaped = skeleton(doc("a&lt;b x=&quot;1&quot;&gt;&amp;amp;'", "a&lt;b x=\"1\"&gt;&amp;amp;'"));
    EXPECT_EQ(skeleton_difference(escaped, twin), "");
    // A "<" let through in the text adds an element; a quote let through in
    // the attribute adds attributes.
    const markup_doc tag = skeleton("<svg><g title=\"t\"><text>a<b x=\"1\">&amp;'</b></text></g></svg>");
    EXPECT_NE(skeleton_difference(tag, twin).find("tag 3: <b x>"), std::string::npos);
    const markup_doc attr = skeleton("<svg><g title=\"a\" x=\"1\"><text>t</text></g></svg>");
    EXPECT_NE(skeleton_difference(attr, twin).find("<g title x>"), std::string::npos);
}

TEST(MarkupCheck, NeutralTextsKeepTheLengthAndWhatIsNoMarkup)
{
    const struct {
        std::string raw, narrow;
    } cases[] = {
        {"r/sub.dir/S01.tok", "r/sub.dir/S01.tok"},
        {"tab\tand line\nfeed", "tab\tand line\nfeed"},
        {"cr\r esc\x1b del\x7f", "cr\xff esc\xff del\xff"},
        {"C1 \xc2\x85 noncharacters \xef\xb7\x90 \xf0\x9f\xbf\xbf",
         "C1 \xc3\xa9 noncharacters \xe4\xb8\x80 \xf0\xa0\x80\x80"},
        {"Latin-1 \xe9t\xe9, a C1 byte \x85, cut \xe2\x82", "Latin-1 \xe9t\xe9, a C1 byte \xff, cut \xe2\xff"},
        {"caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x80\x93 \xf0\x9f\x98\x80"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(neutral_text(c.raw, false), c.narrow) << c.raw;
        EXPECT_EQ(neutral_text(c.raw, true).size(), c.raw.size()) << c.raw;
        EXPECT_EQ(check_code_points(shown_form(neutral_text(c.raw, true))), "") << c.raw;
    }
}

TEST(MarkupCheck, ShownForm)
{
    // E9 could begin a three-byte sequence, but nothing follows it, so it is read as Latin-1 and
    // gives the same C3 A9 as the UTF-8 spelling below.
    EXPECT_EQ(shown_form("caf\xe9"), "caf\xc3\xa9");     // Latin-1
    EXPECT_EQ(shown_form("caf\xc3\xa9"), "caf\xc3\xa9"); // UTF-8
    // The literal is split because a hex escape takes every hex digit after it: "\x01b" would be
    // the single character 1B.
    EXPECT_EQ(shown_form("a\x01"
                         "b\tc\nd\re"),
              "abcde"); // controls dropped
    EXPECT_EQ(shown_form("a\x85"
                         "b\xc2\x85"
                         "c"),
              "abc"); // C1, as Latin-1 and as UTF-8
    // U+FFFD goes too, so that a text whose control was replaced by it in an output still equals
    // the input's form, where the control was dropped.
    EXPECT_EQ(shown_form("a\xef\xbf\xbd"
                         "b\xef\xbf\xbe"),
              "ab");
    // The fallback works byte by byte: ED becomes U+00ED and A0 becomes U+00A0, which is no
    // control and stays.
    EXPECT_EQ(shown_form("\xed\xa0\x80"), "\xc3\xad\xc2\xa0"); // a surrogate's bytes as Latin-1, U+0080 dropped
    // Markup characters must survive, or a name whose "<b>" was taken as a tag would look the same
    // as one shown properly.
    EXPECT_EQ(shown_form("<&>\"'"), "<&>\"'");
}

TEST(MarkupCheck, FigureRules)
{
    const std::vector<std::string> texts = {"r/a<b> & \"c\".tok", "2024\xe9"};
    const doc_case cases[] = {
        {"<svg><title>r/a&lt;b&gt; &amp; &quot;c&quot;.tok</title><text>x 2024\xc3\xa9, y</text></svg>", nullptr},
        // The same texts with the controls the outputs replace.
        {"<svg><title>r/a&lt;b&gt; &amp; &quot;c&quot;.tok</title><text>2024\xef\xbf\xbd\xc3\xa9</text></svg>",
         nullptr},
        // The name's markup read as markup: shown, but not as its text.
        {"<svg><title>r/a<tspan> &amp; \"c\".tok</tspan></title><text>2024\xc3\xa9</text></svg>", "not shown whole"},
        {"<svg><title>r/a&lt;b&gt; &amp; &quot;c&quot;.tok</title></svg>", "\"2024\xc3\xa9\" is not shown whole"},
        {"<svg onload=\"alert(1)\"><title>r/a&lt;b&gt; &amp; &quot;c&quot;.tok 2024\xc3\xa9</title></svg>",
         "an event handler onload"},
        {"<svg><a href=\"http://example.org/\"><text>r/a&lt;b&gt; &amp; &quot;c&quot;.tok "
         "2024\xc3\xa9</text></a></svg>",
         "out of the figure"},
        {"<svg><use href=\"#m\"/><text>r/a&lt;b&gt; &amp; &quot;c&quot;.tok 2024\xc3\xa9</text></svg>", nullptr},
        {"<html/>", "the root element is not <svg>"},
        {"<svg><script>x</script><text>r/a&lt;b&gt; &amp; &quot;c&quot;.tok 2024\xc3\xa9</text></svg>", "a <script>"},
        {"<svg><foreignObject/><text>r/a&lt;b&gt; &amp; &quot;c&quot;.tok 2024\xc3\xa9</text></svg>",
         "a <foreignObject>"},
        {"<svg>\r</svg>", "U+000D"},
    };
    for (const doc_case &c : cases) {
        markup_doc d;
        expect(check_figure(c.doc, texts, d), c);
    }
}

TEST(MarkupCheck, PageRules)
{
    std::vector<std::string> links;
    markup_doc d;
    EXPECT_EQ(check_page(good_page, {"r/a b.tok", "a'b"}, links, d), "");
    EXPECT_EQ(links, std::vector<std::string>{"r/a b.svg"});

    const std::string head = "<!DOCTYPE html><html><body>";
    const std::string tail = "</body></html>";
    const doc_case cases[] = {
        {"<a href=\"r/%2e%2E/x%C3%A9.svg\">x</a>", nullptr},
        {"<a href=\"#top\">x</a><a href=\"data:,\">y</a>", nullptr},
        {"<a href=\"javascript:alert(1)\">x</a>", "not a relative path"},
        {"<a href=\"/etc/passwd\">x</a>", "not a relative path"},
        {"<a href=\"a b.svg\">x</a>", "not a relative path"},
        {"<a href=\"a%00b.svg\">x</a>", "not a relative path"},
        {"<a href=\"a%2\">x</a>", "not a relative path"},
        {"<img src=\"http://example.org/x.png\">", "not a relative path"},
        {"<p onclick=\"x()\">x</p>", "an event handler onclick"},
        {"<script src=\"x.js\"></script>", "a script from elsewhere"},
        {"<script></script><script></script>", "2 scripts"},
        {"<iframe></iframe>", "an <iframe>"},
    };
    for (const doc_case &c : cases)
        expect(check_page(head + c.doc + tail, {}, links, d), c);

    struct shown_case {
        const char *doc;
        const char *text;
        const char *fault;
    };
    const shown_case shown[] = {
        {"<p>r/a b.tok</p>", "r/a b.tok", nullptr},
        {"<p>r/a<span> b.tok</span></p>", "r/a b.tok", nullptr}, // an element of the page around a piece
        {"<p title=\"r/a b.tok\">r/a\xe2\x80\xa6</p>", "r/a b.tok", nullptr},
        {"<p>r/a b.to</p>", "r/a b.tok", "\"r/a b.tok\" is not shown whole"},
        {"<p>r/a &lt;b&gt;b.tok</p>", "r/a <b>b.tok", nullptr},
        {"<p>r/a <b>b.tok</b></p>", "r/a <b>b.tok", "\"r/a <b>b.tok\" is not shown whole"},
    };
    for (const shown_case &c : shown)
        expect(check_page(head + c.doc + tail, {c.text}, links, d), {c.doc, c.fault});
    EXPECT_EQ(check_page(head + "<a href=\"r/%2e%2E/x%C3%A9.svg\">x</a>" + tail, {}, links, d), "");
    EXPECT_EQ(links, std::vector<std::string>{"r/../x\xc3\xa9.svg"});
}

// The page's description of the run: JSON read whole, its names and links
// each front-coded against the one before (in UTF-16 code units), each link
// relative, each text found in its strings, its shape in the skeleton.
TEST(MarkupCheck, PageData)
{
    const std::string head = "<!DOCTYPE html><html><body><script type=\"application/json\" id=\"run\">";
    const std::string tail = "</script><script>x()</script></body></html>";
    const doc_case cases[] = {
        {R"({"name":[0,"r/a\u003cb.tok",3,"\ud83d\ude00.tok"],"href":[0,"f/a%3Cb.svg",-1,"why"]})", nullptr},
        {R"({"name":[0,"r/a.tok"],"href":[0,"/etc/x.svg"]})", "not a relative path"},
        {R"({"name":[0,"r/a.tok"],"href":[0,"f/a.svg",9,"b.svg"]})", "shares more than the one before it"},
        {R"({"name":[0,"\ud83d\ude00",1,"x"]})", "shares more than the one before it"}, // inside a code point
        {R"({"name":["r/a.tok",0]})", "not pairs of a number and a text"},
        {R"({"name":[0,"r/a.tok"],)", "the description: a member without its name"},
        {R"({"name":[0,"r/a.tok"]} x)", "text after the description's value"},
        {R"({"name":[0,"a\qb"]})", "a bad escape"},
        {R"({"name":[0,"\udc00"]})", "a lone surrogate"},
        {R"({"v":01})", "the description: an object not closed"},
    };
    std::vector<std::string> links;
    markup_doc d;
    for (const doc_case &c : cases)
        expect(check_page(head + c.doc + tail, {}, links, d), c);
    EXPECT_EQ(check_page(head + cases[0].doc + tail, {"r/a<b.tok", "r/a\xf0\x9f\x98\x80.tok"}, links, d), "");
    EXPECT_EQ(links, std::vector<std::string>{"f/a<b.svg"});
    EXPECT_EQ(d.skeleton.back(), "<data {name:[0s0s]href:[0s0s]}>");
    EXPECT_NE(check_page(head + cases[0].doc + tail, {"r/a<b.tok2"}, links, d).find("not shown whole"),
              std::string::npos);
    // The section of changes' places are a second description: data, read
    // whole as JSON, with the page's one script beside them.
    const std::string changes = "<script type=\"application/json\" id=\"ch-data\">";
    const struct {
        const char *places;
        const char *fault;
    } sections[] = {
        {R"({"from":[0,12],"at":"e\u003cr"})", nullptr},
        {R"({"from":[0,12})", "the description: an array not closed"},
    };
    for (const auto &c : sections)
        expect(check_page(head + cases[0].doc + "</script>" + changes + c.places + tail, {}, links, d),
               {c.places, c.fault});
    EXPECT_EQ(check_page(head + cases[0].doc + "</script>" + changes + sections[0].places + tail, {}, links, d), "");
    EXPECT_EQ(d.skeleton.back(), "<data {from:[00]at:s}>");
    EXPECT_NE(check_page(head + cases[0].doc + "</script><script>y()" + tail, {}, links, d).find("2 scripts"),
              std::string::npos);
}

} // namespace
