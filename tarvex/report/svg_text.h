// SVG text and the numbers in it, for the figure (svg_text.cpp).
//
// svg_text appends to a figure's text, held in a string its caller owns,
// with << from values of the types a figure is made of: text, integers and
// pixel coordinates (px, written in tenths). Any other type does not
// compile, so a number can't go in without its form being chosen.
#pragma once

#include <string>
#include <string_view>

// A pixel coordinate, written to a tenth ("123.4").
struct px {
    double v;
};

// Writes v in tenths at p, without printf (the curves hold thousands of
// coordinates per figure); returns the end. Values beyond +-1e6, and a NaN,
// are held at the nearer of the two. At most 10 characters.
char *tenths(char *p, double v);
constexpr int TENTHS_MAX = 10;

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

// Text as XML character data: UTF-8, the markup characters escaped, and the
// characters XML 1.0 does not allow replaced by U+FFFD.
std::string xml(std::string_view raw);

// What a figure shows where it has no number: an en dash.
constexpr const char *NO_FIGURE = "\xe2\x80\x93";
// A figure as the report prints it (" %6.1f", without the leading spaces);
// NO_FIGURE for a NaN.
std::string figure_text(float v);
// A tick value with d decimals ("0.25", "-40").
std::string tick_text(double v, int d);

// The room a text (UTF-8, before xml() escapes it) takes at a font size, in
// pixels, in the figure's sans-serif: the advance widths of DejaVu Sans
// (regular or bold), the widest of the common sans-serif faces, so a text
// that fits by this measure fits in Liberation Sans, Arial or Helvetica
// too. Every character beyond ASCII counts 1.1 em (1.35 em bold), the
// width of the widest Latin, Greek and Cyrillic letters (Œ, Щ) and more
// than a CJK fallback glyph's; a space counts whole, although SVG joins
// runs of spaces.
double text_width(std::string_view utf8, double size, bool bold = false);
