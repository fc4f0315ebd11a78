// tarvex: numbers in the forms the outputs write them. The shortest form
// that reads back to the same value, for the outputs that keep every bit
// (the CSV table, the review page's unrounded figures): a float as float, a
// double as double. An infinity is "inf" or "-inf" and a NaN "nan", as
// std::to_chars gives them; the outputs decide what they write for those
// instead. And a float with a fixed number of decimals, as printf's "%.Nf"
// writes it (the report's rounded figures, the band centres), formed here.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

template <class T>
void put_shortest(std::string &out, T v)
{
    static_assert(std::is_floating_point_v<T>);
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc())
        out.append(buf, end);
}

// The most decimals put_fixed forms itself.
constexpr int FIXED_DECIMALS_MAX = 8;

// v with `decimals` decimals, the bytes of printf's "%.*f" of v: v's exact
// value rounded to that many decimals, a half to the even neighbour, and a
// sign before every negative value (also -0 and one that rounds to zero).
// Below 2^24 in magnitude (every value that is not an integer) the digits
// are formed here: v = m 2^e with m below 2^24, so v 10^d = m 5^d 2^(e+d)
// holds at most 24 + 19 significant bits and the double product is exact,
// as are its floor and the rest. A larger value, an infinity, a NaN, or more
// than FIXED_DECIMALS_MAX decimals are left to printf.
inline void put_fixed(std::string &out, float v, int decimals)
{
    static constexpr double POW10[FIXED_DECIMALS_MAX + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double a = std::fabs(static_cast<double>(v));
    if (!(a < 0x1p24) || decimals < 0 || decimals > FIXED_DECIMALS_MAX) {
        // printf's text in room of its length: FLT_MAX has 39 digits
        // before the point, and the decimals may be many.
        const int n = std::snprintf(nullptr, 0, "%.*f", decimals, static_cast<double>(v));
        if (n < 0)
            return;
        const size_t at = out.size(), len = static_cast<size_t>(n);
        out.resize(at + len + 1);
        std::snprintf(out.data() + at, len + 1, "%.*f", decimals, static_cast<double>(v));
        out.resize(at + len);
        return;
    }
    char buf[64];
    const double x = a * POW10[decimals];
    const double whole = std::floor(x), rest = x - whole;
    auto n = static_cast<uint64_t>(whole); // below 2^24 10^8 < 2^51
    n += rest > 0.5 || (rest == 0.5 && (n & 1) != 0);
    char *const end = buf + sizeof buf;
    char *p = end;
    for (int k = 0; k < decimals; k++, n /= 10)
        *--p = static_cast<char>('0' + n % 10);
    if (decimals > 0)
        *--p = '.';
    do
        *--p = static_cast<char>('0' + n % 10);
    while ((n /= 10) > 0);
    if (std::signbit(v))
        *--p = '-';
    out.append(p, static_cast<size_t>(end - p));
}
