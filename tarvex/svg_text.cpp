#include "svg_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "markup.h"
#include "text.h"

namespace {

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
constexpr digit_table small_ints;

} // namespace

char *tenths(char *p, double v)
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
        std::memcpy(p, small_ints.text[whole], 4);
        p += small_ints.len[whole];
    } else {
        p = std::to_chars(p, p + 8, whole).ptr;
    }
    *p++ = '.';
    *p++ = static_cast<char>('0' + tenth);
    return p;
}

svg_text &svg_text::operator<<(int v)
{
    char buf[16];
    s.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    return *this;
}

svg_text &svg_text::operator<<(px p)
{
    char buf[24];
    s.append(buf, tenths(buf, p.v));
    return *this;
}

std::string xml(std::string_view raw)
{
    return markup(raw);
}

std::string figure_text(float v)
{
    if (std::isnan(v))
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}

// The values are multiples of a step of one significant digit, so the
// nearest integer count of 10^-d holds them exactly.
std::string tick_text(double v, int d)
{
    char buf[64];
    double scaled = d <= 9 ? v * std::pow(10.0, d) : HUGE_VAL;
    if (!(std::fabs(scaled) < 1e15)) {
        // Far beyond any ordinary figure, either way (a recording whose
        // scale gives values like 1e-30 or 1e30 mPa): printf's own digits.
        std::snprintf(buf, sizeof buf, "%.*g", 6, v);
        return buf;
    }
    long q = std::lround(scaled);
    char *p = buf;
    if (q < 0) {
        *p++ = '-';
        q = -q;
    }
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q > 0);
    while (n <= d)
        digits[n++] = '0'; // a digit before the point
    while (n > 0) {
        if (n == d)
            *p++ = '.';
        *p++ = digits[--n];
    }
    return std::string(buf, p);
}
