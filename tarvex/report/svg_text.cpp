#include "report/svg_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "report/markup.h"
#include "text.h"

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
