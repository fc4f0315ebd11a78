// SVG text and the numbers in it, for the figure (svg_text.cpp).
//
// svg_text appends to a figure's text, held in a string its caller owns,
// with << from values of the types a figure is made of: text, integers and
// pixel coordinates (px, written in tenths). Any other type does not
// compile, so a number can't go in without its form being chosen.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "report/font.h"

// A pixel coordinate, written to a tenth ("123.4").
struct px {
    double v;
};

// Writes v in tenths at p, without printf (the curves hold thousands of
// coordinates per figure); returns the end. Values beyond +-1e6, and a NaN,
// are held at the nearer of the two. At most 10 characters. Inline: the
// curves call it for every point.
namespace svg_digits {
// The integers 0 .. 999 as text, for tenths(): every pixel coordinate has
// fewer than four digits before its point.
struct digit_table {
    char text[1000][4];
    unsigned char len[1000];
    constexpr digit_table() : text(), len()
    {
        for (int i = 0; i < 1000; i++) {
            int n = i >= 100 ? 3 : i >= 10 ? 2 : 1;
            for (int k = n - 1, v = i; k >= 0; k--, v /= 10)
                text[i][k] = static_cast<char>('0' + v % 10);
            len[i] = static_cast<unsigned char>(n);
        }
    }
};
inline constexpr digit_table small_ints;
} // namespace svg_digits
inline char *tenths(char *p, double v)
{
    if (!(v > -1e6 && v < 1e6))
        v = v > 0 ? 1e6 : -1e6; // and a NaN
    // Nearest tenth, halves away from zero (the conversion truncates a
    // value that is not negative, which is its floor).
    auto q = static_cast<uint32_t>((v < 0 ? -v : v) * 10.0 + 0.5);
    if (v < 0 && q > 0)
        *p++ = '-';
    uint32_t whole = q / 10, tenth = q % 10;
    if (whole < 1000) {
        std::memcpy(p, svg_digits::small_ints.text[whole], 4);
        p += svg_digits::small_ints.len[whole];
    } else {
        p = std::to_chars(p, p + 8, whole).ptr;
    }
    *p++ = '.';
    *p++ = static_cast<char>('0' + tenth);
    return p;
}
constexpr int TENTHS_MAX = 10;
// Writes the middle of pixel column col, col + 0.5, as tenths() does.
inline char *column_middle(char *p, int col)
{
    if (col < 0 || col >= 1000)
        return tenths(p, col + 0.5);
    std::memcpy(p, svg_digits::small_ints.text[col], 4);
    p += svg_digits::small_ints.len[col];
    *p++ = '.';
    *p++ = '5';
    return p;
}

class svg_text {
public:
    std::string &s;

    explicit svg_text(std::string &out) : s(out) {}
    svg_text &operator<<(std::string_view text)
    {
        s += text;
        return *this;
    }
    svg_text &operator<<(const std::string &text)
    {
        s += text;
        return *this;
    }
    svg_text &operator<<(const char *text)
    {
        s += text;
        return *this;
    }
    svg_text &operator<<(char c)
    {
        s += c;
        return *this;
    }
    svg_text &operator<<(int v);
    svg_text &operator<<(px p);
    template <class T>
    svg_text &operator<<(T) = delete;
};

// A tick value with d decimals ("0.25", "-40").
std::string tick_text(double v, int d);
