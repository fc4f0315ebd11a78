// The escaping target's checks on hand-made documents: each well-formed one
// passes, each broken one fails with the reason it is broken for.
#include <gtest/gtest.h>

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

TEST(MarkupCheck, XmlDocuments)
{
    // The parser is called alone here, without check_code_points, so the rows with &#1;, &#xFFFE;
    // and &#xD800; show that it judges the code point a reference resolves to; the bytes of those
    // documents are plain ASCII. &nbsp; fails because it is an HTML entity and not one of XML's
    // five. Script and foreignObject are already refused by name in the parser.
    const doc_case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">"
         "<title>a &lt; b</title><g a=\"1\" b='2'><rect/></g><!-- fine --><text><![CDATA[<&>]]></text></svg>\n",
         nullptr},
        {"<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\">\n<svg/>", nullptr},
        {"", "no root element"},
        {"<svg><text>a < b</text></svg>", "a '<' that begins no tag"},
        {"<svg><text>a & b</text></svg>", "an '&' that begins no reference"},
        {"<svg><text>&nbsp;</text></svg>", "unknown entity 'nbsp'"},
        {"<svg><text>&#1;</text></svg>", "a reference to U+0001"},
        {"<svg><text>&#xFFFE;</text></svg>", "a reference to U+FFFE"},
        {"<svg><text>&#xD800;</text></svg>", "a reference to U+D800"},
        {"<svg><text>&#x;</text></svg>", "malformed character reference"},
        {"<svg><text>a ]]> b</text></svg>", "']]>' in text"},
        {"<svg><g></svg>", "</svg> closes <g>"},
        {"<svg><g>", "<g> not closed"},
        {"<svg/></svg>", "with no element open"},
        {"<svg/><svg/>", "a second root element"},
        {"x<svg/>", "text outside the root element"},
        {"<svg a=1/>", "without quotes"},
        {"<svg a/>", "without a value"},
        {"<svg a=\"1\" a=\"2\"/>", "attribute a twice"},
        {"<svg a=\"1\"b=\"2\"/>", "no space before an attribute"},
        {"<svg a=\"x<y\"/>", "a '<' in an attribute value"},
        {"<svg a=\"x/>", "not closed"},
        {"<svg><script>x</script></svg>", "<script>: not an element"},
        {"<svg><foreignObject/></svg>", "<foreignObject>: not an element"},
        {"<svg><!-- a -- b --></svg>", "a malformed comment"},
        {"<svg/><!DOCTYPE svg>", "a declaration where none may be"},
        {"<!DOCTYPE svg [<!ENTITY e \"x\">]><svg/>", "internal subset"},
        {"<svg><?xml version=\"1.0\"?></svg>", "a malformed processing instruction"},
    };
    for (const doc_case &c : cases) {
        // A new tree for each row, so that nothing left by a document that failed halfway can
        // affect the next one.
        markup_tree tree;
        expect(parse_xml(c.doc, tree), c);
    }
}

TEST(MarkupCheck, XmlTreeHoldsTheResolvedText)
{
    // The nodes come in document order: 0 svg, 1 title, 2 its text, 3 text, 4 "one", 5 tspan, 6
    // "two", 7 "three". An element's text is therefore split into separate nodes wherever a child
    // stands.
    markup_tree tree;
    ASSERT_EQ(parse_xml("<svg><title>a &lt;b&gt; &amp;&quot;&apos; &#233;&#x1F600;</title>"
                        "<text x=\"1\" y=\"&lt;&#38;\">one<tspan>two</tspan>three</text></svg>",
                        tree),
              "");
    // This has to be an ASSERT, as the lines below index the tree up to 7.
    ASSERT_EQ(tree.size(), 8u);
    EXPECT_EQ(tree[1].name, "title");
    EXPECT_EQ(tree[2].text, "a <b> &\"' \xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(tree[2].parent, 1);
    // The resolved value holds a "<" although a literal one is refused in an attribute: that rule
    // is about the source, not the result. The extra parentheses keep the macro from splitting the
    // initializer at its commas.
    EXPECT_EQ(tree[3].attrs, (std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"y", "<&"}}));
    EXPECT_EQ(tree[5].name, "tspan");
    EXPECT_EQ(tree[6].parent, 5);
    // "three" follows the tspan's end tag, so its parent is text again, not the node just before
    // it.
    EXPECT_EQ(tree[7].parent, 3);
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

TEST(MarkupCheck, PageDocuments)
{
    // The open elements explain most reasons here. In "<td>1<td>2</tr>" the second cell closes the
    // first and the row's end closes the second, but a p left open inside the cell is innermost at
    // </tr> and isn't excused. A void br is never left open, so </br> meets body. An unclosed
    // script takes all that follows as its raw text, </body> included, and so is itself the
    // element reported.
    const doc_case cases[] = {
        {good_page, nullptr},
        {"<html></html>", "no <!DOCTYPE html>"},
        {"<!DOCTYPE html><html><body><p>a < b</p></body></html>", "a '<' that begins no tag"},
        {"<!DOCTYPE html><html><body><p>a &bogus; b</p></body></html>", "unknown entity 'bogus'"},
        {"<!DOCTYPE html><html><body><p>&#x85;</p></body></html>", "a reference to U+0085"},
        // A cell's end tag may be left out before the next cell and the end
        // of its row, as the page does, but nowhere else.
        {"<!DOCTYPE html><html><body><table><tr><td>1<td>2</tr></table></body></html>", nullptr},
        {"<!DOCTYPE html><html><body><aside id=\"p\" hidden title=\"t\">x</aside></body></html>", nullptr},
        {"<!DOCTYPE html><html><body><table><tr><td>1</table></body></html>", "</table> closes <td>"},
        {"<!DOCTYPE html><html><body><table><tr><td><p>1</tr></table></body></html>", "</tr> closes <p>"},
        {"<!DOCTYPE html><html><body><p>x</body></html>", "</body> closes <p>"},
        {"<!DOCTYPE html><html><body><div/></body></html>", "'/>' on <div>"},
        {"<!DOCTYPE html><html><body><br></br></body></html>", "</br> closes <body>"},
        {"<!DOCTYPE html><html><body><p title=x>y</p></body></html>", "without quotes"},
        {"<!DOCTYPE html><html><body><p title=\"<b>\">y</p></body></html>", "a '<' in an attribute value"},
        {"<!DOCTYPE html><html><body><p a=\"1\" a=\"2\">y</p></body></html>", "attribute a twice"},
        {"<!DOCTYPE html><html><head><title>a <b>b</b></title></head></html>", "markup inside <title>"},
        {"<!DOCTYPE html><html><body><script>x</body></html>", "<script> not closed"},
        {"<!DOCTYPE html><html><body><script><!-- x</script></body></html>", "'<!--' inside <script>"},
        {"<!DOCTYPE html><html><body><P>x</P></body></html>", "<P>: not an element"},
        {"<!DOCTYPE html><html><body><iframe></iframe></body></html>", "<iframe>: not an element"},
        {"<!DOCTYPE html><html><body><svg><div></div></svg></body></html>", "<div>: not an element"},
        {"<!DOCTYPE html><html><body><svg><script>x</script></svg></body></html>", "<script>: not an element"},
        {"<!DOCTYPE html><html><body><p><![CDATA[x]]></p></body></html>", "a CDATA section where none may be"},
        {"<!DOCTYPE html><html><body><?php x ?></body></html>", "a processing instruction in HTML"},
        {"<!DOCTYPE html><html></html><html></html>", "a second root element"},
        {"<!DOCTYPE html><html><body>", "<body> not closed"},
    };
    for (const doc_case &c : cases) {
        markup_tree tree;
        expect(parse_page(c.doc, tree), c);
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
    // The texts are given raw, the second with a Latin-1 byte, while the documents hold them
    // escaped and in UTF-8; the two meet in shown_form, which is also the form a reason quotes. A
    // text may stand inside a longer one, as in "x 2024é, y". The rows for handlers and links
    // contain both texts, so only the rule under test is broken. The last two contain neither, yet
    // must be reported for their element name and code point.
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
        {"<html/>", "not an element"},
        {"<svg>\r</svg>", "U+000D"},
    };
    for (const doc_case &c : cases)
        expect(check_figure(c.doc, texts), c);
}

TEST(MarkupCheck, PageRules)
{
    // One vector serves every call in this test, so the exact comparisons of links also require
    // check_page to replace its contents, not add to them.
    std::vector<std::string> links;
    // "a'b" is found in the data-t value, once &#39; is resolved, and "r/a b.tok" in the link's
    // text.
    EXPECT_EQ(check_page(good_page, {"r/a b.tok", "a'b"}, links), "");
    // The icon's "data:," link is accepted but not listed, as there is no file for the caller to
    // find.
    EXPECT_EQ(links, std::vector<std::string>{"r/a b.svg"});

    const std::string head = "<!DOCTYPE html><html><body>";
    const std::string tail = "</body></html>";
    // These rows pass no texts, so only the link, script and handler rules can fail them. Percent
    // escapes take hex digits of either case, but "%2" is cut short and "%00" would decode to a
    // NUL. Pages without a script are expected to pass; two are too many.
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
    };
    for (const doc_case &c : cases)
        expect(check_page(head + c.doc + tail, {}, links), c);

    struct shown_case {
        const char *doc;
        const char *text;
        const char *fault;
    };
    // The text of an element is joined across its children, so the span row gives "r/a b.tok". In
    // the last row the joined text is also "r/a b.tok", which lacks the "<b>" of the input; b is a
    // valid element, so the parser accepts that page and only the search for the text catches it.
    // In the title row the visible text is shortened and the attribute alone satisfies the check.
    const shown_case shown[] = {
        {"<p>r/a b.tok</p>", "r/a b.tok", nullptr},
        {"<p>r/a<span> b.tok</span></p>", "r/a b.tok", nullptr}, // an element of the page around a piece
        {"<p title=\"r/a b.tok\">r/a\xe2\x80\xa6</p>", "r/a b.tok", nullptr},
        {"<p>r/a b.to</p>", "r/a b.tok", "\"r/a b.tok\" is not shown whole"},
        {"<p>r/a &lt;b&gt;b.tok</p>", "r/a <b>b.tok", nullptr},
        {"<p>r/a <b>b.tok</b></p>", "r/a <b>b.tok", "\"r/a <b>b.tok\" is not shown whole"},
    };
    for (const shown_case &c : shown)
        expect(check_page(head + c.doc + tail, {c.text}, links), {c.doc, c.fault});
    // Run again for its links alone, since the calls above have reused the vector; its reason was
    // already tested in the first row of cases. The ".." is decoded but not resolved against "r/",
    // and %C3%A9 becomes the two bytes of one character.
    check_page(head + "<a href=\"r/%2e%2E/x%C3%A9.svg\">x</a>" + tail, {}, links);
    EXPECT_EQ(links, std::vector<std::string>{"r/../x\xc3\xa9.svg"});
}

} // namespace
