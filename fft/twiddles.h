// The twiddles of a radix-4 pass, for several group pairs at once.
//
// Pair j of a pass with angle step `step` turns by theta = bitrev(j, M) *
// step, in double. Its C1 and S1 are the C library's cos(theta) and
// sin(theta), each rounded to float; C2, S2, C3, S3 follow from those floats
// by the angle-sum products, each formed in double and rounded once.
//
// Calling the library once per pair costs more than the butterflies of most
// passes, so the cosine and the sine are evaluated here on vectors of
// doubles, W angles at a time, and each is rounded to float. That gives the
// library's float whenever no float rounding boundary (the midpoint between
// two adjacent floats) lies near the double result, and "near" is made exact
// by an error bound:
//
// Every angle lies in [0, pi/4): the pairs of a pass with span c turn by at
// most c/8 - 1 steps of 2 pii / c. On that interval the Taylor series of sin
// and cos alternate with terms falling in size, so cutting sin after theta^15
// and cos after theta^16 errs by at most theta^17/17! and theta^18/18!, below
// 0.6 u and 0.01 u of the function's value (u = 2^-53: sin t >= 0.9 t and
// cos t >= 0.7 there). The polynomials are evaluated as
//     sin = t + (t z) P(z),   cos = 1 + z Q(z),   z = t t,
// with P(z) in [-1/6, -0.161] and Q(z) in [-1/2, -0.474], both by Horner's
// rule whose inner terms are below 0.06 of the outer ones: P and Q come out
// within 2.3 u of their exact values (relative), (t z) P within 5.3 u and
// z Q within 3.2 u. Those terms are at most 0.114 sin t and 0.31 < 0.44 cos t
// in size, so with the last addition's rounding (u) the result is within
// 0.6 u + 0.61 u + 1 u < 2.3 u of sin t and within 1.4 u + 1 u < 2.5 u of
// cos t, relative. The library's double is within one unit in the last place
// (2 u relative) of the true value, so the two doubles differ by less than
// 5 u relative, far below the tolerance 2^-44 used here (512 u). If the
// float roundings of y - 2^-44 y and of y + 2^-44 y are the same float, then
// so is the rounding of everything between them, the library's result
// included (rounding is monotonic; the two bounds are computed in double,
// which moves them by at most u y). Else that one value is taken from the
// library instead. A check run by hand (tests/tools/check_twiddles.cpp)
// compares every C1 and S1 that any transform of up to 2^30 points uses with
// the library's.
//
// The fast path calls no library function, so the results are the same bits
// in every copy of the passes and at every vector width.
#pragma once

#include <cmath>

#include "vectors.h"

namespace fftvec {

// The twiddles of several pairs, lane k for pair j0 + k, as doubles (each
// the exact value of a float); or of one pair, spread over every lane.
template <class D>
struct twiddle_vectors {
    D c1, s1, c2, s2, c3, s3;
};
template <class isa>
using twiddle_set = twiddle_vectors<typename isa::D>;

// The low bits of j reversed: bit k of j moves to bit (bits - 1 - k), for
// 1 <= bits <= 32 and j < 2^bits.
FFT_INLINE unsigned reverse_bits(unsigned j, int bits)
{
    j = ((j >> 1) & 0x55555555u) | ((j & 0x55555555u) << 1);
    j = ((j >> 2) & 0x33333333u) | ((j & 0x33333333u) << 2);
    j = ((j >> 4) & 0x0f0f0f0fu) | ((j & 0x0f0f0f0fu) << 4);
    return __builtin_bswap32(j) >> (32 - bits);
}

// sin t and cos t for 0 <= t < pi/4 on every lane, within 2.5 u (relative)
// of the true values; see above.
template <class D>
FFT_INLINE void sin_cos(const D &t, D &s, D &c)
{
    D z = t * t;
    D p = z * (-1.0 / 1307674368000.0) + 1.0 / 6227020800.0; // -1/15!, 1/13!
    p = z * p + -1.0 / 39916800.0;                           // -1/11!
    p = z * p + 1.0 / 362880.0;                              // 1/9!
    p = z * p + -1.0 / 5040.0;                               // -1/7!
    p = z * p + 1.0 / 120.0;                                 // 1/5!
    p = z * p + -1.0 / 6.0;                                  // -1/3!
    s = t + (t * z) * p;

    D q = z * (1.0 / 20922789888000.0) + -1.0 / 87178291200.0; // 1/16!, -1/14!
    q = z * q + 1.0 / 479001600.0;                             // 1/12!
    q = z * q + -1.0 / 3628800.0;                              // -1/10!
    q = z * q + 1.0 / 40320.0;                                 // 1/8!
    q = z * q + -1.0 / 720.0;                                  // -1/6!
    q = z * q + 1.0 / 24.0;                                    // 1/4!
    q = z * q + -0.5;                                          // -1/2!
    c = 1.0 + z * q;
}

// y rounded to float, and whether the float is certain: whether y - 2^-44 y
// and y + 2^-44 y (y >= 0) round to the same float.
template <class isa>
FFT_INLINE void round_checked(const typename isa::D &y, typename isa::F &f, typename isa::I &unsure)
{
    using D = typename isa::D;
    using F = typename isa::F;
    using I = typename isa::I;
    D tol = y * 0x1p-44;
    F lo, hi;
    narrow(y - tol, lo);
    narrow(y + tol, hi);
    narrow(y, f);
    unsure = (I)lo ^ (I)hi; // the bits of the two floats
}

// C1 and S1 (as floats, widened to doubles in t.c1, t.s1) of the angles
// r[k] * step; returns how many of the 2 W values came from the library.
template <class isa>
FFT_INLINE int rounded_cos_sin(const typename isa::I &r, double step, twiddle_set<isa> &t)
{
    using D = typename isa::D;
    using F = typename isa::F;
    using I = typename isa::I;
    D theta = __builtin_convertvector(r, D) * step;
    D s, c;
    sin_cos(theta, s, c);
    F sf, cf;
    I s_unsure, c_unsure;
    round_checked<isa>(s, sf, s_unsure);
    round_checked<isa>(c, cf, c_unsure);
    int fallbacks = 0;
    if (__builtin_expect(isa::any(s_unsure | c_unsure), 0)) {
        for (int k = 0; k < isa::W; k++) {
            if (c_unsure[k] != 0) {
                cf[k] = static_cast<float>(std::cos(theta[k]));
                fallbacks++;
            }
            if (s_unsure[k] != 0) {
                sf[k] = static_cast<float>(std::sin(theta[k]));
                fallbacks++;
            }
        }
    }
    isa::widen(cf, t.c1);
    isa::widen(sf, t.s1);
    return fallbacks;
}

// All six twiddles of the angles r[k] * step.
template <class isa>
FFT_INLINE void twiddles_of_angles(const typename isa::I &r, double step, twiddle_set<isa> &t)
{
    using F = typename isa::F;
    rounded_cos_sin<isa>(r, step, t);
    F c2f, s2f, c3f, s3f;
    narrow(t.c1 * t.c1 - t.s1 * t.s1, c2f);
    narrow(2.0 * t.c1 * t.s1, s2f);
    isa::widen(c2f, t.c2);
    isa::widen(s2f, t.s2);
    narrow(t.c1 * t.c2 - t.s1 * t.s2, c3f);
    narrow(t.c2 * t.s1 + t.s2 * t.c1, s3f);
    isa::widen(c3f, t.c3);
    isa::widen(s3f, t.s3);
}

// All six twiddles of pairs j0 .. j0 + W - 1 of a pass whose pairs number
// fewer than 2^(M-1), with j0 a multiple of W; lanes past the last pair
// (and lane 0 when j0 = 0, pair 0 being no pair) get angle 0.
template <class isa>
FFT_INLINE void pass_twiddles(int j0, int pairs, int M, double step, twiddle_set<isa> &t)
{
    using I = typename isa::I;
    constexpr int W = isa::W;
    I r;
    if (j0 + W <= pairs) {
        // The low bits of j = j0 + k are k: reversed, they go to the top.
        int bits = M - 1, lowbits = W == 8 ? 3 : 2;
        I rk; // k reversed in lowbits bits
        if constexpr (W == 8)
            rk = I{0, 4, 2, 6, 1, 5, 3, 7};
        else
            rk = I{0, 2, 1, 3};
        int r0 = static_cast<int>(reverse_bits(static_cast<unsigned>(j0), bits));
        r = r0 + (rk << (bits - lowbits));
    } else {
        for (int k = 0; k < W; k++) {
            int j = j0 + k;
            r[k] = j < pairs ? static_cast<int>(reverse_bits(static_cast<unsigned>(j), M - 1)) : 0;
        }
    }
    twiddles_of_angles<isa>(r, step, t);
}

} // namespace fftvec
