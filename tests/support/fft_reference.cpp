// The straightforward scalar transform, frozen. See fft_reference.h.
#include "fft_reference.h"

#include <cmath>
#include <utility>

namespace fftref {

namespace {

const double pii = 3.1415926535898;
const double p7 = 0.70710678118655;

// a*c - b*s and a*s + b*c, each formed in double and rounded once.
float mul_sub(float a, float c, float b, float s)
{
    // A product of two floats is exact in double, so only the subtraction and the narrowing can
    // round.
    return static_cast<float>(static_cast<double>(a) * c - static_cast<double>(b) * s);
}

float mul_add(float a, float s, float b, float c)
{
    return static_cast<float>(static_cast<double>(a) * s + static_cast<double>(b) * c);
}

} // namespace

// x needs room for n + 2 floats. The result is n/2 + 1 pairs of real and imaginary parts, from
// zero frequency up to half the sample rate.
bool fast(float *x, int32_t n)
{
    int m = 0;
    // Accepts 2 to 2^30; 1, zero and negative lengths leave m at 0.
    for (int k = 1; k <= 30; k++) {
        if (n == (static_cast<int32_t>(1) << k)) {
            m = k;
            break;
        }
    }
    if (m == 0)
        return false;

    int c = 1;
    // An odd power takes one radix-2 pass first: n = 32 gives c = 2, then radix-4 passes with c =
    // 8 and 32.
    if (m % 2 == 1) {
        fr2tr(n / 2, x, x + n / 2);
        c = 2;
    }
    for (int pass = 0; pass < m / 2; pass++) {
        c *= 4;
        int L = n / c;
        fr4tr(L, c, x, x + L, x + 2 * L, x + 3 * L, x, x + L, x + 2 * L, x + 3 * L);
    }
    ford1(m, x);
    ford2(m, x);
    // x[1] is skipped because it holds the half-rate term, which moves to x[n] below.
    for (int32_t j = 3; j < n; j += 2)
        x[j] = -x[j];
    x[n] = x[1];
    x[1] = 0;
    x[n + 1] = 0;
    return true;
}

void fr2tr(int L, float *p, float *q)
{
    for (int i = 0; i < L; i++) {
        float s = p[i] + q[i];
        q[i] = p[i] - q[i];
        p[i] = s;
    }
}

// Handles c/4 blocks of 4L floats. The p and q pointers address the same data, p for the block at
// ga and q for its mirror at gb.
void fr4tr(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2, float *q3)
{
    int G = c / 4;
    int M = 1;
    while ((1 << M) < G)
        M++;
    double step = 2.0 * pii / c;

    for (int i = 0; i < L; i++) {
        float s0 = p0[i] + p2[i];
        float s1 = p1[i] + p3[i];
        p2[i] = p0[i] - p2[i];
        p3[i] = p1[i] - p3[i];
        p0[i] = s0 + s1;
        p1[i] = s0 - s1;
    }

    // Block 1 turns by an eighth of a circle, so p7 serves as both cosine and sine. With c = 4
    // there is no such block.
    if (c > 4) {
        int o = 4 * L;
        for (int i = o; i < o + L; i++) {
            float d13 = p1[i] - p3[i];
            float s13 = p1[i] + p3[i];
            float u = static_cast<float>(p7 * d13);
            float w = static_cast<float>(p7 * s13);
            float a0 = p0[i], a2 = p2[i];
            p3[i] = a2 + w;
            p1[i] = w - a2;
            p2[i] = a0 - u;
            p0[i] = a0 + u;
        }
    }

    // Blocks pair up from the ends of each range: c = 32 gives (2,3), (4,7), (6,5).
    int ga = 2, gb = 3, gl = 2;
    for (int j = 1; j < (G + 1) / 2; j++) {
        double theta = bitrev(j, M) * step;
        float c1 = static_cast<float>(std::cos(theta));
        float s1 = static_cast<float>(std::sin(theta));
        // Double and triple angles come from the rounded c1 and s1; fresh cos and sin calls could
        // change the last bits and spoil the exact comparison.
        float c2 = mul_sub(c1, c1, s1, s1);
        float s2 = static_cast<float>(2.0 * c1 * s1);
        float c3 = mul_sub(c1, c2, s1, s2);
        float s3 = mul_add(c2, s1, s2, c1);

        int oa = 4 * ga * L, ob = 4 * gb * L;
        for (int i = 0; i < L; i++) {
            // All eight values are read before any store, since results cross between the two
            // blocks.
            float a0 = p0[oa + i], a1 = p1[oa + i], a2 = p2[oa + i], a3 = p3[oa + i];
            float b0 = q0[ob + i], b1 = q1[ob + i], b2 = q2[ob + i], b3 = q3[ob + i];

            float e1 = mul_sub(a1, c1, b1, s1), f1 = mul_add(a1, s1, b1, c1);
            float e2 = mul_sub(a2, c2, b2, s2), f2 = mul_add(a2, s2, b2, c2);
            float e3 = mul_sub(a3, c3, b3, s3), f3 = mul_add(a3, s3, b3, c3);

            float s0 = a0 + e2, s4 = b0 + f2;
            e2 = a0 - e2;
            f2 = b0 - f2;
            float s1v = e1 + e3, s5 = f1 + f3;
            e3 = e1 - e3;
            f3 = f1 - f3;

            p0[oa + i] = s0 + s1v;
            q3[ob + i] = s4 + s5;
            q2[ob + i] = s0 - s1v;
            p1[oa + i] = s5 - s4;
            p2[oa + i] = e2 - f3;
            q1[ob + i] = f2 + e3;
            q0[ob + i] = e2 + f3;
            p3[oa + i] = e3 - f2;
        }

        ga += 2;
        gb -= 2;
        if (gb <= gl) {
            gb = 2 * ga - 1;
            gl = ga;
        }
    }
}

// Reverses the low nu - 1 bits of j, so bitrev(1, 3) is 2.
int bitrev(int j, int nu)
{
    int r = j & 1;
    for (int k = 0; k < nu - 2; k++) {
        j >>= 1;
        r = 2 * r | (j & 1);
    }
    return r;
}

// Reorders odd indexes only, r running down as j runs up: n = 16 swaps 5 with 7, 9 with 15 and 11
// with 13.
void ford1(int m, float *x)
{
    int n = 1 << m;
    int r = 4, lim = 2;
    for (int j = 4; j <= n; j += 2) {
        if (r > j)
            std::swap(x[j - 1], x[r - 1]);
        r -= 2;
        if (r <= lim) {
            r = 2 * j;
            lim = j;
        }
    }
}

void ford2(int m, float *x)
{
    int n = 1 << m;
    for (int i = 0; i < n - 1; i += 2) {
        int bi = 2 * bitrev(i / 2, m);
        // Swapping only when i is the lower index keeps a pair from being swapped back; for n = 8,
        // pair 2 trades with pair 4 once.
        if (i < bi) {
            std::swap(x[i], x[bi]);
            std::swap(x[i + 1], x[bi + 1]);
        }
    }
}

} // namespace fftref
