// SVG text and the numbers in it, for the figure (svg_text.cpp).
//
// svg_text is the figure's text, appended to with << from values of the
// types a figure is made of: text, integers and pixel coordinates (px,
// written in tenths). Any other type does not compile, so a number can't go
// in without its form being chosen.
#pragma once

#include <string>
#include <string_view>

// A pixel coordinate, written to a tenth ("123.4").
struct px {
    double v;
};

// Writes v in tenths at p, without printf (the curves hold thousands of
// coordinates per figure); returns the end. Values beyond +-1e6, and a NaN,
// are held at the nearer of the two.
char *tenths(char *p, double v);

class svg_text {
public:
    std::string s;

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
// A figure as the report prints it (" %6.1f", without the leading spaces);
// a dash where the report has none (NaN).
std::string figure_text(float v);
// A tick value with d decimals ("0.25", "-40").
std::string tick_text(double v, int d);
