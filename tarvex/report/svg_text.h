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

// A tick label's value with its decimals (put_tick).
struct tick {
    double v;
    int d;
    double pow10;
};

// Writes v in tenths at p, without printf (the curves hold thousands of
// coordinates per figure); returns the end. Values beyond +-1e6, and a NaN,
// are held at the nearer of the two. At most 10 characters. Inline: the
// curves call it for every point.
namespace svg_digits {
// The counts of tenths 0 .. 9999 as text, "0.0" .. "999.9" (every pixel
// coordinate has fewer than four digits before its point): each in 8
// bytes, its characters first and its length in the last.
struct tenths_table {
    char text[10000][8];
    constexpr tenths_table() : text()
    {
        for (int q = 0; q < 10000; q++) {
            const int whole = q / 10;
            const int n = whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
            for (int k = n - 1, v = whole; k >= 0; k--, v /= 10)
                text[q][k] = static_cast<char>('0' + v % 10);
            text[q][n] = '.';
            text[q][n + 1] = static_cast<char>('0' + q % 10);
            text[q][7] = static_cast<char>(n + 2);
        }
    }
};
inline constexpr tenths_table tenths_texts;
} // namespace svg_digits
// A count of tenths below 10000 as "123.4" (8 bytes written at p).
inline char *put_tenths(char *p, uint32_t q)
{
    std::memcpy(p, svg_digits::tenths_texts.text[q], 8);
    return p + svg_digits::tenths_texts.text[q][7];
}
inline char *tenths(char *p, double v)
{
    // A coordinate inside the figure, most often: the rule below, whose
    // count of tenths then has at most four digits.
    if (v >= 0 && v < 999.9)
        return put_tenths(p, static_cast<uint32_t>(v * 10.0 + 0.5));
    if (!(v > -1e6 && v < 1e6))
        v = v > 0 ? 1e6 : -1e6; // and a NaN
    // Nearest tenth, halves away from zero (the conversion truncates a
    // value that is not negative, which is its floor).
    auto q = static_cast<uint32_t>((v < 0 ? -v : v) * 10.0 + 0.5);
    if (v < 0 && q > 0)
        *p++ = '-';
    if (q < 10000)
        return put_tenths(p, q);
    p = std::to_chars(p, p + 8, q / 10).ptr;
    *p++ = '.';
    *p++ = static_cast<char>('0' + q % 10);
    return p;
}
constexpr int TENTHS_MAX = 10;
// Writes the middle of pixel column col, col + 0.5, as tenths() does.
inline char *column_middle(char *p, int col)
{
    if (col < 0 || col >= 1000)
        return tenths(p, col + 0.5);
    return put_tenths(p, static_cast<uint32_t>(col * 10 + 5));
}

// A tick value with d decimals ("0.25", "-40"); put_tick writes it at p
// (at most TICK_MAX bytes) and returns its end, with pow10 = tick_power(d),
// formed once for the ticks of an axis.
std::string tick_text(double v, int d);
constexpr int TICK_MAX = 24;
char *put_tick(char *p, double v, int d, double pow10);
double tick_power(int d);

// The figure's text is formed in a buffer of the svg_text's own and joins
// the string a buffer at a time: text() gives the string with all of it (a
// writer of its own, such as a curve's, appends there), and the end of the
// svg_text's life flushes the rest.
// Inline wherever it is used, so that a literal's length is known when the
// program is compiled and its copy is a few moves. The coverage build
// (TEOAE_COVERAGE, unoptimised) leaves it an ordinary inline function: a
// copy at every use would keep its test of the length there, a branch that
// a literal decides, and gcov would count those copies' branches one by one.
#ifdef TEOAE_COVERAGE
#define SVG_TEXT_INLINE
#else
#define SVG_TEXT_INLINE __attribute__((always_inline))
#endif

class svg_text {
public:
    explicit svg_text(std::string &out) : s_(out) {}
    ~svg_text() { flush(); }
    svg_text(const svg_text &) = delete;
    svg_text &operator=(const svg_text &) = delete;

    std::string &text()
    {
        flush();
        return s_;
    }
    SVG_TEXT_INLINE svg_text &operator<<(std::string_view text)
    {
        if (text.size() > ROOM / 2) {
            flush();
            s_ += text;
        } else {
            std::memcpy(room(text.size()), text.data(), text.size());
            p_ += text.size();
        }
        return *this;
    }
    svg_text &operator<<(const std::string &text) { return *this << std::string_view(text); }
    SVG_TEXT_INLINE svg_text &operator<<(const char *text) { return *this << std::string_view(text); }
    svg_text &operator<<(char c)
    {
        *room(1) = c;
        p_++;
        return *this;
    }
    svg_text &operator<<(int v)
    {
        char *p = room(16);
        p_ = std::to_chars(p, p + 16, v).ptr;
        return *this;
    }
    svg_text &operator<<(px p)
    {
        p_ = tenths(room(TENTHS_MAX), p.v);
        return *this;
    }
    svg_text &operator<<(tick t);
    template <class T>
    svg_text &operator<<(T) = delete;

private:
    static constexpr size_t ROOM = 4096;
    // Where n more bytes (at most ROOM / 2) go.
    char *room(size_t n)
    {
        if (static_cast<size_t>(buf_ + ROOM - p_) < n)
            flush();
        return p_;
    }
    void flush()
    {
        if (p_ > buf_)
            s_.append(buf_, static_cast<size_t>(p_ - buf_));
        p_ = buf_;
    }
    std::string &s_;
    char buf_[ROOM] = {};
    char *p_ = buf_;
};

inline svg_text &svg_text::operator<<(tick t)
{
    p_ = put_tick(room(TICK_MAX), t.v, t.d, t.pow10);
    return *this;
}
