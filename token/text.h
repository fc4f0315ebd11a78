// Text from a TOKEN file as UTF-8 (text.cpp), for the CSV table and the
// figure.
#pragma once

#include <string>
#include <string_view>

// Bytes that form valid UTF-8 pass through, any other byte is taken as
// Latin-1.
std::string as_utf8(std::string_view s);

// The code point whose sequence begins at s[i], in text that as_utf8 gave
// (valid UTF-8, so the sequence's length follows from its first byte), and
// that length in n.
inline char32_t code_point_at(std::string_view s, size_t i, size_t &n)
{
    const auto b = static_cast<unsigned char>(s[i]);
    n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7fu >> n);
    for (size_t k = 1; k < n; k++)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3fu);
    return c;
}
