// The two-argument arc tangent of the group delay, for a whole spectrum:
// the same few operations for every bin, with no branch, so that the loop
// runs several bins per instruction. Its inputs are floats (a bin's parts),
// which is what makes the steps below exact.
//
// The method, for y = Re and x = Im, |y| and |x| not both zero, finite:
//
// 1. num = min(|x|, |y|), den = max(|x|, |y|), so the angle is B + s*A with
//    A = atan(num / den) in [0, pi/4] and, by the octant, B = 0 (s = +1),
//    pi/2 (s = -1 when x > 0, +1 when x < 0) or pi (s = -1), then the sign
//    of y. B is held as two doubles, B_hi + B_lo, exact to 2^-106 of B.
// 2. A = atan(c) + atan(r) with c = j/64, j the nearest integer to
//    64 num/den when that is 8 or more (num/den >= 0.1172), and
//    r = (num - c den) / (den + c num). Both num - c den and den + c num
//    are exact in double: num and den are floats (24 bits), c has 6 bits,
//    and num/den >= 2^-4 keeps the bits of each sum within 36 places. So r
//    is the exact reduced argument rounded once: relative error at most
//    u = 2^-53, and |r| <= 1/128 + u. atan(c) is a table of hi + lo pairs
//    exact to 2^-106.
//    Below 0.1172 there is no reduction (j = 0, c = 0): r = num / den,
//    whose rounding error is taken back. Split r as r_hi + r_lo (Veltkamp,
//    2^24 + 1: r_hi of 29 bits, r_lo of 24); r_hi * den and r_lo * den are
//    exact (den has 24 bits), num - r_hi * den is exact (Sterbenz: the two
//    are within a factor 2) and the remainder num - r * den of a correctly
//    rounded quotient is representable, so rem = (num - r_hi den) - r_lo den
//    is exact, and num/den = r + delta with delta = rem / den to 2^-106 of r.
// 3. atan(r) = r + r z P(z), z = r^2, P the Taylor series of
//    (atan(r) - r) / r^3 to the term in r^18. Its first left-out term
//    bounds the truncation (the series alternates, its terms falling):
//    |r|^21 / 21 < 2^-66 |r| for |r| <= 0.1172. The tail r z P(z) is at
//    most r^3 / 3, so its few roundings are below 2^-58 of the result.
// 4. The sum B + s (atan(c) + r + tail) is formed with two exact
//    two-sums (B_hi + s atan_hi, then + s r) and the small parts added to
//    their errors; what that leaves unrounded is below 2^-100 of the result.
//
// The bound. Let M be the exact angle and v the value before the last
// rounding. Every error above is below 0.03 ulp(M), but one: r's own
// rounding where c > 0, |r| u, which is below 0.07 ulp(M), since there
// |r| <= 0.0079 and M >= atan(0.1171) > 0.1165, and ulp(M) > M u. So
// |v - M| <= 0.1 ulp(M). Rounded to nearest, v lands no farther from v
// than the double nearest M does (0.5 ulp(M) + |v - M|), so the result is
// within 0.5 + 2 * 0.1 = 0.7 ulp(M) of M: within one unit in the last
// place, as required, and most often the correctly rounded value itself.
//
// Zeros: a zero y gives num = 0, r = 0, so A = 0 and the angle is +-0 or
// +-pi by x's sign bit and y's; a zero x gives +-pi/2. Two zeros, an
// infinity or a NaN go to the C library's atan2 (they are rare, and its
// results there are exact or correctly rounded).
#include "analysis/arctan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "analysis/lanes.h"

namespace {

// atan(j/64) for j = 8 .. 64 as hi + lo (hi the nearest double, lo the
// nearest double to the rest); entry 0 (no reduction) is zero, and 1 .. 7
// are not used.
constexpr double atan_hi[65] = {
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.1e1fafb043727p-3,
    0x1.3d6eee8c6626cp-3,
    0x1.5c9811e3ec26ap-3,
    0x1.7b97b4bce5b02p-3,
    0x1.9a6a8e96c8626p-3,
    0x1.b90d7529260a2p-3,
    0x1.d77d5df205736p-3,
    0x1.f5b75f92c80ddp-3,
    0x1.09dc597d86362p-2,
    0x1.18bf5a30bf178p-2,
    0x1.278372057ef46p-2,
    0x1.362773707ebccp-2,
    0x1.44aa436c2af0ap-2,
    0x1.530ad9951cd4ap-2,
    0x1.614840309cfe2p-2,
    0x1.6f61941e4def1p-2,
    0x1.7d5604b63b3f7p-2,
    0x1.8b24d394a1b25p-2,
    0x1.98cd5454d6b18p-2,
    0x1.a64eec3cc23fdp-2,
    0x1.b3a911da65c6cp-2,
    0x1.c0db4c94ec9fp-2,
    0x1.cde53432c1351p-2,
    0x1.dac670561bb4fp-2,
    0x1.e77eb7f175a34p-2,
    0x1.f40dd0b541418p-2,
    0x1.0039c73c1a40cp-1,
    0x1.0657e94db30dp-1,
    0x1.0c6145b5b43dap-1,
    0x1.1255d9bfbd2a9p-1,
    0x1.1835a88be7c13p-1,
    0x1.1e00babdefeb4p-1,
    0x1.23b71e2cc9e6ap-1,
    0x1.2958e59308e31p-1,
    0x1.2ee628406cbcap-1,
    0x1.345f01cce37bbp-1,
    0x1.39c391cd4171ap-1,
    0x1.3f13fb89e96f4p-1,
    0x1.445065b795b56p-1,
    0x1.4978fa3269ee1p-1,
    0x1.4e8de5bb6ec04p-1,
    0x1.538f57b89061fp-1,
    0x1.587d81f732fbbp-1,
    0x1.5d58987169b18p-1,
    0x1.6220d115d7b8ep-1,
    0x1.66d663923e087p-1,
    0x1.6b798920b3d99p-1,
    0x1.700a7c5784634p-1,
    0x1.748978fba8e0fp-1,
    0x1.78f6bbd5d315ep-1,
    0x1.7d528289fa093p-1,
    0x1.819d0b7158a4dp-1,
    0x1.85d69576cc2c5p-1,
    0x1.89ff5ff57f1f8p-1,
    0x1.8e17aa99cc05ep-1,
    0x1.921fb54442d18p-1,
};
constexpr double atan_lo[65] = {
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    -0x1.cd37686760c17p-59,
    -0x1.b485914dacf8cp-59,
    0x1.61a3b0ce9281bp-57,
    -0x1.054ab2c010f3dp-58,
    0x1.347b0b4f881cap-58,
    0x1.cf601e7b4348ep-59,
    0x1.17b10d2e0e5aap-61,
    0x1.c648d1534597ep-57,
    0x1.8ab6e3cf7afbdp-57,
    0x1.62e47390cb865p-56,
    0x1.30ca4748b1bf8p-57,
    -0x1.077cdd36dfc81p-56,
    -0x1.963a544b672d8p-57,
    -0x1.5d5e43c55b3bap-56,
    -0x1.2566480884082p-57,
    -0x1.a725715711fp-56,
    -0x1.c63aae6f6e918p-56,
    0x1.69c885c2b249ap-56,
    0x1.b6d0ba3748fa8p-56,
    0x1.9e6c988fd0a77p-56,
    -0x1.24dec1b50b7ffp-56,
    0x1.ae187b1ca504p-56,
    -0x1.cc1ce70934c34p-56,
    -0x1.a2cfa4418f1adp-56,
    0x1.a2b7f222f65e2p-56,
    0x1.0e53dc1bf3435p-56,
    -0x1.a3992dc382a23p-57,
    -0x1.b32c949c9d593p-55,
    -0x1.d5b495f6349e6p-56,
    0x1.974fa13b5404fp-58,
    -0x1.2bdaee1c0ee35p-58,
    0x1.c621cec00c301p-55,
    -0x1.928df287a668fp-58,
    0x1.c421c9f38224ep-57,
    -0x1.09e73b0c6c087p-56,
    0x1.c5d5e9ff0cf8dp-55,
    0x1.1021137c71102p-55,
    -0x1.2304331d8bf46p-55,
    0x1.ecf8b492644fp-56,
    -0x1.f76d0163f79c8p-56,
    0x1.2419a87f2a458p-56,
    0x1.4a33dbeb3796cp-55,
    -0x1.1bb74abda520cp-55,
    -0x1.5e5c9d8c5a95p-56,
    0x1.0028e4bc5e7cap-57,
    -0x1.2b785350ee8c1p-57,
    -0x1.6ea6febe8bbbap-56,
    -0x1.a80386188c50ep-55,
    -0x1.8c34d25aadef6p-56,
    0x1.7b2a6165884a2p-59,
    0x1.406a08980374p-55,
    0x1.560821e2f3aa9p-55,
    -0x1.bf76229d3b917p-56,
    0x1.6b66e7fc8b8c4p-57,
    -0x1.55b9a5e177a1bp-55,
    -0x1.ec182ab042f61p-56,
    0x1.1a62633145c07p-55,
};
constexpr double PI_HI = 0x1.921fb54442d18p+1, PI_LO = 0x1.1a62633145c07p-53;
constexpr double PIO2_HI = 0x1.921fb54442d18p+0, PIO2_LO = 0x1.1a62633145c07p-54;
// Below 8/64 - 1/128 no reduction.
constexpr int FIRST_J = 8;
// Veltkamp's splitter for a 29-bit head: 2^24 + 1.
constexpr double SPLIT = 16777217.0;

// Each copy: the loop compiled for its instruction set.
namespace baseline_copy {
constexpr int W = 2;
#define ARCTAN_GATHER 0
#include "analysis/arctan_lanes.h"
#undef ARCTAN_GATHER
} // namespace baseline_copy
#if ANALYSIS_X86
ANALYSIS_TARGET_BEGIN("avx2")
namespace avx2_copy {
constexpr int W = 4;
#define ARCTAN_GATHER 256
#include "analysis/arctan_lanes.h"
#undef ARCTAN_GATHER
} // namespace avx2_copy
ANALYSIS_TARGET_END
ANALYSIS_TARGET_BEGIN("avx2,avx512f,avx512vl,avx512dq")
namespace avx512_copy {
constexpr int W = 8;
#define ARCTAN_GATHER 512
#include "analysis/arctan_lanes.h"
#undef ARCTAN_GATHER
} // namespace avx512_copy
ANALYSIS_TARGET_END
#endif

} // namespace

void bin_angles(lane_copy copy, const float *x, int count, double *angle)
{
    bool special;
    switch (copy) {
#if ANALYSIS_X86
    case lane_copy::avx512: special = avx512_copy::angles(x, count, angle); break;
    case lane_copy::avx2: special = avx2_copy::angles(x, count, angle); break;
#endif
    default: special = baseline_copy::angles(x, count, angle); break;
    }
    if (!special)
        return;
    for (int k = 0; k < count; k++) {
        const float y = x[2 * k], xx = x[2 * k + 1];
        if (!(std::isfinite(y) && std::isfinite(xx)) || (y == 0 && xx == 0))
            angle[k] = std::atan2(static_cast<double>(y), static_cast<double>(xx));
    }
}

void bin_angles(const float *x, int count, double *angle)
{
    bin_angles(widest_copy(), x, count, angle);
}

double arctan2(float y, float x)
{
    const float pair[2] = {y, x};
    double angle;
    bin_angles(lane_copy::baseline, pair, 1, &angle);
    return angle;
}
