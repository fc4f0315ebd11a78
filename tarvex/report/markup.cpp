// The one escaper of the page and the figures, and a path as a link.
#include "report/markup.h"

#include <cstdint>

#include "text.h"

namespace {

// Whether a document may not hold code point cp: a control other than tab
// and line feed, or a noncharacter.
bool forbidden(uint32_t cp)
{
    const bool control = (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7f && cp < 0xa0);
    const bool nonchar = (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffeu) == 0xfffeu;
    return control || nonchar;
}

// Each code point of raw as UTF-8 (bytes that are not UTF-8 taken as
// Latin-1): put(first byte, its sequence), or U+FFFD's sequence for one a
// document may not hold.
template <typename Put>
void each_code_point(std::string_view raw, Put put)
{
    const std::string s = as_utf8(raw);
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        if (forbidden(code_point_at(s, i, n)))
            put(0xefu, std::string_view("\xef\xbf\xbd"));
        else
            put(c, std::string_view(s).substr(i, n));
        i += n;
    }
}

} // namespace

void put_markup(std::string &out, std::string_view raw)
{
    // Most texts are printable ASCII with nothing to escape: those are
    // their own markup (as_utf8 keeps them, and none of their code points
    // is a control but tab or line feed).
    bool plain = true;
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        plain &= ((c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n') & (c != '&') & (c != '<') & (c != '>') &
                 (c != '"') & (c != '\'');
    }
    if (plain) {
        out += raw;
        return;
    }
    each_code_point(raw, [&](unsigned c, std::string_view seq) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&#39;";
        else
            out += seq;
    });
}

void put_json_string(std::string &out, std::string_view raw)
{
    out += '"';
    each_code_point(raw, [&](unsigned c, std::string_view seq) {
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '<')
            out += "\\u003c";
        else
            out += seq;
    });
    out += '"';
}

std::string allowed_text(std::string_view raw)
{
    std::string out;
    each_code_point(raw, [&](unsigned, std::string_view seq) { out += seq; });
    return out;
}

std::string markup(std::string_view raw)
{
    std::string out;
    put_markup(out, raw);
    return out;
}

void put_url_path(std::string &out, std::string_view path)
{
    constexpr char hex[] = "0123456789ABCDEF";
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}
