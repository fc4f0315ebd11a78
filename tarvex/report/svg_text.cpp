#include "report/svg_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "report/markup.h"
#include "text.h"

// The values are multiples of a step of one significant digit, so the
// nearest integer count of 10^-d holds them exactly.
char *put_tick(char *p, double v, int d, double pow10)
{
    double scaled = d <= 9 ? v * pow10 : HUGE_VAL;
    if (!(std::fabs(scaled) < 1e15)) {
        // Far beyond any ordinary figure, either way (a recording whose
        // scale gives values like 1e-30 or 1e30 mPa): printf's own digits.
        char buf[64];
        const int n = std::snprintf(buf, sizeof buf, "%.*g", 6, v);
        const size_t len = n > 0 ? std::min(static_cast<size_t>(n), static_cast<size_t>(TICK_MAX)) : 0;
        std::memcpy(p, buf, len);
        return p + len;
    }
    long q = std::lround(scaled);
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
    return p;
}

double tick_power(int d)
{
    return d <= 9 ? std::pow(10.0, d) : HUGE_VAL;
}

std::string tick_text(double v, int d)
{
    char buf[TICK_MAX];
    return std::string(buf, put_tick(buf, v, d, tick_power(d)));
}
