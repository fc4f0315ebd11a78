/*
 * Checks a finished figure or page and answers with an empty string when it passes, or with a
 * message about the first broken rule it meets. Both checks take the same path: the code points, a
 * strict parse into a flat tree of nodes, the root's name, the attributes, and last the texts that
 * must show. One parser serves both kinds of document and switches between HTML's and XML's rules.
 * Nodes name their parents by index into the tree, and later stages rely on earlier ones, so the
 * order of the steps matters.
 */
#include "markup_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// --- code points --------------------------------------------------------

// A code point the outputs may hold: no control but tab and line feed, no
// surrogate, no noncharacter, nothing past U+10FFFF.
bool allowed(uint32_t cp)
{
    if (cp == '\t' || cp == '\n')
        return true;
    // The second range is DEL and the C1 controls, U+007F to U+009F. U+00A0, the no-break space,
    // is the first code point allowed again.
    if (cp < 0x20 || (cp >= 0x7f && cp < 0xa0))
        return false;
    // The mask ignores the plane and the lowest bit, so one test catches the last two code points
    // of every plane: 0x1ffff & 0xfffe is 0xfffe, as is 0xfffe itself.
    if ((cp >= 0xd800 && cp <= 0xdfff) || (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffeu) == 0xfffeu)
        return false;
    return cp <= 0x10ffff;
}

// The code point of the UTF-8 sequence at s[i] and its length; 0 when the
// bytes there are no valid sequence.
size_t utf8_at(std::string_view s, size_t i, uint32_t &cp)
{
    // The caller must pass an i inside s. On a result of 0, cp may hold a partial value or none at
    // all, so it must not be used.
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t least;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    if ((lead & 0xe0u) == 0xc0u) {
        n = 2;
        cp = lead & 0x1fu;
        least = 0x80;
    } else if ((lead & 0xf0u) == 0xe0u) {
        n = 3;
        cp = lead & 0x0fu;
        least = 0x800;
    } else if ((lead & 0xf8u) == 0xf0u) {
        n = 4;
        cp = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    // Written as a subtraction, which can't wrap because i is below the size. It keeps the loop
    // from reading past the end when a sequence is cut off.
    if (s.size() - i < n)
        return 0;
    for (size_t k = 1; k < n; k++) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0u) != 0x80u)
            return 0;
        cp = (cp << 6) | (b & 0x3fu);
    }
    // The value is compared with the least one that needs n bytes, which rejects overlong forms:
    // c0 af decodes to 0x2f, below 0x80. A four-byte lead can also carry too much, as f5 gives at
    // least 0x140000.
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return 0;
    return n;
}

// Expects a code point that has already been checked, as it does not test for surrogates or values
// past U+10FFFF. For 0xe9 the two-byte branch gives 0xc0 | 3 and 0x80 | 0x29, which is c3 a9.
void put_utf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

std::string at_byte(std::string what, size_t i)
{
    return what + " at byte " + std::to_string(i);
}

std::string code_point_text(uint32_t cp)
{
    // The longest value a reference can carry here has seven hex digits, so the text needs at most
    // ten bytes with its NUL.
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// --- names ----------------------------------------------------------------

constexpr std::string_view html_elements[] = {
    "a",        "abbr",       "address",  "area",     "article",  "aside",      "audio",    "b",      "bdi",
    "bdo",      "blockquote", "body",     "br",       "button",   "canvas",     "caption",  "cite",   "code",
    "col",      "colgroup",   "data",     "datalist", "dd",       "del",        "details",  "dfn",    "dialog",
    "div",      "dl",         "dt",       "em",       "fieldset", "figcaption", "figure",   "footer", "form",
    "h1",       "h2",         "h3",       "h4",       "h5",       "h6",         "head",     "header", "hgroup",
    "hr",       "html",       "i",        "img",      "input",    "ins",        "kbd",      "label",  "legend",
    "li",       "link",       "main",     "map",      "mark",     "menu",       "meta",     "meter",  "nav",
    "noscript", "ol",         "optgroup", "option",   "output",   "p",          "picture",  "pre",    "progress",
    "q",        "rp",         "rt",       "ruby",     "s",        "samp",       "script",   "search", "section",
    "select",   "slot",       "small",    "source",   "span",     "strong",     "style",    "sub",    "summary",
    "sup",      "svg",        "table",    "tbody",    "td",       "template",   "textarea", "tfoot",  "th",
    "thead",    "time",       "title",    "tr",       "track",    "u",          "ul",       "var",    "video",
    "wbr"};

// These never go on the stack of open elements, since HTML gives them no content and no end tag.
constexpr std::string_view void_elements[] = {"area", "br",   "col",    "hr",    "img", "input",
                                              "link", "meta", "source", "track", "wbr"};

// SVG's elements but script and foreignObject: a figure holds no script,
// and nothing but SVG.
constexpr std::string_view svg_elements[] = {
    "a",
    "animate",
    "animateMotion",
    "animateTransform",
    "circle",
    "clipPath",
    "defs",
    "desc",
    "ellipse",
    "feBlend",
    "feColorMatrix",
    "feComponentTransfer",
    "feComposite",
    "feConvolveMatrix",
    "feDiffuseLighting",
    "feDisplacementMap",
    "feDistantLight",
    "feDropShadow",
    "feFlood",
    "feFuncA",
    "feFuncB",
    "feFuncG",
    "feFuncR",
    "feGaussianBlur",
    "feImage",
    "feMerge",
    "feMergeNode",
    "feMorphology",
    "feOffset",
    "fePointLight",
    "feSpecularLighting",
    "feSpotLight",
    "feTile",
    "feTurbulence",
    "filter",
    "g",
    "image",
    "line",
    "linearGradient",
    "marker",
    "mask",
    "metadata",
    "mpath",
    "path",
    "pattern",
    "polygon",
    "polyline",
    "radialGradient",
    "rect",
    "set",
    "stop",
    "style",
    "svg",
    "switch",
    "symbol",
    "text",
    "textPath",
    "title",
    "tspan",
    "use",
    "view",
};

template <size_t N>
bool one_of(std::string_view name, const std::string_view (&list)[N])
{
    // The comparison is exact in letter case, which SVG needs (clipPath) and which makes the
    // parser refuse upper-case HTML tags such as <DIV>.
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

struct named_ref {
    std::string_view name;
    uint32_t cp;
};

// The references XML predefines.
constexpr named_ref xml_refs[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};

// Those and a few of HTML's own that a page may use for punctuation.
constexpr named_ref html_refs[] = {
    {"lt", '<'},       {"gt", '>'},       {"amp", '&'},      {"quot", '"'},      {"apos", '\''},     {"nbsp", 0xa0},
    {"ndash", 0x2013}, {"mdash", 0x2014}, {"minus", 0x2212}, {"hellip", 0x2026}, {"times", 0xd7},    {"middot", 0xb7},
    {"deg", 0xb0},     {"micro", 0xb5},   {"plusmn", 0xb1},  {"le", 0x2264},     {"ge", 0x2265},     {"ne", 0x2260},
    {"larr", 0x2190},  {"rarr", 0x2192},  {"uarr", 0x2191},  {"darr", 0x2193},   {"lsquo", 0x2018},  {"rsquo", 0x2019},
    {"ldquo", 0x201c}, {"rdquo", 0x201d}, {"laquo", 0xab},   {"raquo", 0xbb},    {"thinsp", 0x2009}, {"ensp", 0x2002},
    {"emsp", 0x2003},  {"bull", 0x2022},  {"copy", 0xa9}};

bool is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool same_ci(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); k++)
        if (lower(a[k]) != lower(b[k]))
            return false;
    return true;
}

// --- the parser -------------------------------------------------------------

class parser {
public:
    // The parser keeps a view of the document and a reference to the caller's tree, so both must
    // outlive it. Its position and stack are not reset by run, so each object is good for one
    // document.
    parser(std::string_view doc, bool html, markup_tree &tree) : s(doc), page(html), t(tree) {}

    std::string run()
    {
        t.clear();
        if (page) {
            if (!same_ci(s.substr(0, 15), "<!DOCTYPE html>"))
                return at_byte("no <!DOCTYPE html> at the start", 0);
            // Steps over the 15 characters of the document type just matched. Any further "<!"
            // that is not a comment, or CDATA inside an svg element, is then refused.
            i = 15;
        } else if (at("<?xml") && i + 5 < s.size() && is_space(s[5])) {
            // The space after "<?xml" tells the declaration from an instruction whose name merely
            // starts that way, such as <?xml-stylesheet. It counts only here, at the first byte;
            // later on, instruction refuses the target xml.
            if (!declaration())
                return err;
        }
        bool root_seen = false;
        while (i < s.size()) {
            bool ok;
            if (s[i] != '<') {
                ok = text();
            } else if (at("</")) {
                ok = end_tag();
            } else if (at("<!--")) {
                ok = comment();
            } else if (at("<![CDATA[")) {
                ok = cdata();
            } else if (at("<?")) {
                ok = instruction();
            } else if (at("<!")) {
                ok = page ? fail("a declaration inside the document") : doctype(root_seen);
            } else {
                // An empty stack after the root was seen means that the root has been closed, so
                // another element would be its sibling.
                if (open.empty() && root_seen)
                    return at_byte("a second root element", i);
                root_seen = true;
                ok = start_tag();
            }
            if (!ok)
                return err;
        }
        // At the end of the input the stack must be empty. HTML would let more end tags be left
        // out, but the parser forgives only those of table cells, so an unclosed <p> or <li> is an
        // error.
        if (!open.empty())
            return at_byte("<" + t[static_cast<size_t>(open.back())].name + "> not closed", i);
        if (!root_seen)
            return at_byte("no root element", i);
        return {};
    }

private:
    std::string_view s;
    bool page;
    markup_tree &t;
    size_t i = 0;
    std::vector<int> open; // the elements open at i, innermost last
    std::string err;
    bool doctype_seen = false;

    bool fail(const std::string &what)
    {
        // The message takes the position at the moment of the call, so a caller that wants to
        // point at an earlier byte must move i back first. Returning false lets each step write
        // "return fail(...)", and run then hands err on.
        err = at_byte(what, i);
        return false;
    }
    bool at(std::string_view p) const { return s.substr(i, p.size()) == p; }
    bool skip_space()
    {
        size_t from = i;
        while (i < s.size() && is_space(s[i]))
            i++;
        return i > from;
    }
    // The pointer leads into the tree's vector and is good only until the next new_node, which may
    // move the nodes.
    const markup_node *current() const { return open.empty() ? nullptr : &t[static_cast<size_t>(open.back())]; }
    // Inside an svg element of the page: SVG's rules, not HTML's.
    // Closes the table cell open innermost, if any: HTML lets a cell's end
    // tag be left out before the next cell and the end of its row.
    void close_cells()
    {
        if (!open.empty()) {
            const std::string &top = t[static_cast<size_t>(open.back())].name;
            if (top == "td" || top == "th")
                open.pop_back();
        }
    }

    bool foreign() const
    {
        // False for a figure, so callers that ask whether SVG's rules hold must test !page as
        // well. The <svg> tag itself is judged before it is on the stack, so it passes as an HTML
        // element, and SVG's rules begin with its content.
        if (!page)
            return false;
        for (int e : open)
            if (t[static_cast<size_t>(e)].name == "svg")
                return true;
        return false;
    }

    // A name: [A-Za-z_:][A-Za-z0-9._:-]*.
    bool name(std::string &out)
    {
        size_t from = i;
        if (i < s.size() && (is_alpha(s[i]) || s[i] == '_' || s[i] == ':'))
            i++;
        else
            return false;
        while (i < s.size() &&
               (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '.' || s[i] == '_' || s[i] == ':' || s[i] == '-'))
            i++;
        out = std::string(s.substr(from, i - from));
        return true;
    }

    // A reference at "&": its character appended to out.
    bool reference(std::string &out)
    {
        // Limits the distance to the semicolon, so that a bare "&" in long text is reported where
        // it stands and not paired with a semicolon far behind it. At most 11 characters fit
        // between the two.
        const size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12)
            return fail("an '&' that begins no reference");
        const std::string_view body = s.substr(i + 1, semi - i - 1);
        uint32_t cp = 0;
        if (!body.empty() && body[0] == '#') {
            const bool hex = body.size() > 1 && body[1] == 'x';
            const std::string_view digits = body.substr(hex ? 2 : 1);
            // Seven digits keep cp from overflowing: the largest values are 0xfffffff in hex and
            // 9999999 in decimal, both within 32 bits. The range itself is tested afterwards by
            // allowed.
            if (digits.empty() || digits.size() > 7)
                return fail("a malformed character reference");
            for (char c : digits) {
                uint32_t d;
                if (is_digit(c))
                    d = static_cast<uint32_t>(c - '0');
                else if (hex && lower(c) >= 'a' && lower(c) <= 'f')
                    d = static_cast<uint32_t>(lower(c) - 'a' + 10);
                else
                    return fail("a malformed character reference");
                cp = cp * (hex ? 16 : 10) + d;
            }
            if (!allowed(cp))
                return fail("a reference to " + code_point_text(cp));
        } else {
            bool found = false;
            // Generic because the two tables are arrays of different lengths and so of different
            // types.
            auto look = [&](const auto &refs) {
                for (const named_ref &r : refs)
                    if (r.name == body) {
                        cp = r.cp;
                        found = true;
                    }
            };
            if (page)
                look(html_refs);
            else
                look(xml_refs);
            if (!found)
                return fail("a reference to an unknown entity '" + std::string(body) + "'");
        }
        // The character goes to the output and is not parsed again, so "&lt;b&gt;" becomes the
        // text "<b>" and opens no element.
        put_utf8(out, cp);
        i = semi + 1;
        return true;
    }

    markup_node &new_node(bool element)
    {
        // The parent is the innermost element open at this moment, so any cell must be closed
        // before its successor is made. Nodes are appended in document order, which puts a parent
        // before its children. The returned reference holds only until the next node is added.
        markup_node n;
        n.element = element;
        n.parent = open.empty() ? -1 : open.back();
        t.push_back(std::move(n));
        return t.back();
    }

    // Character data up to the next "<".
    bool text()
    {
        const size_t from = i;
        std::string out;
        while (i < s.size() && s[i] != '<') {
            if (s[i] == '&') {
                if (!reference(out))
                    return false;
            } else {
                if (!page && at("]]>"))
                    return fail("']]>' in text");
                out += s[i++];
            }
        }
        // White space around the root is dropped without making a node, so the first node of a
        // tree that parsed is its root element. Anything else there is an error, reported at the
        // start of the run of text.
        if (open.empty()) {
            for (char c : out)
                if (!is_space(c)) {
                    i = from;
                    return fail("text outside the root element");
                }
            return true;
        }
        new_node(false).text = std::move(out);
        return true;
    }

    bool start_tag()
    {
        i++;
        std::string tag;
        const bool in_svg = !page || foreign();
        if (!name(tag))
            return fail("a '<' that begins no tag");
        if (in_svg ? !one_of(tag, svg_elements) : !one_of(tag, html_elements))
            return fail("<" + tag + ">: not an element the outputs write here");
        // HTML reads the content of these two elements as text only, so a tag here means that a
        // "<" was not escaped. The end tag does not pass this way, as end_tag handles it.
        if (const markup_node *p = current(); page && !in_svg && p && (p->name == "title" || p->name == "textarea"))
            return fail("markup inside <" + p->name + ">");
        // A cell's end tag may be left out before the next cell.
        if (page && !in_svg && (tag == "td" || tag == "th"))
            close_cells();
        // The element is kept by index and not by reference, because the tree's vector may move
        // its nodes when it grows.
        const size_t el = t.size();
        new_node(true).name = tag;
        bool closed = false;
        for (;;) {
            const bool spaced = skip_space();
            if (at("/>")) {
                closed = true;
                i += 2;
                break;
            }
            if (at(">")) {
                i++;
                break;
            }
            if (i >= s.size())
                return fail("<" + tag + "> cut off");
            // Tested after the two tag endings, so <br/> needs no space, while a="1"b="2" is
            // refused at b.
            if (!spaced)
                return fail("no space before an attribute of <" + tag + ">");
            std::string attr;
            if (!name(attr))
                return fail("not an attribute in <" + tag + ">");
            for (const auto &[n, v] : t[el].attrs)
                if (n == attr)
                    return fail("attribute " + attr + " twice in <" + tag + ">");
            std::string value;
            const size_t after_name = i;
            skip_space();
            if (at("=")) {
                i++;
                skip_space();
                if (!quoted(value))
                    return false;
            } else if (!page) {
                return fail("attribute " + attr + " without a value");
            } else {
                // Gives back the space skipped in search of "=". Without this, the next attribute
                // in <input hidden disabled> would seem to follow without a space and be refused.
                i = after_name; // an HTML attribute without a value ("hidden")
            }
            t[el].attrs.emplace_back(std::move(attr), std::move(value));
        }
        const bool is_void = page && !in_svg && one_of(tag, void_elements);
        // HTML ignores the slash on such an element, so <div/> would stay open in a browser while
        // the author of the markup took it as closed. Void elements may have the slash, and so may
        // elements inside an svg.
        if (closed && page && !in_svg && !is_void)
            return fail("'/>' on <" + tag + ">, which HTML leaves open");
        if (closed || is_void)
            return true;
        open.push_back(static_cast<int>(el));
        // The element must be on the stack before raw_text runs, so that the text node gets it as
        // its parent.
        if (page && !in_svg && (tag == "script" || tag == "style"))
            return raw_text(tag);
        return true;
    }

    // An attribute value in quotes.
    bool quoted(std::string &value)
    {
        if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
            return fail("an attribute value without quotes");
        const char q = s[i++];
        while (i < s.size() && s[i] != q) {
            // Stricter than HTML, which allows this character in a quoted value. XML does not, and
            // the same rule is held for both.
            if (s[i] == '<')
                return fail("a '<' in an attribute value");
            if (s[i] == '&') {
                if (!reference(value))
                    return false;
            } else {
                value += s[i++];
            }
        }
        if (i >= s.size())
            return fail("an attribute value not closed");
        i++;
        return true;
    }

    // The text of an HTML script or style element, up to its end tag.
    bool raw_text(const std::string &tag)
    {
        const std::string end = "</" + tag;
        size_t at_end = i;
        for (;; at_end++) {
            at_end = s.find("</", at_end);
            if (at_end == std::string_view::npos)
                return fail("<" + tag + "> not closed");
            // Other "</" in the body, as in a script that holds "</b>", are stepped over. Only the
            // beginning of the name is compared: "</scripts>" stops the search too, and end_tag
            // then refuses it as the wrong name.
            if (same_ci(s.substr(at_end, end.size()), end))
                break;
        }
        const std::string_view body = s.substr(i, at_end - i);
        if (tag == "script" && body.find("<!--") != std::string_view::npos)
            return fail("'<!--' inside <script>");
        new_node(false).text = std::string(body);
        // Marks the text as script or style source, so that element_texts leaves it out: a name
        // that occurs only inside a script does not count as shown.
        t.back().raw = true;
        i = at_end;
        return true;
    }

    bool end_tag()
    {
        i += 2;
        std::string tag;
        if (!name(tag))
            return fail("a '</' that begins no end tag");
        skip_space();
        if (!at(">"))
            return fail("</" + tag + " not ended by '>'");
        i++;
        if (open.empty())
            return fail("</" + tag + "> with no element open");
        // A table cell's end tag may be left out before the end of its row.
        if (page && !foreign() && tag == "tr")
            close_cells();
        // Elements must close in strict nesting order, with the name in the same letter case as in
        // the start tag. <b><i></b> is refused at </b>, since i is still innermost.
        if (t[static_cast<size_t>(open.back())].name != tag)
            return fail("</" + tag + "> closes <" + t[static_cast<size_t>(open.back())].name + ">");
        open.pop_back();
        return true;
    }

    bool comment()
    {
        const size_t end = s.find("-->", i + 4);
        if (end == std::string_view::npos)
            return fail("a comment not closed");
        const std::string_view body = s.substr(i + 4, end - i - 4);
        // XML forbids "--" in a comment and a "-" just before its end. The last two forms are
        // refused for a page because HTML would end the comment at once: in "<!--> x -->" the rest
        // would be shown as text.
        if (body.find("--") != std::string_view::npos || (!body.empty() && body.back() == '-') ||
            (page && (body.starts_with(">") || body.starts_with("->"))))
            return fail("a malformed comment");
        i = end + 3;
        return true;
    }

    bool cdata()
    {
        // In HTML a CDATA section has meaning only in foreign content, so a page may hold one only
        // within an svg element. Its text is taken as it stands, with no references decoded.
        if (open.empty() || (page && !foreign()))
            return fail("a CDATA section where none may be");
        const size_t end = s.find("]]>", i + 9);
        if (end == std::string_view::npos)
            return fail("a CDATA section not closed");
        new_node(false).text = std::string(s.substr(i + 9, end - i - 9));
        i = end + 3;
        return true;
    }

    // A processing instruction (XML only) other than the declaration.
    bool instruction()
    {
        if (page)
            return fail("a processing instruction in HTML");
        i += 2;
        std::string target;
        if (!name(target) || same_ci(target, "xml"))
            return fail("a malformed processing instruction");
        const size_t end = s.find("?>", i);
        if (end == std::string_view::npos)
            return fail("a processing instruction not closed");
        if (end > i && !is_space(s[i]))
            return fail("a malformed processing instruction");
        i = end + 2;
        return true;
    }

    // <?xml version="1.0" ...?> at the very start.
    bool declaration()
    {
        const size_t end = s.find("?>");
        if (end == std::string_view::npos)
            return fail("the XML declaration not closed");
        // The body starts after "<?xml" and the one space that run tested, so a second space
        // before version is refused. That same space at byte 5 means that end is at least 6.
        const std::string_view body = s.substr(6, end - 6);
        if (!body.starts_with("version=\"1.0\"") && !body.starts_with("version='1.0'"))
            return fail("an XML declaration without version 1.0");
        if (body.find('<') != std::string_view::npos)
            return fail("a '<' in the XML declaration");
        i = end + 2;
        return true;
    }

    // <!DOCTYPE name (SYSTEM "..." | PUBLIC "..." "...")?>, once, before the
    // root; no internal subset.
    bool doctype(bool root_seen)
    {
        if (root_seen || doctype_seen || !at("<!DOCTYPE"))
            return fail("a declaration where none may be");
        doctype_seen = true;
        i += 9;
        std::string n;
        if (!skip_space() || !name(n))
            return fail("a malformed document type");
        const size_t end = s.find('>', i);
        if (end == std::string_view::npos)
            return fail("a document type not closed");
        const std::string_view rest = s.substr(i, end - i);
        // Refusing "[" keeps out entity declarations, so the five predefined names remain the only
        // ones a figure can refer to. The identifiers after the name are not examined further.
        if (rest.find_first_of("[<") != std::string_view::npos)
            return fail("a document type with an internal subset");
        i = end + 1;
        return true;
    }
};

// --- rules for whole documents ----------------------------------------------

// The text of each element: its own and that of every element in it.
std::vector<std::string> element_texts(const markup_tree &tree)
{
    std::vector<std::string> texts(tree.size());
    for (size_t n = 0; n < tree.size(); n++) {
        if (tree[n].element || tree[n].raw)
            continue;
        // Adding the text to each ancestor lets a name split by markup still be found:
        // <text>a<tspan>b</tspan></text> gives "ab" for text and "b" for tspan. The pieces join in
        // document order because the nodes are in that order.
        for (int p = tree[n].parent; p >= 0; p = tree[static_cast<size_t>(p)].parent)
            texts[static_cast<size_t>(p)] += tree[n].text;
    }
    return texts;
}

// Each text of the input shows whole in some element's text or some
// attribute value.
std::string check_shown(const markup_tree &tree, const std::vector<std::string> &texts)
{
    std::vector<std::string> places = element_texts(tree);
    for (const markup_node &n : tree)
        for (const auto &[name, value] : n.attrs)
            places.push_back(value);
    // Both sides go through shown_form, so a character that the outputs drop or replace does not
    // count as missing. Each place stays a string of its own, so a match can't run from one
    // attribute into another.
    for (std::string &p : places)
        p = shown_form(p);
    for (const std::string &text : texts) {
        const std::string want = shown_form(text);
        // A text made only of dropped characters, or an empty one, leaves nothing to look for and
        // passes.
        if (want.empty())
            continue;
        const bool found =
            std::any_of(places.begin(), places.end(), [&](const std::string &p) { return p.find(want) != p.npos; });
        if (!found)
            return "the text \"" + want + "\" is not shown whole anywhere";
    }
    return {};
}

bool handles_event(const std::string &attr)
{
    return attr.size() > 2 && lower(attr[0]) == 'o' && lower(attr[1]) == 'n';
}

bool is_link(const std::string &attr)
{
    return attr == "href" || attr == "src" || attr == "xlink:href";
}

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A relative path of unreserved characters, "/" and percent escapes,
// decoded into path; false for anything else.
bool relative_path(const std::string &url, std::string &path)
{
    // An empty link and one that begins with "/" are refused, the latter because it would leave
    // the page's own folder for the root or for another host. A scheme can't pass either, as the
    // ":" is not among the characters accepted below.
    if (url.empty() || url[0] == '/')
        return false;
    path.clear();
    for (size_t k = 0; k < url.size(); k++) {
        const char c = url[k];
        if (c == '%') {
            if (k + 2 >= url.size())
                return false;
            const int hi = hex_value(url[k + 1]), lo = hex_value(url[k + 2]);
            // "%00" is refused because no file name can hold a NUL byte. Other escapes are decoded
            // a byte at a time: "%C3" gives 12 * 16 + 3 = 195, or 0xc3.
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
                return false;
            path += static_cast<char>(hi * 16 + lo);
            k += 2;
        } else if (is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            path += c;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

std::string check_code_points(std::string_view doc)
{
    for (size_t i = 0; i < doc.size();) {
        uint32_t cp;
        const size_t n = utf8_at(doc, i, cp);
        if (n == 0)
            return at_byte("a byte that is not UTF-8", i);
        if (!allowed(cp))
            return at_byte(code_point_text(cp), i);
        i += n;
    }
    return {};
}

std::string parse_xml(std::string_view doc, markup_tree &tree)
{
    return parser(doc, false, tree).run();
}

std::string parse_page(std::string_view doc, markup_tree &tree)
{
    return parser(doc, true, tree).run();
}

std::string shown_form(std::string_view raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        uint32_t cp;
        size_t n = utf8_at(raw, i, cp);
        if (n == 0) {
            // A byte that begins no valid sequence is read as Latin-1, and the scan moves on by
            // that one byte. A lone 0xe9 becomes U+00E9, and c0 af becomes the two characters
            // U+00C0 and U+00AF.
            cp = static_cast<unsigned char>(raw[i]);
            n = 1;
        }
        i += n;
        // Tab and line feed are allowed in a document but left out of this form, so a change to
        // white space of that kind does not matter. U+FFFD goes too, so a replacement character in
        // the output compares equal to a dropped one.
        if (cp >= 0x20 && allowed(cp) && cp != 0xfffd)
            put_utf8(out, cp);
    }
    return out;
}

std::string check_figure(std::string_view doc, const std::vector<std::string> &texts)
{
    // Comes first because the parser copies bytes without decoding them. It sees only what is
    // written out; characters given as numeric references are tested by the parser.
    if (std::string why = check_code_points(doc); !why.empty())
        return "figure: " + why;
    markup_tree tree;
    if (std::string why = parse_xml(doc, tree); !why.empty())
        return "figure: " + why;
    if (tree.empty() || tree[0].name != "svg")
        return "figure: the root element is not <svg>";
    for (const markup_node &n : tree)
        for (const auto &[name, value] : n.attrs) {
            if (handles_event(name))
                return "figure: an event handler " + name + " on <" + n.name + ">";
            // Only links to a place within the figure itself pass, which refuses both files and
            // data: addresses. A page is allowed more.
            if (is_link(name) && !value.starts_with("#"))
                return "figure: a reference " + name + "=\"" + value + "\" out of the figure";
        }
    if (std::string why = check_shown(tree, texts); !why.empty())
        return "figure: " + why;
    return {};
}

std::string check_page(std::string_view doc, const std::vector<std::string> &texts, std::vector<std::string> &links)
{
    // Emptied at the start, so nothing from an earlier call remains. After a failure the list may
    // hold only the links met before the broken rule.
    links.clear();
    if (std::string why = check_code_points(doc); !why.empty())
        return "page: " + why;
    markup_tree tree;
    if (std::string why = parse_page(doc, tree); !why.empty())
        return "page: " + why;
    if (tree.empty() || tree[0].name != "html")
        return "page: the root element is not <html>";
    int scripts = 0;
    for (const markup_node &n : tree) {
        if (n.element && n.name == "script")
            scripts++;
        for (const auto &[name, value] : n.attrs) {
            if (handles_event(name))
                return "page: an event handler " + name + " on <" + n.name + ">";
            if (n.name == "script" && name == "src")
                return "page: a script from elsewhere";
            // Links into the page itself and embedded data name no file, so they are not handed to
            // the caller. The others are returned decoded, ready to be compared with paths on
            // disk.
            if (!is_link(name) || value.starts_with("#") || value.starts_with("data:"))
                continue;
            std::string path;
            if (!relative_path(value, path))
                return "page: a link " + name + "=\"" + value + "\" that is not a relative path";
            links.push_back(path);
        }
    }
    // At most one script, and that one inline, since a src attribute was refused above. The count
    // covers the whole tree, so a script element that a text managed to open would be noticed
    // beside the page's own.
    if (scripts > 1)
        return "page: " + std::to_string(scripts) + " scripts";
    if (std::string why = check_shown(tree, texts); !why.empty())
        return "page: " + why;
    return {};
}
