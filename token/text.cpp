// Text from a recording, made fit for the UTF-8 outputs (the CSV table and
// the figure): the file's text fields carry bytes of whatever encoding the
// acquisition program used.
#include "text.h"

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when none starts there
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
size_t utf8_len(std::string_view s, size_t i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](size_t k) { return k < s.size() && (byte(k) & 0xc0) == 0x80; };
    unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    if (c >= 0xc2 && c <= 0xdf)
        return cont(i + 1) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
        if (!cont(i + 1) || !cont(i + 2))
            return 0;
        unsigned char c1 = byte(i + 1);
        if ((c == 0xe0 && c1 < 0xa0) || (c == 0xed && c1 >= 0xa0))
            return 0; // overlong, or a surrogate
        return 3;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3))
            return 0;
        unsigned char c1 = byte(i + 1);
        if ((c == 0xf0 && c1 < 0x90) || (c == 0xf4 && c1 >= 0x90))
            return 0; // overlong, or past U+10FFFF
        return 4;
    }
    return 0;
}

} // namespace

std::string as_utf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (size_t n = utf8_len(s, i); n > 0) {
            out.append(s, i, n);
            i += n;
        } else {
            // A byte that is not UTF-8 is taken as Latin-1: U+0080 .. U+00FF.
            unsigned char c = static_cast<unsigned char>(s[i++]);
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}
