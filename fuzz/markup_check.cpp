#include "markup_check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
bool is_name_char(char c)
{
    return is_alpha(c) || is_digit(c) || c == '_' || c == ':' || c == '-' || c == '.';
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

// HTML's elements that have no end tag.
constexpr std::string_view void_elements[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                              "input", "link", "meta", "param", "source", "track", "wbr"};

// HTML's elements whose end tag may be left out before the next of their
// kind and the end of the element around them (a cell before the next
// cell and the end of its row, a row before the next row).
constexpr std::string_view optional_end[] = {"td", "th", "tr", "thead", "tbody", "tfoot", "li", "option"};

bool end_is_optional(std::string_view name)
{
    for (std::string_view v : optional_end)
        if (v == name)
            return true;
    return false;
}

// Whether a start tag of next closes an open element whose end tag was
// left out.
bool closes(std::string_view next, std::string_view open)
{
    const bool cell = open == "td" || open == "th";
    if (next == "td" || next == "th")
        return cell;
    if (next == "tr")
        return cell || open == "tr";
    if (next == "thead" || next == "tbody" || next == "tfoot")
        return cell || open == "tr" || open == "thead" || open == "tbody" || open == "tfoot";
    return next == open && (next == "li" || next == "option");
}

bool is_void(std::string_view name)
{
    for (std::string_view v : void_elements)
        if (v == name)
            return true;
    return false;
}

// The references XML predefines; HTML's others are taken as they stand.
struct named_ref {
    std::string_view name;
    char c;
};
// The references XML predefines.
constexpr named_ref xml_refs[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};

// --- the reader -----------------------------------------------------------------

class reader {
public:
    reader(std::string_view doc, bool html, markup_doc &out) : s(doc), html_(html), d(out) {}

    std::string run()
    {
        d = {};
        while (i < s.size()) {
            const bool ok = s[i] != '<'            ? text()
                            : at("<!--")           ? comment()
                            : at("</")             ? end_tag()
                            : at("<!") || at("<?") ? declaration()
                                                   : start_tag();
            if (!ok)
                return err;
        }
        if (!open.empty())
            return at_byte("<" + open.back().name + "> not closed", i);
        if (d.root.empty())
            return at_byte("no root element", i);
        return {};
    }

private:
    struct element {
        std::string name;
        std::string text;
    };
    std::string_view s;
    bool html_;
    markup_doc &d;
    size_t i = 0;
    std::vector<element> open; // innermost last
    std::string err;

    bool fail(const std::string &what)
    {
        err = at_byte(what, i);
        return false;
    }
    bool at(std::string_view p) const { return s.substr(i, p.size()) == p; }
    void skip_space()
    {
        while (i < s.size() && is_space(s[i]))
            i++;
    }
    bool name(std::string &out)
    {
        const size_t from = i;
        if (i < s.size() && (is_alpha(s[i]) || s[i] == '_'))
            i++;
        while (i < s.size() && is_name_char(s[i]))
            i++;
        out.assign(s.substr(from, i - from));
        return i > from;
    }

    // A reference at s[i] ("&..."), resolved onto out.
    bool reference(std::string &out)
    {
        const size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 32)
            return fail("an '&' that begins no reference");
        const std::string_view ref = s.substr(i + 1, semi - i - 1);
        if (!ref.empty() && ref[0] == '#') {
            const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            for (char c : digits) {
                const int v = hex ? hex_value(c) : is_digit(c) ? c - '0' : -1;
                if (v < 0 || cp > 0x10ffff)
                    return fail("a malformed character reference");
                cp = cp * (hex ? 16u : 10u) + static_cast<uint32_t>(v);
            }
            if (digits.empty())
                return fail("a malformed character reference");
            if (!allowed(cp) || (cp >= 0xd800 && cp <= 0xdfff))
                return fail("a reference to " + code_point_text(cp));
            put_utf8(out, cp);
        } else {
            bool known = false;
            for (const named_ref &r : xml_refs)
                if (r.name == ref) {
                    out += r.c;
                    known = true;
                }
            bool word = !ref.empty() && is_alpha(ref[0]);
            for (char c : ref)
                word = word && (is_alpha(c) || is_digit(c));
            if (!word)
                return fail("an '&' that begins no reference");
            if (!known && !html_)
                return fail("unknown entity '" + std::string(ref) + "'");
            if (!known)
                out.append(s.substr(i, semi + 1 - i));
        }
        i = semi + 1;
        return true;
    }

    bool text()
    {
        std::string t;
        while (i < s.size() && s[i] != '<') {
            if (s[i] == '&') {
                if (!reference(t))
                    return false;
            } else {
                t += s[i++];
            }
        }
        if (open.empty()) {
            for (char c : t)
                if (!is_space(c))
                    return fail("text outside the root element");
            return true;
        }
        for (element &e : open)
            e.text += t;
        return true;
    }

    bool comment()
    {
        const size_t end = s.find("-->", i + 4);
        if (end == std::string_view::npos)
            return fail("a comment not closed");
        d.skeleton.emplace_back("<!---->");
        i = end + 3;
        return true;
    }

    // <!DOCTYPE ...> or <?xml ...?>, before the root element.
    bool declaration()
    {
        if (!d.root.empty())
            return fail("a declaration where none may be");
        const size_t end = s.find('>', i);
        if (end == std::string_view::npos)
            return fail("a declaration not closed");
        const std::string_view decl = s.substr(i, end + 1 - i);
        if (decl.find('<', 1) != std::string_view::npos)
            return fail("a '<' in a declaration");
        d.skeleton.emplace_back(decl);
        i = end + 1;
        return true;
    }

    bool end_tag()
    {
        i += 2;
        std::string n;
        if (!name(n))
            return fail("an end tag without a name");
        skip_space();
        if (i >= s.size() || s[i] != '>')
            return fail("an end tag </" + n + " not closed");
        i++;
        if (open.empty())
            return fail("</" + n + "> with no element open");
        // With html, elements whose end tag was left out end here.
        while (html_ && open.back().name != n && end_is_optional(open.back().name) && open.size() > 1)
            close();
        if (open.back().name != n)
            return fail("</" + n + "> closes <" + open.back().name + ">");
        close();
        d.skeleton.push_back("</" + n + ">");
        return true;
    }

    void close()
    {
        d.texts.push_back(std::move(open.back().text));
        open.pop_back();
    }

    bool start_tag()
    {
        i++;
        std::string n;
        if (!name(n))
            return fail("a '<' that begins no tag");
        if (open.empty() && !d.root.empty())
            return fail("a second root element");
        while (html_ && !open.empty() && closes(n, open.back().name))
            close();
        if (d.root.empty())
            d.root = n;
        std::string tag = "<" + n;
        std::vector<std::string> names;
        for (;;) {
            const size_t before = i;
            skip_space();
            if (i >= s.size())
                return fail("<" + n + " not closed");
            if (s[i] == '>' || at("/>"))
                break;
            if (i == before)
                return fail("no space before an attribute");
            std::string a;
            if (!name(a))
                return fail("a malformed attribute of <" + n + ">");
            for (const std::string &seen : names)
                if (seen == a)
                    return fail("attribute " + a + " twice");
            names.push_back(a);
            tag += " " + a;
            std::string value;
            if (i < s.size() && s[i] == '=') {
                i++;
                if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
                    return fail("attribute " + a + " without quotes");
                const char quote = s[i++];
                while (i < s.size() && s[i] != quote) {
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
                    return fail("attribute " + a + " not closed");
                i++;
            } else if (!html_) {
                return fail("attribute " + a + " without a value");
            }
            d.attrs.push_back({n, a, std::move(value)});
        }
        const bool empty = s[i] == '/';
        i += empty ? 2 : 1;
        d.skeleton.push_back(tag + (empty ? "/>" : ">"));
        if (empty || (html_ && is_void(n))) {
            d.texts.emplace_back();
            return true;
        }
        open.push_back({n, {}});
        if (html_ && (n == "script" || n == "style")) {
            // Raw text up to its end tag.
            const size_t end = s.find("</" + n, i);
            if (end == std::string_view::npos)
                return fail("<" + n + "> not closed");
            i = end;
        }
        return true;
    }
};

// --- the page's description: JSON in a script element -----------------------

// A JSON value, read by RFC 8259's grammar and nothing more.
struct json_value {
    enum kind_t { null, boolean, number, string, array, object } kind = null;
    double num = 0;
    std::string str; // a string's text, decoded to UTF-8
    std::vector<json_value> items;
    std::vector<std::pair<std::string, json_value>> members;

    const json_value *member(std::string_view name) const
    {
        for (const auto &[n, v] : members)
            if (n == name)
                return &v;
        return nullptr;
    }
};

class json_reader {
public:
    explicit json_reader(std::string_view s) : s_(s) {}

    // The whole text as one value: empty, or what is wrong and where.
    std::string read(json_value &v)
    {
        if (!value(v, 0))
            return why_;
        space();
        if (i_ != s_.size())
            return at_byte("text after the description's value", i_);
        return {};
    }

private:
    bool fail(const std::string &what)
    {
        if (why_.empty())
            why_ = at_byte("the description: " + what, i_);
        return false;
    }
    void space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            i_++;
    }
    bool literal(std::string_view word)
    {
        if (s_.substr(i_, word.size()) != word)
            return fail("not a value");
        i_ += word.size();
        return true;
    }
    bool hex4(uint32_t &v)
    {
        v = 0;
        for (int k = 0; k < 4; k++, i_++) {
            if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_])))
                return fail("a bad \\u escape");
            const char c = s_[i_];
            v = v * 16 + static_cast<uint32_t>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return true;
    }
    bool string(std::string &out)
    {
        i_++; // the opening quote
        while (i_ < s_.size() && s_[i_] != '"') {
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c < 0x20)
                return fail("a control character in a string");
            if (c != '\\') {
                out += s_[i_++];
                continue;
            }
            if (++i_ >= s_.size())
                break;
            const char e = s_[i_++];
            const char *plain = std::strchr("\"\\/bfnrt", e);
            if (e != '\0' && plain != nullptr) {
                out += "\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"];
            } else if (e == 'u') {
                uint32_t cp;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xd800 && cp < 0xdc00 && s_.substr(i_, 2) == "\\u") {
                    i_ += 2;
                    uint32_t low;
                    if (!hex4(low) || low < 0xdc00 || low > 0xdfff)
                        return fail("a lone surrogate");
                    cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                } else if (cp >= 0xd800 && cp <= 0xdfff) {
                    return fail("a lone surrogate");
                }
                put_utf8(out, cp);
            } else {
                return fail("a bad escape");
            }
        }
        if (i_ >= s_.size())
            return fail("a string not closed");
        i_++;
        return true;
    }
    bool value(json_value &v, int depth)
    {
        if (depth > 64)
            return fail("nested too deep");
        space();
        if (i_ >= s_.size())
            return fail("a value missing");
        const char c = s_[i_];
        if (c == '"') {
            v.kind = json_value::string;
            return string(v.str);
        }
        if (c == '[' || c == '{') {
            const bool obj = c == '{';
            v.kind = obj ? json_value::object : json_value::array;
            i_++;
            space();
            if (i_ < s_.size() && s_[i_] == (obj ? '}' : ']')) {
                i_++;
                return true;
            }
            for (;;) {
                if (obj) {
                    space();
                    std::string name;
                    if (i_ >= s_.size() || s_[i_] != '"' || !string(name))
                        return fail("a member without its name");
                    space();
                    if (i_ >= s_.size() || s_[i_] != ':')
                        return fail("a member without its ':'");
                    i_++;
                    v.members.emplace_back(std::move(name), json_value{});
                    if (!value(v.members.back().second, depth + 1))
                        return false;
                } else {
                    v.items.emplace_back();
                    if (!value(v.items.back(), depth + 1))
                        return false;
                }
                space();
                if (i_ < s_.size() && s_[i_] == ',') {
                    i_++;
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == (obj ? '}' : ']')) {
                    i_++;
                    return true;
                }
                return fail(obj ? "an object not closed" : "an array not closed");
            }
        }
        if (c == 't')
            return v.kind = json_value::boolean, literal("true");
        if (c == 'f')
            return v.kind = json_value::boolean, literal("false");
        if (c == 'n')
            return literal("null");
        // A number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
        const size_t from = i_;
        if (s_[i_] == '-')
            i_++;
        if (i_ >= s_.size() || !is_digit(s_[i_]))
            return fail("not a value");
        if (s_[i_] == '0')
            i_++;
        else
            while (i_ < s_.size() && is_digit(s_[i_]))
                i_++;
        if (i_ < s_.size() && s_[i_] == '.') {
            if (++i_ >= s_.size() || !is_digit(s_[i_]))
                return fail("a number without its fraction");
            while (i_ < s_.size() && is_digit(s_[i_]))
                i_++;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            i_++;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-'))
                i_++;
            if (i_ >= s_.size() || !is_digit(s_[i_]))
                return fail("a number without its exponent");
            while (i_ < s_.size() && is_digit(s_[i_]))
                i_++;
        }
        v.kind = json_value::number;
        v.num = std::strtod(std::string(s_.substr(from, i_ - from)).c_str(), nullptr);
        return true;
    }

    std::string_view s_;
    size_t i_ = 0;
    std::string why_;
};

// Every string of v, in order.
void json_strings(const json_value &v, std::vector<std::string> &out)
{
    if (v.kind == json_value::string)
        out.push_back(v.str);
    for (const json_value &x : v.items)
        json_strings(x, out);
    for (const auto &[n, x] : v.members)
        json_strings(x, out);
}

// v's shape: its arrays, objects and members' names, each string and
// number one mark, so that a text that escaped its string shows.
void json_shape(const json_value &v, std::string &out)
{
    switch (v.kind) {
    case json_value::string: out += 's'; return;
    case json_value::number: out += '0'; return;
    case json_value::boolean: out += 'b'; return;
    case json_value::null: out += 'n'; return;
    case json_value::array:
        out += '[';
        for (const json_value &x : v.items)
            json_shape(x, out);
        out += ']';
        return;
    case json_value::object:
        out += '{';
        for (const auto &[n, x] : v.members) {
            out += n;
            out += ':';
            json_shape(x, out);
        }
        out += '}';
        return;
    }
}

// The end of text's first `units` UTF-16 code units, in bytes; npos when
// text is shorter or the count ends inside a code point.
size_t utf16_prefix(std::string_view text, double units)
{
    size_t i = 0;
    double n = 0;
    while (n < units && i < text.size()) {
        uint32_t cp = 0;
        i += utf8_at(text, i, cp);
        n += cp >= 0x10000 ? 2 : 1;
    }
    return n == units ? i : std::string_view::npos;
}

// Each text of the input shows whole in some element's text or some
// Each text of the input shows whole in some element's text, some
// attribute value or some string of the document's data.
std::string check_shown(const markup_doc &doc, const std::vector<std::string> &texts)
{
    std::vector<std::string> places = doc.texts;
    for (const markup_attr &a : doc.attrs)
        places.push_back(a.value);
    places.insert(places.end(), doc.data_texts.begin(), doc.data_texts.end());
    for (std::string &p : places)
        p = shown_form(p);
    for (const std::string &text : texts) {
        const std::string want = shown_form(text);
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

bool has_element(const markup_doc &doc, std::string_view name)
{
    for (const std::string &tag : doc.skeleton) {
        if (tag.size() <= name.size() || tag[0] != '<' || tag.compare(1, name.size(), name) != 0)
            continue;
        const char after = tag[name.size() + 1];
        if (after == ' ' || after == '>' || after == '/')
            return true;
    }
    return false;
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

std::string read_markup(std::string_view doc, bool html, markup_doc &out)
{
    return reader(doc, html, out).run();
}

std::string skeleton_difference(const markup_doc &a, const markup_doc &b)
{
    const size_t n = std::min(a.skeleton.size(), b.skeleton.size());
    for (size_t k = 0; k < n; k++)
        if (a.skeleton[k] != b.skeleton[k])
            return "tag " + std::to_string(k) + ": " + a.skeleton[k] + " where the neutral text gives " +
                   b.skeleton[k];
    if (a.skeleton.size() != b.skeleton.size())
        return std::to_string(a.skeleton.size()) + " tags where the neutral text gives " +
               std::to_string(b.skeleton.size());
    return {};
}

std::string neutral_text(std::string_view raw, bool widest)
{
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size();) {
        uint32_t cp;
        const size_t n = utf8_at(raw, i, cp);
        const auto byte = static_cast<unsigned char>(raw[i]);
        if (n == 0) {
            // Read as Latin-1: U+0080 .. U+009F are controls.
            out += byte < 0xa0 ? '\xff' : raw[i];
            i++;
            continue;
        }
        if (n == 1 && std::string_view("<>&\"'").find(raw[i]) != std::string_view::npos)
            out += widest ? 'W' : 'j';
        else if (n == 1 && !allowed(cp))
            out += '\xff';
        else if (!allowed(cp))
            out += n == 2 ? "\xc3\xa9" : n == 3 ? "\xe4\xb8\x80" : "\xf0\xa0\x80\x80"; // é, U+4E00, U+20000
        else
            out.append(raw.substr(i, n));
        i += n;
    }
    return out;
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

std::string check_figure(std::string_view doc, const std::vector<std::string> &texts, markup_doc &read)
{
    if (std::string why = check_code_points(doc); !why.empty())
        return "figure: " + why;
    if (std::string why = read_markup(doc, false, read); !why.empty())
        return "figure: " + why;
    if (read.root != "svg")
        return "figure: the root element is not <svg>";
    for (const char *banned : {"script", "foreignObject"})
        if (has_element(read, banned))
            return "figure: a <" + std::string(banned) + ">";
    for (const markup_attr &a : read.attrs) {
        if (handles_event(a.name))
            return "figure: an event handler " + a.name + " on <" + a.element + ">";
        if (is_link(a.name) && !a.value.starts_with("#"))
            return "figure: a reference " + a.name + "=\"" + a.value + "\" out of the figure";
    }
    if (std::string why = check_shown(read, texts); !why.empty())
        return "figure: " + why;
    return {};
}

std::string check_page(std::string_view doc, const std::vector<std::string> &texts, std::vector<std::string> &links,
                       markup_doc &read)
{
    links.clear();
    if (std::string why = check_code_points(doc); !why.empty())
        return "page: " + why;
    if (std::string why = read_markup(doc, true, read); !why.empty())
        return "page: " + why;
    if (read.root != "html")
        return "page: the root element is not <html>";
    for (const char *banned : {"iframe", "frame", "object", "embed"})
        if (has_element(read, banned))
            return "page: an <" + std::string(banned) + ">";
    // One script of its own, and the descriptions as data (script
    // elements the browser does not run, JSON): the run's (id="run") and,
    // with a section of changes, its places (id="ch-data").
    constexpr std::string_view data_head = "<script type=\"application/json\" id=\"";
    int scripts = 0;
    for (const std::string &tag : read.skeleton)
        scripts += tag.starts_with("<script") ? 1 : 0;
    for (size_t at = doc.find(data_head); at != std::string_view::npos; at = doc.find(data_head, at + 1))
        scripts--;
    if (scripts > 1)
        return "page: " + std::to_string(scripts) + " scripts";
    for (size_t data_at = doc.find(data_head); data_at != std::string_view::npos;
         data_at = doc.find(data_head, data_at + 1)) {
        const size_t open_end = doc.find('>', data_at);
        if (open_end == std::string_view::npos)
            return "page: a description's element not closed";
        const bool run = doc.substr(data_at + data_head.size()).starts_with("run\"");
        const size_t from = open_end + 1, to = doc.find("</script", from);
        json_value data;
        if (std::string why = json_reader(doc.substr(from, to - from)).read(data); !why.empty())
            return "page: " + why;
        json_strings(data, read.data_texts);
        read.skeleton.push_back("<data ");
        json_shape(data, read.skeleton.back());
        read.skeleton.back() += '>';
        if (!run)
            continue;
        // The names and the figures' links: each one's length shared with
        // the one before it, and the rest (a link -1: none, then why).
        for (const char *column : {"name", "href"}) {
            const json_value *pairs = data.member(column);
            if (pairs == nullptr)
                continue;
            std::string last;
            const std::vector<json_value> &v = pairs->items;
            for (size_t k = 0; k + 1 < v.size(); k += 2) {
                if (v[k].kind != json_value::number || v[k + 1].kind != json_value::string)
                    return "page: the description's " + std::string(column) + " are not pairs of a number and a text";
                if (v[k].num < 0)
                    continue;
                const size_t shared = utf16_prefix(last, v[k].num);
                if (shared == std::string_view::npos)
                    return "page: a text of the description shares more than the one before it";
                last = last.substr(0, shared) + v[k + 1].str;
                read.data_texts.push_back(last);
                std::string path;
                if (std::strcmp(column, "href") != 0)
                    continue;
                if (!relative_path(last, path))
                    return "page: a link \"" + last + "\" that is not a relative path";
                links.push_back(path);
            }
        }
    }
    for (const markup_attr &a : read.attrs) {
        if (handles_event(a.name))
            return "page: an event handler " + a.name + " on <" + a.element + ">";
        if (a.element == "script" && a.name == "src")
            return "page: a script from elsewhere";
        if (!is_link(a.name) || a.value.starts_with("#") || a.value.starts_with("data:"))
            continue;
        std::string path;
        if (!relative_path(a.value, path))
            return "page: a link " + a.name + "=\"" + a.value + "\" that is not a relative path";
        links.push_back(path);
    }
    if (std::string why = check_shown(read, texts); !why.empty())
        return "page: " + why;
    return {};
}
