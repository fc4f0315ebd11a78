// The passes of the real-input radix-4 FFT.
//
// Arithmetic is fixed to the bit: every intermediate is a float; a sum or a
// difference of two floats is rounded to float; an expression with two
// products, or with a double constant, is formed in double and rounded to
// float once, where it is stored.
//
// Speed. Every element goes through the same operations whatever order the
// elements are visited in, so the loops run over vectors of four floats
// (vectors.h); element-wise IEEE operations on a vector give the same bits as
// one element at a time. The two-product expressions are formed on vectors of
// four doubles. fr4tr and ford2 are compiled twice, for AVX2 and for baseline
// x86-64, and pick the copy the processor can run.
//
// Where a pass has long blocks (L >= 4) a vector holds four consecutive
// elements i of one block. The last radix-4 pass has L = 1: a group is then
// four consecutive values, so a vector holds one element of four different
// group pairs instead, gathered by a 4 x 4 transpose.
#include <cmath>
#include <utility>

#include "fasubs.h"
#include "vectors.h"

const double pii = 3.1415926535898;
const double p7 = 0.70710678118655;

namespace {

using namespace fftvec;

// Whether the processor runs the AVX2 copies. A build with FFT_BASELINE_ONLY
// defined never uses them (the tests build one to run the baseline copies).
bool have_avx2()
{
#if FFT_X86 && !defined(FFT_BASELINE_ONLY)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// C1, S1 of one group pair and the twiddles of twice and three times its angle.
struct twiddles {
    float c1, s1, c2, s2, c3, s3;
};

// C1 and S1 are the double cosine and sine rounded to float; the others are
// formed in double from those floats by the angle-sum products and rounded once.
FFT_INLINE twiddles make_twiddles(double theta)
{
    twiddles t;
    t.c1 = static_cast<float>(std::cos(theta));
    t.s1 = static_cast<float>(std::sin(theta));
    double c1 = t.c1, s1 = t.s1;
    t.c2 = static_cast<float>(c1 * c1 - s1 * s1);
    t.s2 = static_cast<float>(2.0 * c1 * s1);
    double c2 = t.c2, s2 = t.s2;
    t.c3 = static_cast<float>(c1 * c2 - s1 * s2);
    t.s3 = static_cast<float>(c2 * s1 + s2 * c1);
    return t;
}

// a*c - b*s and a*s + b*c, each formed in double and rounded once.
FFT_INLINE float mul_sub(float a, float c, float b, float s)
{
    return static_cast<float>(static_cast<double>(a) * c - static_cast<double>(b) * s);
}

FFT_INLINE float mul_add(float a, float s, float b, float c)
{
    return static_cast<float>(static_cast<double>(a) * s + static_cast<double>(b) * c);
}

// Group 0: sums and differences only; T is a float or a vector of four.
template <class T> FFT_INLINE void group0(T &A0, T &A1, T &A2, T &A3)
{
    T s0 = A0 + A2;
    T s1 = A1 + A3;
    A2 = A0 - A2;
    A3 = A1 - A3;
    A0 = s0 + s1;
    A1 = s0 - s1;
}

// Group 1: the eighth-turn butterfly. A1 - A3 and A1 + A3 are rounded to
// float, then multiplied by p7 in double and rounded once.
FFT_INLINE void group1(float &A0, float &A1, float &A2, float &A3)
{
    float u = static_cast<float>(p7 * (A1 - A3));
    float w = static_cast<float>(p7 * (A1 + A3));
    A3 = A2 + w;
    A1 = w - A2;
    A2 = A0 - u;
    A0 = A0 + u;
}

template <class isa> FFT_INLINE void group1(v4f &A0, v4f &A1, v4f &A2, v4f &A3)
{
    v4d d, s;
    isa::widen(A1 - A3, d);
    isa::widen(A1 + A3, s);
    v4f u, w;
    narrow(p7 * d, u);
    narrow(p7 * s, w);
    A3 = A2 + w;
    A1 = w - A2;
    A2 = A0 - u;
    A0 = A0 + u;
}

// e = a*c - b*s and f = a*s + b*c, formed in double, rounded once.
template <class isa> FFT_INLINE void rotate(float a, float b, float c, float s, float &e, float &f)
{
    e = mul_sub(a, c, b, s);
    f = mul_add(a, s, b, c);
}

// e = a*c - b*s and f = a*s + b*c on four lanes, formed in double, rounded once.
template <class isa>
FFT_INLINE void rotate(const v4f &a, const v4f &b, const v4d &c, const v4d &s, v4f &e, v4f &f)
{
    v4d da, db;
    isa::widen(a, da);
    isa::widen(b, db);
    narrow(da * c - db * s, e);
    narrow(da * s + db * c, f);
}

// The butterfly of a group pair: A0 .. A3 from group ga, B0 .. B3 from group
// gb, as floats (with float twiddles T) or as vectors of four (with vectors
// of four double twiddles). Every value is read before any is written.
template <class isa, class F, class T>
FFT_INLINE void pair(F &A0, F &A1, F &A2, F &A3, F &B0, F &B1, F &B2, F &B3, const T &c1, const T &s1, const T &c2,
                     const T &s2, const T &c3, const T &s3)
{
    F e1, f1, e2, f2, e3, f3;
    rotate<isa>(A1, B1, c1, s1, e1, f1);
    rotate<isa>(A2, B2, c2, s2, e2, f2);
    rotate<isa>(A3, B3, c3, s3, e3, f3);

    F s0 = A0 + e2, s4 = B0 + f2;
    e2 = A0 - e2;
    f2 = B0 - f2;
    F s1v = e1 + e3, s5 = f1 + f3;
    e3 = e1 - e3;
    f3 = f1 - f3;

    A0 = s0 + s1v;
    B3 = s4 + s5;
    B2 = s0 - s1v;
    A1 = s5 - s4;
    A2 = e2 - f3;
    B1 = f2 + e3;
    B0 = e2 + f3;
    A3 = e3 - f2;
}

// The low bits of j reversed: bit k of j moves to bit (bits - 1 - k), for
// 1 <= bits <= 32 and j < 2^bits.
FFT_INLINE unsigned reverse_bits(unsigned j, int bits)
{
    j = ((j >> 1) & 0x55555555u) | ((j & 0x55555555u) << 1);
    j = ((j >> 2) & 0x33333333u) | ((j & 0x33333333u) << 2);
    j = ((j >> 4) & 0x0f0f0f0fu) | ((j & 0x0f0f0f0fu) << 4);
    return __builtin_bswap32(j) >> (32 - bits);
}

// The group pairs. Pair j (j = 1 .. G/2 - 1) is (ga, gb) with ga = 2j; its
// angle is bitrev(j, M) steps, bitrev(j, M) being j's low M - 1 bits reversed
// (j < 2^(M-1) here). Pairs come in runs: for gl = 2, 4, 8, ... G/2, ga runs
// over gl, gl + 2, ... 2gl - 2 while gb runs down from 2gl - 1 by 2, so
// gb = 3gl - 1 - ga. That is the order of the classic walk "ga += 2;
// gb -= 2; if gb <= gl, restart at gb = 2ga - 1" (not that the order
// matters: each pair is computed on its own).
//
// Runs of at least four pairs (gl >= 8) go four pairs at a time, j0 .. j0+3
// with j0 a multiple of 4: their reversed indices are rev(j0) plus the two
// low bits of j reversed into the top, 0, 2, 1, 3 times 2^(M-3).

// The twiddles of pairs j0 .. j0+3 (lane k for pair j0 + k), as doubles.
struct twiddles4 {
    v4d c1, s1, c2, s2, c3, s3;
};

template <class isa> FFT_INLINE void make_twiddles4(int j0, int M, double step, twiddles4 &t)
{
    int r = static_cast<int>(reverse_bits(j0, M - 1));
    int h = 1 << (M - 3);
    const int rk[4] = {r, r + 2 * h, r + h, r + 3 * h};
    v4f c1f, s1f;
    for (int k = 0; k < 4; k++) {
        double theta = rk[k] * step;
        c1f[k] = static_cast<float>(std::cos(theta));
        s1f[k] = static_cast<float>(std::sin(theta));
    }
    isa::widen(c1f, t.c1);
    isa::widen(s1f, t.s1);
    v4f c2f, s2f, c3f, s3f;
    narrow(t.c1 * t.c1 - t.s1 * t.s1, c2f);
    narrow(2.0 * t.c1 * t.s1, s2f);
    isa::widen(c2f, t.c2);
    isa::widen(s2f, t.s2);
    narrow(t.c1 * t.c2 - t.s1 * t.s2, c3f);
    narrow(t.c2 * t.s1 + t.s2 * t.c1, s3f);
    isa::widen(c3f, t.c3);
    isa::widen(s3f, t.s3);
}

// Lane k of each twiddle vector spread over all four lanes.
template <int k> FFT_INLINE void spread(const twiddles4 &t, twiddles4 &u)
{
    u.c1 = FFT_SHUFFLE(t.c1, t.c1, k, k, k, k);
    u.s1 = FFT_SHUFFLE(t.s1, t.s1, k, k, k, k);
    u.c2 = FFT_SHUFFLE(t.c2, t.c2, k, k, k, k);
    u.s2 = FFT_SHUFFLE(t.s2, t.s2, k, k, k, k);
    u.c3 = FFT_SHUFFLE(t.c3, t.c3, k, k, k, k);
    u.s3 = FFT_SHUFFLE(t.s3, t.s3, k, k, k, k);
}

FFT_INLINE void spread(float v, v4d &u)
{
    double d = v;
    u = v4d{d, d, d, d};
}

FFT_INLINE void spread(const twiddles &t, twiddles4 &u)
{
    spread(t.c1, u.c1);
    spread(t.s1, u.s1);
    spread(t.c2, u.c2);
    spread(t.s2, u.s2);
    spread(t.c3, u.c3);
    spread(t.s3, u.s3);
}

// One pair (ga, gb) with blocks of L >= 4 elements, L a multiple of 4:
// vectors along i.
template <class isa>
FFT_INLINE void pair_blocks(int L, int ga, int gb, const twiddles4 &t, float *p0, float *p1, float *p2, float *p3,
                            float *q0, float *q1, float *q2, float *q3)
{
    float *a0 = p0 + 4 * ga * L, *a1 = p1 + 4 * ga * L, *a2 = p2 + 4 * ga * L, *a3 = p3 + 4 * ga * L;
    float *b0 = q0 + 4 * gb * L, *b1 = q1 + 4 * gb * L, *b2 = q2 + 4 * gb * L, *b3 = q3 + 4 * gb * L;
    for (int i = 0; i < L; i += 4) {
        v4f A0 = load(a0 + i), A1 = load(a1 + i), A2 = load(a2 + i), A3 = load(a3 + i);
        v4f B0 = load(b0 + i), B1 = load(b1 + i), B2 = load(b2 + i), B3 = load(b3 + i);
        pair<isa>(A0, A1, A2, A3, B0, B1, B2, B3, t.c1, t.s1, t.c2, t.s2, t.c3, t.s3);
        store(a0 + i, A0), store(a1 + i, A1), store(a2 + i, A2), store(a3 + i, A3);
        store(b0 + i, B0), store(b1 + i, B1), store(b2 + i, B2), store(b3 + i, B3);
    }
}

template <class isa>
FFT_INLINE void pairs_long(int L, int G, int M, double step, float *p0, float *p1, float *p2, float *p3, float *q0,
                           float *q1, float *q2, float *q3)
{
    for (int gl = 2; gl < G; gl *= 2) {
        int ga = gl;
        if (gl >= 8) {
            for (; ga < 2 * gl; ga += 8) {
                int gb = 3 * gl - 1 - ga;
                twiddles4 t, u;
                make_twiddles4<isa>(ga / 2, M, step, t);
                spread<0>(t, u);
                pair_blocks<isa>(L, ga, gb, u, p0, p1, p2, p3, q0, q1, q2, q3);
                spread<1>(t, u);
                pair_blocks<isa>(L, ga + 2, gb - 2, u, p0, p1, p2, p3, q0, q1, q2, q3);
                spread<2>(t, u);
                pair_blocks<isa>(L, ga + 4, gb - 4, u, p0, p1, p2, p3, q0, q1, q2, q3);
                spread<3>(t, u);
                pair_blocks<isa>(L, ga + 6, gb - 6, u, p0, p1, p2, p3, q0, q1, q2, q3);
            }
        }
        for (; ga < 2 * gl; ga += 2) {
            twiddles4 u{};
            spread(make_twiddles(static_cast<int>(reverse_bits(ga / 2, M - 1)) * step), u);
            pair_blocks<isa>(L, ga, 3 * gl - 1 - ga, u, p0, p1, p2, p3, q0, q1, q2, q3);
        }
    }
}

// Blocks of one element, the layout fast() uses: group g is x[4g .. 4g+3].
// Four pairs at a time, the rows x[4ga ..] of their groups ga (and of their
// partners gb) are transposed so that lane k holds pair k, and transposed
// back afterwards.
template <class isa> FFT_INLINE void pairs_single(float *x, int G, int M, double step)
{
    for (int gl = 2; gl < G; gl *= 2) {
        int ga = gl;
        if (gl >= 8) {
            for (; ga < 2 * gl; ga += 8) {
                int gb = 3 * gl - 1 - ga;
                twiddles4 t;
                make_twiddles4<isa>(ga / 2, M, step, t);

                float *a = x + 4 * ga, *b = x + 4 * gb;
                v4f A0 = load(a), A1 = load(a + 8), A2 = load(a + 16), A3 = load(a + 24);
                v4f B0 = load(b), B1 = load(b - 8), B2 = load(b - 16), B3 = load(b - 24);
                transpose(A0, A1, A2, A3);
                transpose(B0, B1, B2, B3);
                pair<isa>(A0, A1, A2, A3, B0, B1, B2, B3, t.c1, t.s1, t.c2, t.s2, t.c3, t.s3);
                transpose(A0, A1, A2, A3);
                transpose(B0, B1, B2, B3);
                store(a, A0), store(a + 8, A1), store(a + 16, A2), store(a + 24, A3);
                store(b, B0), store(b - 8, B1), store(b - 16, B2), store(b - 24, B3);
            }
        }
        for (; ga < 2 * gl; ga += 2) {
            int gb = 3 * gl - 1 - ga;
            twiddles t = make_twiddles(static_cast<int>(reverse_bits(ga / 2, M - 1)) * step);
            float *a = x + 4 * ga, *b = x + 4 * gb;
            pair<isa>(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], t.c1, t.s1, t.c2, t.s2, t.c3, t.s3);
        }
    }
}

// Any other block length or layout: one element at a time.
FFT_INLINE void pairs_any(int L, int G, int M, double step, float *p0, float *p1, float *p2, float *p3, float *q0,
                          float *q1, float *q2, float *q3)
{
    for (int gl = 2; gl < G; gl *= 2) {
        for (int ga = gl; ga < 2 * gl; ga += 2) {
            int gb = 3 * gl - 1 - ga;
            twiddles t = make_twiddles(static_cast<int>(reverse_bits(ga / 2, M - 1)) * step);
            int oa = 4 * ga * L, ob = 4 * gb * L;
            for (int i = 0; i < L; i++)
                pair<baseline>(p0[oa + i], p1[oa + i], p2[oa + i], p3[oa + i], q0[ob + i], q1[ob + i], q2[ob + i],
                               q3[ob + i], t.c1, t.s1, t.c2, t.s2, t.c3, t.s3);
        }
    }
}

} // namespace

void fr2tr(int L, float *p, float *q)
{
    int i = 0;
    for (; i + 4 <= L; i += 4) {
        v4f a = load(p + i), b = load(q + i);
        store(p + i, a + b);
        store(q + i, a - b);
    }
    for (; i < L; i++) {
        float s = p[i] + q[i];
        q[i] = p[i] - q[i];
        p[i] = s;
    }
}

namespace {

template <class isa>
FFT_INLINE void radix4(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2,
                       float *q3)
{
    int G = c / 4;
    int M = 1;
    while ((1 << M) < G)
        M++;
    double step = 2.0 * pii / c;

    if (L % 4 == 0) {
        for (int i = 0; i < L; i += 4) {
            v4f A0 = load(p0 + i), A1 = load(p1 + i), A2 = load(p2 + i), A3 = load(p3 + i);
            group0(A0, A1, A2, A3);
            store(p0 + i, A0), store(p1 + i, A1), store(p2 + i, A2), store(p3 + i, A3);
        }
        if (c > 4) {
            int o = 4 * L;
            for (int i = o; i < o + L; i += 4) {
                v4f A0 = load(p0 + i), A1 = load(p1 + i), A2 = load(p2 + i), A3 = load(p3 + i);
                group1<isa>(A0, A1, A2, A3);
                store(p0 + i, A0), store(p1 + i, A1), store(p2 + i, A2), store(p3 + i, A3);
            }
        }
        pairs_long<isa>(L, G, M, step, p0, p1, p2, p3, q0, q1, q2, q3);
        return;
    }

    for (int i = 0; i < L; i++)
        group0(p0[i], p1[i], p2[i], p3[i]);
    if (c > 4) {
        int o = 4 * L;
        for (int i = o; i < o + L; i++)
            group1(p0[i], p1[i], p2[i], p3[i]);
    }
    bool fast_layout = L == 1 && p1 == p0 + 1 && p2 == p0 + 2 && p3 == p0 + 3 && q0 == p0 && q1 == p1 &&
                       q2 == p2 && q3 == p3;
    if (fast_layout)
        pairs_single<isa>(p0, G, M, step);
    else
        pairs_any(L, G, M, step, p0, p1, p2, p3, q0, q1, q2, q3);
}

#if FFT_X86
// flatten: everything radix4 calls is compiled into this AVX2 copy.
FFT_AVX2 __attribute__((flatten)) void radix4_avx2(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0,
                                                   float *q1, float *q2, float *q3)
{
    radix4<avx2>(L, c, p0, p1, p2, p3, q0, q1, q2, q3);
}
#endif

} // namespace

void fr4tr(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2, float *q3)
{
#if FFT_X86
    if (have_avx2()) {
        radix4_avx2(L, c, p0, p1, p2, p3, q0, q1, q2, q3);
        return;
    }
#endif
    radix4<baseline>(L, c, p0, p1, p2, p3, q0, q1, q2, q3);
}

int bitrev(int j, int nu)
{
    int r = j & 1;
    for (int k = 0; k < nu - 2; k++) {
        j >>= 1;
        r = 2 * r | (j & 1);
    }
    return r;
}

// Within each index range [lo, 2lo), lo = 4, 8, ... n/2, the values at odd
// indices are put in reverse order; even indices do not move. Two vectors,
// one from each end of the range, trade their odd lanes crosswise.
void ford1(int m, float *x)
{
    int n = 1 << m;
    if (n >= 8)
        std::swap(x[5], x[7]);
    for (int lo = 8; lo < n; lo *= 2) {
        float *f = x + lo, *b = x + 2 * lo - 4;
        for (; f < b; f += 4, b -= 4) {
            v4f F = load(f), B = load(b);
            store(f, FFT_SHUFFLE(F, B, 0, 7, 2, 5));
            store(b, FFT_SHUFFLE(B, F, 0, 7, 2, 5));
        }
    }
}

// Pair i (x[2i], x[2i+1]) trades places with pair rev(i), i's m-1 bits
// reversed. With m-1 = 4 + k bits, write i as (a, mid, c): a the top two
// bits, c the bottom two. Then rev(i) = (rev(c), rev(mid), rev(a)): the 16
// pairs that share one mid form a 4 x 4 tile (row a, four consecutive pairs
// c) and move as a whole to the tile of rev(mid), transposed with rows and
// columns taken in bit-reversed order.
namespace {

FFT_INLINE void reorder_pairs(int m, float *x)
{
    int bits = m - 1;
    if (bits < 4) {
        int pairs = 1 << bits;
        for (int i = 1; i < pairs; i++) {
            int r = static_cast<int>(reverse_bits(i, bits));
            if (i < r) {
                std::swap(x[2 * i], x[2 * r]);
                std::swap(x[2 * i + 1], x[2 * r + 1]);
            }
        }
        return;
    }
    int k = bits - 4;
    int row = 2 << (bits - 2); // floats between rows a and a + 1 of a tile
    int mids = 1 << k;
    for (int mid = 0; mid < mids; mid++) {
        int rm = k == 0 ? 0 : static_cast<int>(reverse_bits(mid, k));
        if (rm < mid)
            continue;
        float *s = x + 8 * mid, *d = x + 8 * rm;
        v4u S0, S1, S2, S3; // rows 0, 2, 1, 3
        load_pairs(s, S0), load_pairs(s + 2 * row, S1), load_pairs(s + row, S2), load_pairs(s + 3 * row, S3);
        transpose(S0, S1, S2, S3);
        if (rm == mid) {
            store_pairs(s, S0), store_pairs(s + row, S2), store_pairs(s + 2 * row, S1), store_pairs(s + 3 * row, S3);
            continue;
        }
        v4u D0, D1, D2, D3;
        load_pairs(d, D0), load_pairs(d + 2 * row, D1), load_pairs(d + row, D2), load_pairs(d + 3 * row, D3);
        transpose(D0, D1, D2, D3);
        store_pairs(d, S0), store_pairs(d + row, S2), store_pairs(d + 2 * row, S1), store_pairs(d + 3 * row, S3);
        store_pairs(s, D0), store_pairs(s + row, D2), store_pairs(s + 2 * row, D1), store_pairs(s + 3 * row, D3);
    }
}

#if FFT_X86
FFT_AVX2 void reorder_pairs_avx2(int m, float *x) { reorder_pairs(m, x); }
#endif

} // namespace

void ford2(int m, float *x)
{
#if FFT_X86
    if (have_avx2()) {
        reorder_pairs_avx2(m, x);
        return;
    }
#endif
    reorder_pairs(m, x);
}
