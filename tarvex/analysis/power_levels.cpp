// The levels of many bins at once (the figure's spectrum): each mean bin
// power's level as sum_level(pw, lt, true) forms it, float(10 log10(pw / 2)
// - norm), to the bit, without a call of the C library's log10 for most.
//
// Calling the library once per bin cost more than the rest of the
// spectrum's panel, so the logarithm is taken here on vectors of doubles,
// W bins at a time, and each level rounded to float. That gives the
// library's float whenever no float rounding boundary (the midpoint between
// two adjacent floats) lies near the double result, and "near" is made
// exact by an error bound. In units of u = 2^-53:
//
// 1. x = pw / 2 (exact) is a positive normal double (any other value, and
//    a pw that is not positive and finite, takes the library's path
//    below); x = 2^e m with m in [sqrt(2)/2, sqrt(2)] (to a unit in the
//    last place), both taken from x's bits, exact.
// 2. ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 3 - 2 sqrt(2) <
//    0.1716: m - 1 is exact (Sterbenz), the sum and the quotient are
//    rounded once each, so s is within 2.0001 u of its value, relative, and
//    ln m, whose relative condition in s is at most 1 / (1 - s^2) < 1.031,
//    within 2.07 u.
// 3. 2 atanh(s) = 2 s + 2 s z Q(z), z = s^2, Q(z) = 1/3 + z/5 + ... +
//    z^8/19: the series' terms are all of s's sign and fall by z < 0.0295
//    each, so the terms left out are below 2 |s|^21 / 21 / (1 - z), under
//    0.22 u of ln m. Q's terms are positive, so Q (in [1/3, 0.34]) comes
//    out within 3 u of its value by Horner's rule; the tail 2 s z Q, at
//    most 0.0102 of 2 s, within 6 u of its own; and the last sum adds one
//    rounding: ln m within 2.07 + 0.22 + 0.07 + 1 < 3.4 u of its value,
//    relative.
// 4. 10 log10 x = e C + K ln m, with C = 10 log10 2 held as C_HI + C_LO
//    (C_HI of 42 bits, so that e C_HI is exact for |e| < 2^11) and K = 10 /
//    ln 10 rounded to double. |K ln m| <= K ln sqrt(2) < 1.506; K's
//    rounding (0.5 u) and the product's (1 u) leave it within 4.9 u of its
//    value, relative, so within 7.4 u absolute; e C_LO and its roundings
//    are below 2^-80; the inner sum rounds once (at most 1 u absolute, the
//    sum being below 2) and the outer sum w once (u |w|): w lies within
//    (8.4 + |w|) u of 10 log10 x.
// 5. The library's double 10 log10(x) - norm: its log10 within a few units
//    in the last place of log10 x (GNU libc documents 2; the bound allows
//    4, 8 u relative), the product by 10 and the difference rounded once
//    each: within 9 u |w| of 10 log10 x before the difference. Both
//    differences v = w - norm round once (u |v| each, |v| <= |w| + |norm|),
//    so the two doubles differ by at most (8.4 + 12 |w| + 2 |norm|) u, far
//    below the tolerance t = 2^-44 (|w| + |norm| + 1) = 512 (|w| + |norm| +
//    1) u used here.
// 6. If the float roundings of v - t and of v + t (each computed in double,
//    which moves it by at most u (|v| + t)) are the same float, then so is
//    the rounding of everything between them, the library's double
//    included (rounding is monotonic): that float is the level. Else that
//    bin's level comes from sum_level itself, as for zeros, infinities and
//    NaNs, and for a norm that is not finite.
//
// A check run by hand (tests/tools/check_levels.cpp, make check-levels)
// compares the levels of every positive float as a power, and of dense and
// random sets of doubles, for the norm of every transform length, with
// sum_level's in every copy (9 x 10^10 levels, none differs; about 4 in
// 10^6 of the float powers take the library's path), and measures the fast
// 10 log10 within 2.9 u (|w| + 1) of the library's and the library's log10
// within 1.6 units in the last place. PowerLevels.* pin it in make test.
//
// Each bin is its own lane with the operations of one bin at a time and no
// call of the library but for the bins it leaves to it, so the results are
// the same bits in every copy of the loop.
#include "analysis/levels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/lanes.h"

namespace {

// 10 log10 2 as C_HI + C_LO: C_HI the nearest multiple of 2^-40 (42
// significant bits), C_LO the nearest double to the rest.
constexpr double C_HI = 0x1.8151824c758p+1;
constexpr double C_LO = 0x1.fabf59b5d80b8p-45;
// 10 / ln 10, rounded to double.
constexpr double K = 0x1.15f2ced384f29p+2;
// The mantissa bits of sqrt(2) (rounded to double): a larger mantissa is
// halved, its x taken as 2^(e + 1) (m / 2).
constexpr long long SQRT2_MANTISSA = 0x6a09e667f3bcdLL;
constexpr long long MANTISSA = 0xfffffffffffffLL;
constexpr long long ONE_EXPONENT = 0x3ff0000000000000LL, HALF_EXPONENT = 0x3fe0000000000000LL;
// 2^52 + k for an integer 0 <= k < 2^52 is the double with the bits of
// 2^52 or k.
constexpr long long TWO52_BITS = 0x4330000000000000LL;
constexpr double TWO52 = 0x1p52;
constexpr double TOLERANCE = 0x1p-44;

// The lanes' loop, once per copy, each in a namespace of its own under its
// instruction set (as the arc tangent's).
namespace baseline_copy {
constexpr int W = 2;
#include "analysis/power_levels_lanes.h"
} // namespace baseline_copy
#if ANALYSIS_X86
ANALYSIS_TARGET_BEGIN("avx2")
namespace avx2_copy {
constexpr int W = 4;
#include "analysis/power_levels_lanes.h"
} // namespace avx2_copy
ANALYSIS_TARGET_END
ANALYSIS_TARGET_BEGIN("avx2,avx512f,avx512vl,avx512dq")
namespace avx512_copy {
constexpr int W = 8;
#include "analysis/power_levels_lanes.h"
} // namespace avx512_copy
ANALYSIS_TARGET_END
#endif

} // namespace

int power_levels(lane_copy copy, const double *pw, int count, const level_terms &lt, float *level)
{
    if (!std::isfinite(lt.norm)) {
        for (int k = 0; k < count; k++)
            level[k] = sum_level(pw[k], lt, true);
        return count;
    }
    switch (copy) {
#if ANALYSIS_X86
    case lane_copy::avx512: return avx512_copy::levels(pw, count, lt.norm, level);
    case lane_copy::avx2: return avx2_copy::levels(pw, count, lt.norm, level);
#endif
    default: return baseline_copy::levels(pw, count, lt.norm, level);
    }
}

int power_levels(const double *pw, int count, const level_terms &lt, float *level)
{
    return power_levels(widest_copy(), pw, count, lt, level);
}

void ten_log10s(lane_copy copy, const double *x, int count, double *w)
{
    switch (copy) {
#if ANALYSIS_X86
    case lane_copy::avx512: avx512_copy::ten_log10s(x, count, w); break;
    case lane_copy::avx2: avx2_copy::ten_log10s(x, count, w); break;
#endif
    default: baseline_copy::ten_log10s(x, count, w); break;
    }
}
