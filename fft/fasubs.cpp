// The passes of the real-input radix-4 FFT.
//
// Arithmetic is fixed to the bit: every intermediate is a float; a sum or a
// difference of two floats is rounded to float; an expression with two
// products, or with a double constant, is formed in double and rounded to
// float once, where it is stored.
//
// Speed. Every element goes through the same operations whatever order the
// elements are visited in, so the loops run over vectors of W floats
// (vectors.h); element-wise IEEE operations on a vector give the same bits as
// one element at a time. The two-product expressions are formed on vectors of
// W doubles. The passes are compiled three times, for AVX-512 (W = 8), for
// AVX2 and for baseline x86-64 (W = 4), and fast() picks the widest copy the
// processor runs. The twiddles come W pairs at a time (twiddles.h).
//
// Plans. A transform of up to 2^planned_max points runs with a plan made on
// its length's first call and kept: the copy to run and each radix-4
// pass's twiddles, made by the same code as above and stored in the order
// the pass reads them, so that a call only loads them. Longer transforms
// make them as they go; either way the bits are the same.
//
// Where a pass has long blocks (L >= W) a vector holds W consecutive
// elements i of one block; with eight lanes, the pass of blocks of L = 4
// takes two pairs at a time with a plan (couple_pass), one at a time on
// four lanes without. The last radix-4 pass has L = 1: a group is then
// four consecutive values, so a vector holds one element of W different
// group pairs instead, gathered by 4 x 4 transposes (four lanes) or by
// permutes of two blocks of 32 floats that hold eight whole pairs (eight
// lanes). Without a plan, where pairs go W at a time in order of j (long
// blocks; the last pass with four lanes), the twiddles of the next W pairs
// are made before the butterflies of these, so that the two overlap.
//
// fast() runs all of it through fast_passes(), which also folds the first
// reordering and the sign change into the last radix-4 pass: both only move
// values and flip signs, and the last pass writes each value where they
// would put it. For odd m the radix-2 pass and the first radix-4 pass go
// together in one sweep.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "fasubs.h"
#include "twiddles.h"
#include "vectors.h"

const double pii = 3.1415926535898;
const double p7 = 0.70710678118655;

namespace {

using namespace fftvec;

// Group 0: sums and differences only; T is a float or a vector.
template <class T>
FFT_INLINE void group0(T &A0, T &A1, T &A2, T &A3)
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

// The same on W lanes; or on 2 W floats (F twice isa's), whose two halves
// are widened to W doubles each.
template <class isa, class F>
FFT_INLINE void group1(F &A0, F &A1, F &A2, F &A3)
{
    F u, w;
    if constexpr (sizeof(F) == 2 * sizeof(typename isa::F)) {
        using H = typename isa::F;
        const F dv = A1 - A3, sv = A1 + A3;
        H d0, d8, s0, s8;
        halves(dv, d0, d8);
        halves(sv, s0, s8);
        typename isa::D dd0, dd8, ds0, ds8;
        isa::widen(d0, dd0), isa::widen(d8, dd8), isa::widen(s0, ds0), isa::widen(s8, ds8);
        H u0, u8, w0, w8;
        narrow(p7 * dd0, u0), narrow(p7 * dd8, u8), narrow(p7 * ds0, w0), narrow(p7 * ds8, w8);
        join(u0, u8, u);
        join(w0, w8, w);
    } else {
        typename isa::D d, s;
        isa::widen(A1 - A3, d);
        isa::widen(A1 + A3, s);
        narrow(p7 * d, u);
        narrow(p7 * s, w);
    }
    A3 = A2 + w;
    A1 = w - A2;
    A2 = A0 - u;
    A0 = A0 + u;
}

// e = a*c - b*s and f = a*s + b*c, formed in double, rounded once.
template <class isa>
FFT_INLINE void rotate(float a, float b, float c, float s, float &e, float &f)
{
    e = static_cast<float>(static_cast<double>(a) * c - static_cast<double>(b) * s);
    f = static_cast<float>(static_cast<double>(a) * s + static_cast<double>(b) * c);
}

// The same on W lanes.
template <class isa>
FFT_INLINE void rotate(const typename isa::F &a, const typename isa::F &b, const typename isa::D &c,
                       const typename isa::D &s, typename isa::F &e, typename isa::F &f)
{
    typename isa::D da, db;
    isa::widen(a, da);
    isa::widen(b, db);
    narrow(da * c - db * s, e);
    narrow(da * s + db * c, f);
}

template <class F>
FFT_INLINE void pair_sums(F &A0, F &A1, F &A2, F &A3, F &B0, F &B1, F &B2, F &B3, F &e1, F &f1, F &e2, F &f2, F &e3,
                          F &f3);

// The butterfly of a group pair: A0 .. A3 from group ga, B0 .. B3 from group
// gb, as floats (with float twiddles T) or as vectors (with vectors of
// double twiddles). Every value is read before any is written.
template <class isa, class F, class T>
FFT_INLINE void pair(F &A0, F &A1, F &A2, F &A3, F &B0, F &B1, F &B2, F &B3, const T &c1, const T &s1, const T &c2,
                     const T &s2, const T &c3, const T &s3)
{
    F e1, f1, e2, f2, e3, f3;
    rotate<isa>(A1, B1, c1, s1, e1, f1);
    rotate<isa>(A2, B2, c2, s2, e2, f2);
    rotate<isa>(A3, B3, c3, s3, e3, f3);
    pair_sums(A0, A1, A2, A3, B0, B1, B2, B3, e1, f1, e2, f2, e3, f3);
}

// The second half of a pair's butterfly: from A0, B0 and the rotated
// values to the eight results.
template <class F>
FFT_INLINE void pair_sums(F &A0, F &A1, F &A2, F &A3, F &B0, F &B1, F &B2, F &B3, F &e1, F &f1, F &e2, F &f2, F &e3,
                          F &f3)
{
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

// What the first reordering and the sign change do to a pair of the last
// pass. That pass has L = 1, span n and groups of four consecutive values;
// the groups ga and gb of a pair lie in one range [lo, 2lo), lo = 4gl, and
// gb = 3gl - 1 - ga. The reordering reverses the odd indices of that range,
// index o trading places with 3lo - o: 4ga + 1 with 4gb + 3 and 4ga + 3
// with 4gb + 1. It moves values as whole pairs (re, im) after that, so the
// sign change, on every odd index from 3 on, falls on these same four.
template <class F>
FFT_INLINE void reorder_last(F &A1, F &A3, F &B1, F &B3)
{
    F a1 = A1, a3 = A3;
    A1 = -B3;
    B3 = -a1;
    A3 = -B1;
    B1 = -a3;
}

// Lane k of each twiddle vector spread over the lanes of D.
template <class D, class S>
FFT_INLINE void spread(const twiddle_vectors<S> &t, int k, twiddle_vectors<D> &u)
{
    splat(t.c1[k], u.c1);
    splat(t.s1[k], u.s1);
    splat(t.c2[k], u.c2);
    splat(t.s2[k], u.s2);
    splat(t.c3[k], u.c3);
    splat(t.s3[k], u.s3);
}

// One pair's six twiddles, stored in a plan's table as
// {C1, S1, C2, S2, C3, S3}, spread over the lanes of D.
template <class D>
FFT_INLINE void spread_from(const double *w, twiddle_vectors<D> &u)
{
    splat(w[0], u.c1);
    splat(w[1], u.s1);
    splat(w[2], u.c2);
    splat(w[3], u.s2);
    splat(w[4], u.c3);
    splat(w[5], u.s3);
}

// The twiddle vectors of W pairs as a plan's table holds them: the six
// vectors one after the other, W doubles each; and back.
template <class D>
FFT_INLINE void load_set(const double *w, twiddle_vectors<D> &t)
{
    constexpr size_t W = sizeof(D) / sizeof(double);
    std::memcpy(&t.c1, w, sizeof(D));
    std::memcpy(&t.s1, w + W, sizeof(D));
    std::memcpy(&t.c2, w + 2 * W, sizeof(D));
    std::memcpy(&t.s2, w + 3 * W, sizeof(D));
    std::memcpy(&t.c3, w + 4 * W, sizeof(D));
    std::memcpy(&t.s3, w + 5 * W, sizeof(D));
}

template <class D>
FFT_INLINE void store_set(double *w, const twiddle_vectors<D> &t)
{
    constexpr size_t W = sizeof(D) / sizeof(double);
    std::memcpy(w, &t.c1, sizeof(D));
    std::memcpy(w + W, &t.s1, sizeof(D));
    std::memcpy(w + 2 * W, &t.c2, sizeof(D));
    std::memcpy(w + 3 * W, &t.s2, sizeof(D));
    std::memcpy(w + 4 * W, &t.c3, sizeof(D));
    std::memcpy(w + 5 * W, &t.s3, sizeof(D));
}

// The passes' group pair j (1 <= j < G/2) is (ga, gb) with ga = 2j. Pairs
// come in runs: for gl = 2, 4, 8, ... G/2, ga runs over gl, gl + 2, ...
// 2gl - 2 while gb runs down from 2gl - 1 by 2, so gb = 3gl - 1 - ga. That
// is the order of the classic walk "ga += 2; gb -= 2; if gb <= gl, restart
// at gb = 2ga - 1" (not that the order matters: each pair is computed on its
// own).
FFT_INLINE int partner(int j)
{
    int gl = 2 * static_cast<int>(std::bit_floor(static_cast<unsigned>(j)));
    return 3 * gl - 1 - 2 * j;
}

struct pass_shape {
    int G;       // groups
    int M;       // bits of the angle index
    int pairs;   // G/2: pairs j = 1 .. pairs - 1
    double step; // angle step
};

FFT_INLINE pass_shape shape(int c)
{
    pass_shape s;
    s.G = c / 4;
    s.M = 1;
    while ((1 << s.M) < s.G)
        s.M++;
    s.pairs = s.G / 2;
    s.step = 2.0 * pii / c;
    return s;
}

// One pair (ga, gb) with blocks of L elements, L a multiple of the lane
// count of isa: vectors along i.
template <class isa>
FFT_INLINE void pair_blocks(int L, int ga, int gb, const twiddle_vectors<typename isa::D> &t, float *p0, float *p1,
                            float *p2, float *p3, float *q0, float *q1, float *q2, float *q3)
{
    using F = typename isa::F;
    float *a0 = p0 + 4 * ga * L, *a1 = p1 + 4 * ga * L, *a2 = p2 + 4 * ga * L, *a3 = p3 + 4 * ga * L;
    float *b0 = q0 + 4 * gb * L, *b1 = q1 + 4 * gb * L, *b2 = q2 + 4 * gb * L, *b3 = q3 + 4 * gb * L;
    for (int i = 0; i < L; i += isa::W) {
        F A0, A1, A2, A3, B0, B1, B2, B3;
        load(a0 + i, A0), load(a1 + i, A1), load(a2 + i, A2), load(a3 + i, A3);
        load(b0 + i, B0), load(b1 + i, B1), load(b2 + i, B2), load(b3 + i, B3);
        pair<isa>(A0, A1, A2, A3, B0, B1, B2, B3, t.c1, t.s1, t.c2, t.s2, t.c3, t.s3);
        store(a0 + i, A0), store(a1 + i, A1), store(a2 + i, A2), store(a3 + i, A3);
        store(b0 + i, B0), store(b1 + i, B1), store(b2 + i, B2), store(b3 + i, B3);
    }
}

// The float vectors of twice the lanes that the sums and differences of
// long blocks take with AVX2 (eight floats) and AVX-512 (sixteen), the
// products going on two vectors of W doubles; void for the baseline copy.
template <class isa>
struct twice {
    using F = void;
};
#if FFT_X86
template <>
struct twice<avx2> {
    using F = v8f;
};
template <>
struct twice<avx512> {
    using F = v16f;
};
#endif

// e = a*c - b*s and f = a*s + b*c on 2 W lanes: a and b read from memory
// as two halves of W, each widened to W doubles.
template <class isa, class F2>
FFT_INLINE void rotate2(const float *a, const float *b, const typename isa::D &c, const typename isa::D &s, F2 &e,
                        F2 &f)
{
    using H = typename isa::F;
    using D = typename isa::D;
    constexpr int W = isa::W;
    H a0, a1, b0, b1;
    load(a, a0), load(a + W, a1), load(b, b0), load(b + W, b1);
    D da0, da1, db0, db1;
    isa::widen(a0, da0), isa::widen(a1, da1), isa::widen(b0, db0), isa::widen(b1, db1);
    H e0, e8, f0, f8;
    narrow(da0 * c - db0 * s, e0);
    narrow(da1 * c - db1 * s, e8);
    narrow(da0 * s + db0 * c, f0);
    narrow(da1 * s + db1 * c, f8);
    join(e0, e8, e);
    join(f0, f8, f);
}

// pair_blocks in fast()'s layout for L a multiple of 2 W: the sums and
// differences on 2 W floats at a time, the products on two vectors of W
// doubles.
template <class isa, class F2>
FFT_INLINE void pair_blocks2(int L, int ga, int gb, const twiddle_vectors<typename isa::D> &t, float *x)
{
    constexpr int lanes = 2 * isa::W;
    float *a0 = x + 4 * ga * L, *a1 = a0 + L, *a2 = a0 + 2 * L, *a3 = a0 + 3 * L;
    float *b0 = x + 4 * gb * L, *b1 = b0 + L, *b2 = b0 + 2 * L, *b3 = b0 + 3 * L;
    for (int i = 0; i < L; i += lanes) {
        F2 e1, f1, e2, f2, e3, f3, A0, A1, A2, A3, B0, B1, B2, B3;
        rotate2<isa>(a1 + i, b1 + i, t.c1, t.s1, e1, f1);
        rotate2<isa>(a2 + i, b2 + i, t.c2, t.s2, e2, f2);
        rotate2<isa>(a3 + i, b3 + i, t.c3, t.s3, e3, f3);
        load(a0 + i, A0), load(b0 + i, B0);
        pair_sums(A0, A1, A2, A3, B0, B1, B2, B3, e1, f1, e2, f2, e3, f3);
        store(a0 + i, A0), store(a1 + i, A1), store(a2 + i, A2), store(a3 + i, A3);
        store(b0 + i, B0), store(b1 + i, B1), store(b2 + i, B2), store(b3 + i, B3);
    }
}

// Groups 0 and 1 of a pass with blocks of L elements, on vectors F (those
// of bisa, or sixteen floats with AVX-512), L a multiple of their lanes.
template <class bisa, class F>
FFT_INLINE void groups01(int L, int c, float *p0, float *p1, float *p2, float *p3)
{
    constexpr int lanes = static_cast<int>(sizeof(F) / sizeof(float));
    for (int i = 0; i < L; i += lanes) {
        F A0, A1, A2, A3;
        load(p0 + i, A0), load(p1 + i, A1), load(p2 + i, A2), load(p3 + i, A3);
        group0(A0, A1, A2, A3);
        store(p0 + i, A0), store(p1 + i, A1), store(p2 + i, A2), store(p3 + i, A3);
    }
    if (c > 4) {
        for (int i = 4 * L; i < 5 * L; i += lanes) {
            F A0, A1, A2, A3;
            load(p0 + i, A0), load(p1 + i, A1), load(p2 + i, A2), load(p3 + i, A3);
            group1<bisa>(A0, A1, A2, A3);
            store(p0 + i, A0), store(p1 + i, A1), store(p2 + i, A2), store(p3 + i, A3);
        }
    }
}

template <class isa, class bisa>
FFT_INLINE void long_pass(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2,
                          float *q3, const double *table)
{
    using F2 = typename twice<bisa>::F;
    constexpr bool wide = !std::is_void_v<F2>;
    pass_shape ps = shape(c);
    if constexpr (wide) {
        if (L % (2 * bisa::W) == 0)
            groups01<bisa, F2>(L, c, p0, p1, p2, p3);
        else
            groups01<bisa, typename bisa::F>(L, c, p0, p1, p2, p3);
    } else {
        groups01<bisa, typename bisa::F>(L, c, p0, p1, p2, p3);
    }
    if (table != nullptr) {
        for (int j = 1; j < ps.pairs; j++) {
            twiddle_vectors<typename bisa::D> u{};
            spread_from(table + 6 * j, u);
            // With a plan the blocks are fast()'s: p0 .. q3 = x, x + L, ...
            if constexpr (wide) {
                if (L % (2 * bisa::W) == 0) {
                    pair_blocks2<bisa, F2>(L, 2 * j, partner(j), u, p0);
                    continue;
                }
            }
            pair_blocks<bisa>(L, 2 * j, partner(j), u, p0, p1, p2, p3, q0, q1, q2, q3);
        }
        return;
    }
    twiddle_set<isa> t, next;
    if (ps.pairs > 1)
        pass_twiddles<isa>(0, ps.pairs, ps.M, ps.step, next);
    for (int j0 = 0; j0 < ps.pairs && ps.pairs > 1; j0 += isa::W) {
        t = next;
        if (j0 + isa::W < ps.pairs)
            pass_twiddles<isa>(j0 + isa::W, ps.pairs, ps.M, ps.step, next);
        int end = std::min(j0 + isa::W, ps.pairs);
        for (int j = std::max(j0, 1); j < end; j++) {
            twiddle_vectors<typename bisa::D> u{};
            spread(t, j - j0, u);
            pair_blocks<bisa>(L, 2 * j, partner(j), u, p0, p1, p2, p3, q0, q1, q2, q3);
        }
    }
}

// The upper four lanes of each of eight-lane twiddle vectors.
FFT_INLINE void upper_lanes(const twiddle_vectors<v8d> &t, twiddle_vectors<v4d> &u)
{
    u.c1 = FFT_SHUFFLE(t.c1, t.c1, 4, 5, 6, 7), u.s1 = FFT_SHUFFLE(t.s1, t.s1, 4, 5, 6, 7);
    u.c2 = FFT_SHUFFLE(t.c2, t.c2, 4, 5, 6, 7), u.s2 = FFT_SHUFFLE(t.s2, t.s2, 4, 5, 6, 7);
    u.c3 = FFT_SHUFFLE(t.c3, t.c3, 4, 5, 6, 7), u.s3 = FFT_SHUFFLE(t.s3, t.s3, 4, 5, 6, 7);
}

// Four floats at p (lanes 0 .. 3) and four at q (lanes 4 .. 7); and back.
FFT_INLINE void load_two(const float *p, const float *q, v8f &v)
{
    v = FFT_SHUFFLE(load(p), load(q), 0, 1, 2, 3, 4, 5, 6, 7);
}

FFT_INLINE void store_two(float *p, float *q, const v8f &v)
{
    store(p, v4f(FFT_SHUFFLE(v, v, 0, 1, 2, 3)));
    store(q, v4f(FFT_SHUFFLE(v, v, 4, 5, 6, 7)));
}

// The pass with blocks of four elements (L = 4) on eight lanes, with a
// plan's table: two pairs at a time, pair j (even) in lanes 0 .. 3 and pair
// j + 1 in lanes 4 .. 7. Both lie in one run, so pair j + 1's groups are
// pair j's A group plus two and its B group minus two: 32 floats after and
// before. The table holds, for each such couple, the twiddle vectors as
// load_set reads them; couple 0 holds pair 1 in its upper lanes (pair 0
// being no pair), which goes on four lanes, as groups 0 and 1 do.
template <class isa>
FFT_INLINE void couple_pass(int c, float *x, const double *table)
{
    using Q = typename isa::quad;
    constexpr int L = 4;
    const pass_shape ps = shape(c);
    v4f A0, A1, A2, A3;
    A0 = load(x), A1 = load(x + L), A2 = load(x + 2 * L), A3 = load(x + 3 * L);
    group0(A0, A1, A2, A3);
    store(x, A0), store(x + L, A1), store(x + 2 * L, A2), store(x + 3 * L, A3);
    if (c > 4) {
        float *g = x + 4 * L;
        A0 = load(g), A1 = load(g + L), A2 = load(g + 2 * L), A3 = load(g + 3 * L);
        group1<Q>(A0, A1, A2, A3);
        store(g, A0), store(g + L, A1), store(g + 2 * L, A2), store(g + 3 * L, A3);
    }
    if (ps.pairs <= 1)
        return;
    twiddle_set<isa> t;
    load_set(table, t);
    twiddle_vectors<v4d> u;
    upper_lanes(t, u);
    pair_blocks<Q>(L, 2, 3, u, x, x + L, x + 2 * L, x + 3 * L, x, x + L, x + 2 * L, x + 3 * L);
    for (int j = 2; j < ps.pairs; j += 2) {
        load_set(table + 6 * 4 * j, t);
        float *a = x + 4 * L * 2 * j, *b = x + 4 * L * partner(j);
        float *a1 = a + 8 * L, *b1 = b - 8 * L;
        v8f P0, P1, P2, P3, Q0, Q1, Q2, Q3;
        load_two(a, a1, P0), load_two(a + L, a1 + L, P1), load_two(a + 2 * L, a1 + 2 * L, P2);
        load_two(a + 3 * L, a1 + 3 * L, P3);
        load_two(b, b1, Q0), load_two(b + L, b1 + L, Q1), load_two(b + 2 * L, b1 + 2 * L, Q2);
        load_two(b + 3 * L, b1 + 3 * L, Q3);
        pair<isa>(P0, P1, P2, P3, Q0, Q1, Q2, Q3, t.c1, t.s1, t.c2, t.s2, t.c3, t.s3);
        store_two(a, a1, P0), store_two(a + L, a1 + L, P1), store_two(a + 2 * L, a1 + 2 * L, P2);
        store_two(a + 3 * L, a1 + 3 * L, P3);
        store_two(b, b1, Q0), store_two(b + L, b1 + L, Q1), store_two(b + 2 * L, b1 + 2 * L, Q2);
        store_two(b + 3 * L, b1 + 3 * L, Q3);
    }
}

// Four rows of four floats, p, p + stride, p + 2 stride, p + 3 stride, as
// their four columns; and back.
FFT_INLINE void get_rows(const float *p, int stride, v4f &r0, v4f &r1, v4f &r2, v4f &r3)
{
    r0 = load(p), r1 = load(p + stride), r2 = load(p + 2 * stride), r3 = load(p + 3 * stride);
    transpose(r0, r1, r2, r3);
}

FFT_INLINE void put_rows(float *p, int stride, v4f r0, v4f r1, v4f r2, v4f r3)
{
    transpose(r0, r1, r2, r3);
    store(p, r0), store(p + stride, r1), store(p + 2 * stride, r2), store(p + 3 * stride, r3);
}

// Pairs j0 .. j0 + 3 of one run (j0 a multiple of four) of a pass with
// blocks of one element, lane k for pair j0 + k: the rows x[4ga ..] of
// their groups ga (and of their partners gb) transposed so that lane k
// holds pair k, and transposed back afterwards.
template <class isa, bool last>
FFT_INLINE void transposed_pairs(float *x, int j0, const twiddle_vectors<v4d> &t)
{
    float *a = x + 8 * j0, *b = x + 4 * partner(j0);
    v4f A0, A1, A2, A3, B0, B1, B2, B3;
    get_rows(a, 8, A0, A1, A2, A3);
    get_rows(b, -8, B0, B1, B2, B3);
    pair<isa>(A0, A1, A2, A3, B0, B1, B2, B3, t.c1, t.s1, t.c2, t.s2, t.c3, t.s3);
    if (last)
        reorder_last(A1, A3, B1, B3);
    put_rows(a, 8, A0, A1, A2, A3);
    put_rows(b, -8, B0, B1, B2, B3);
}

// The eight pairs of the blocks p = x + 8j0 and q = x + 8m0 (see below).
template <class isa, bool last>
FFT_INLINE void mirrored_block(float *p, float *q, const twiddle_set<isa> &t)
{
    v16f P0, P1, Q0, Q1;
    load(p, P0), load(p + 16, P1), load(q, Q0), load(q + 16, Q1);
    v16f PA = FFT_SHUFFLE(P0, P1, 0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    v16f PB = FFT_SHUFFLE(P0, P1, 28, 20, 12, 4, 29, 21, 13, 5, 30, 22, 14, 6, 31, 23, 15, 7);
    v16f QA = FFT_SHUFFLE(Q0, Q1, 0, 8, 16, 24, 1, 9, 17, 25, 2, 10, 18, 26, 3, 11, 19, 27);
    v16f QB = FFT_SHUFFLE(Q0, Q1, 28, 20, 12, 4, 29, 21, 13, 5, 30, 22, 14, 6, 31, 23, 15, 7);
    v16f A01 = FFT_SHUFFLE(PA, QA, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    v16f A23 = FFT_SHUFFLE(PA, QA, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    v16f B01 = FFT_SHUFFLE(QB, PB, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
    v16f B23 = FFT_SHUFFLE(QB, PB, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
    v8f A0, A1, A2, A3, B0, B1, B2, B3;
    halves(A01, A0, A1), halves(A23, A2, A3), halves(B01, B0, B1), halves(B23, B2, B3);

    pair<isa>(A0, A1, A2, A3, B0, B1, B2, B3, t.c1, t.s1, t.c2, t.s2, t.c3, t.s3);
    if (last)
        reorder_last(A1, A3, B1, B3);

    join(A0, A1, A01), join(A2, A3, A23), join(B0, B1, B01), join(B2, B3, B23);
    PA = FFT_SHUFFLE(A01, A23, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
    QA = FFT_SHUFFLE(A01, A23, 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31);
    QB = FFT_SHUFFLE(B01, B23, 0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27);
    PB = FFT_SHUFFLE(B01, B23, 4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23, 28, 29, 30, 31);
    P0 = FFT_SHUFFLE(PA, PB, 0, 4, 8, 12, 19, 23, 27, 31, 1, 5, 9, 13, 18, 22, 26, 30);
    P1 = FFT_SHUFFLE(PA, PB, 2, 6, 10, 14, 17, 21, 25, 29, 3, 7, 11, 15, 16, 20, 24, 28);
    Q0 = FFT_SHUFFLE(QA, QB, 0, 4, 8, 12, 19, 23, 27, 31, 1, 5, 9, 13, 18, 22, 26, 30);
    Q1 = FFT_SHUFFLE(QA, QB, 2, 6, 10, 14, 17, 21, 25, 29, 3, 7, 11, 15, 16, 20, 24, 28);
    store(p, P0), store(p + 16, P1), store(q, Q0), store(q + 16, Q1);
}

// Pairs of the last pass, eight at a time, on 16-float vectors (AVX-512).
// Pair j's B group, 3gl - 1 - 2j, lies right after the A group of pair
// j' = 3gl/2 - 1 - j (whose B group lies right after j's A group), so the
// 32 floats x[8j0 .. 8j0 + 31] hold, row k, the A group of pair j0 + k and
// the B group of pair m0 + 3 - k, where m0 = 3gl/2 - 4 - j0; and the 32
// floats from 8m0 on hold the A groups of m0 .. m0 + 3 and the B groups of
// j0 + 3 .. j0. Two such blocks are eight whole pairs (lanes 0 .. 3 for
// j0 .. j0 + 3, lanes 4 .. 7 for m0 .. m0 + 3), gathered by two rounds of
// two-vector permutes: first each block's A and B halves transposed (PA,
// PB, QA, QB: element 4q + k for value q of row k, B rows counted from the
// last), then the two blocks' lanes side by side. For the runs gl >= 16,
// with j0 = gl/2, gl/2 + 4, ... below 3gl/4.
template <class isa, bool last>
FFT_INLINE void mirrored_pairs(float *x, const pass_shape &ps, const double *table)
{
    using I = typename isa::I;
    const int bits = ps.M - 1;
    const I rk = I{0, 2, 1, 3, 0, 2, 1, 3} << (bits - 2); // low two bits of j reversed
    for (int gl = 16; gl <= ps.pairs; gl *= 2) {
        for (int j0 = gl / 2; j0 < 3 * gl / 4; j0 += 4) {
            const int m0 = 3 * gl / 2 - 4 - j0;
            twiddle_set<isa> t;
            if (table != nullptr) {
                load_set(table, t);
                table += 6 * isa::W;
            } else {
                int rj = static_cast<int>(reverse_bits(static_cast<unsigned>(j0), bits));
                int rm = static_cast<int>(reverse_bits(static_cast<unsigned>(m0), bits));
                twiddles_of_angles<isa>(I{rj, rj, rj, rj, rm, rm, rm, rm} + rk, ps.step, t);
            }
            mirrored_block<isa, last>(x + 8 * j0, x + 8 * m0, t);
        }
    }
}

// A pass with blocks of one element in the layout fast() uses: group g is
// x[4g .. 4g+3]. The first pairs, which span several runs, go one at a
// time (1 .. 3; with eight lanes, 4 .. 7 then go four at a time); then,
// with four lanes, four pairs of one run at a time (transposed_pairs); with
// eight lanes, see mirrored_pairs. When last is set (the last pass of
// fast()) the values are stored as the first reordering and the sign change
// leave them.
template <class isa, bool last>
FFT_INLINE void single_pass(float *x, int c, const double *table)
{
    constexpr int W = isa::W;
    pass_shape ps = shape(c);

    float g0 = x[0], g1 = x[1], g2 = x[2], g3 = x[3];
    group0(g0, g1, g2, g3);
    x[0] = g0, x[1] = g1, x[2] = g2, x[3] = last ? -g3 : g3;
    if (c > 4) {
        // The reordering swaps x[5] and x[7]; both change sign.
        g0 = x[4], g1 = x[5], g2 = x[6], g3 = x[7];
        group1(g0, g1, g2, g3);
        x[4] = g0, x[5] = last ? -g3 : g1, x[6] = g2, x[7] = last ? -g1 : g3;
    }
    if (ps.pairs <= 1)
        return;

    twiddle_set<isa> t, next;
    if (table != nullptr) {
        load_set(table, t);
    } else {
        pass_twiddles<isa>(0, ps.pairs, ps.M, ps.step, next);
        t = next;
        if (W < ps.pairs && W == 4)
            pass_twiddles<isa>(W, ps.pairs, ps.M, ps.step, next);
    }
    // With eight lanes, pairs 4 .. 7 (one run) go four at a time below.
    for (int j = 1; j < std::min(W == 8 ? 4 : W, ps.pairs); j++) {
        float *a = x + 8 * j, *b = x + 4 * partner(j);
        float c1 = static_cast<float>(t.c1[j]), s1 = static_cast<float>(t.s1[j]);
        float c2 = static_cast<float>(t.c2[j]), s2 = static_cast<float>(t.s2[j]);
        float c3 = static_cast<float>(t.c3[j]), s3 = static_cast<float>(t.s3[j]);
        pair<isa>(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], c1, s1, c2, s2, c3, s3);
        if (last)
            reorder_last(a[1], a[3], b[1], b[3]);
    }

    if constexpr (W == 8) {
        if (ps.pairs >= 8) {
            twiddle_vectors<v4d> u;
            upper_lanes(t, u);
            transposed_pairs<typename isa::quad, last>(x, 4, u);
        }
        mirrored_pairs<isa, last>(x, ps, table == nullptr ? nullptr : table + 6 * W);
    } else {
        for (int j0 = W; j0 < ps.pairs; j0 += W) {
            if (table != nullptr) {
                load_set(table + 6 * j0, t);
            } else {
                t = next;
                if (j0 + W < ps.pairs)
                    pass_twiddles<isa>(j0 + W, ps.pairs, ps.M, ps.step, next);
            }
            transposed_pairs<isa, last>(x, j0, t);
        }
    }
}

// Any other block length or layout: one element at a time. The transform
// never takes this path (its blocks have the layout single_pass is written
// for); fr4tr reaches it from the tests with other layouts.
template <class isa>
FFT_INLINE void any_pass(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2,
                         float *q3)
{
    pass_shape ps = shape(c);
    for (int i = 0; i < L; i++)
        group0(p0[i], p1[i], p2[i], p3[i]);
    if (c > 4) {
        for (int i = 4 * L; i < 5 * L; i++)
            group1(p0[i], p1[i], p2[i], p3[i]);
    }
    for (int j0 = 0; j0 < ps.pairs && ps.pairs > 1; j0 += isa::W) {
        twiddle_set<isa> t;
        pass_twiddles<isa>(j0, ps.pairs, ps.M, ps.step, t);
        int end = std::min(j0 + isa::W, ps.pairs);
        for (int j = std::max(j0, 1); j < end; j++) {
            int k = j - j0;
            float c1 = static_cast<float>(t.c1[k]), s1 = static_cast<float>(t.s1[k]);
            float c2 = static_cast<float>(t.c2[k]), s2 = static_cast<float>(t.s2[k]);
            float c3 = static_cast<float>(t.c3[k]), s3 = static_cast<float>(t.s3[k]);
            int oa = 8 * j * L, ob = 4 * partner(j) * L;
            for (int i = 0; i < L; i++)
                pair<isa>(p0[oa + i], p1[oa + i], p2[oa + i], p3[oa + i], q0[ob + i], q1[ob + i], q2[ob + i],
                          q3[ob + i], c1, s1, c2, s2, c3, s3);
        }
    }
}

template <class isa>
FFT_INLINE void radix4(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2,
                       float *q3)
{
    if (L % isa::W == 0) {
        long_pass<isa, isa>(L, c, p0, p1, p2, p3, q0, q1, q2, q3, nullptr);
    } else if (L % 4 == 0) {
        long_pass<isa, typename isa::quad>(L, c, p0, p1, p2, p3, q0, q1, q2, q3, nullptr);
    } else {
        bool fast_layout =
            L == 1 && p1 == p0 + 1 && p2 == p0 + 2 && p3 == p0 + 3 && q0 == p0 && q1 == p1 && q2 == p2 && q3 == p3;
        if (fast_layout)
            single_pass<isa, false>(p0, c, nullptr);
        else
            any_pass<isa>(L, c, p0, p1, p2, p3, q0, q1, q2, q3);
    }
}

template <class isa>
FFT_INLINE void radix2(int L, float *p, float *q)
{
    using F = typename isa::F;
    int i = 0;
    for (; i + isa::W <= L; i += isa::W) {
        F a, b;
        load(p + i, a), load(q + i, b);
        store(p + i, a + b);
        store(q + i, a - b);
    }
    for (; i < L; i++) {
        float s = p[i] + q[i];
        q[i] = p[i] - q[i];
        p[i] = s;
    }
}

// The radix-2 pass followed by the radix-4 pass of span 8 (blocks of L =
// n/8), element by element: that pass has only groups 0 and 1, which are
// the two halves the radix-2 pass combines, block q of group 0 with block
// q of group 1. Each value goes through the same operations as in the two
// passes one after the other.
template <class isa, class F>
FFT_INLINE void radix2_and_span8(int L, float *x)
{
    constexpr int lanes = static_cast<int>(sizeof(F) / sizeof(float));
    float *h = x + 4 * L;
    for (int i = 0; i < L; i += lanes) {
        F P0, P1, P2, P3, Q0, Q1, Q2, Q3;
        load(x + i, P0), load(x + L + i, P1), load(x + 2 * L + i, P2), load(x + 3 * L + i, P3);
        load(h + i, Q0), load(h + L + i, Q1), load(h + 2 * L + i, Q2), load(h + 3 * L + i, Q3);
        F A0 = P0 + Q0, A1 = P1 + Q1, A2 = P2 + Q2, A3 = P3 + Q3;
        F B0 = P0 - Q0, B1 = P1 - Q1, B2 = P2 - Q2, B3 = P3 - Q3;
        group0(A0, A1, A2, A3);
        group1<isa>(B0, B1, B2, B3);
        store(x + i, A0), store(x + L + i, A1), store(x + 2 * L + i, A2), store(x + 3 * L + i, A3);
        store(h + i, B0), store(h + L + i, B1), store(h + 2 * L + i, B2), store(h + 3 * L + i, B3);
    }
}

// r + 1 in reversed bit order for an r of log2(count) bits reversed: the
// reversal of i + 1 where r is that of i.
FFT_INLINE int reversed_next(int r, int count)
{
    int bit = count >> 1;
    while ((r & bit) != 0) {
        r ^= bit;
        bit >>= 1;
    }
    return r | bit;
}

// Pair i (x[2i], x[2i+1]) trades places with pair rev(i), i's m-1 bits
// reversed. With m-1 = 4 + k bits, write i as (a, mid, c): a the top two
// bits, c the bottom two. Then rev(i) = (rev(c), rev(mid), rev(a)): the 16
// pairs that share one mid form a 4 x 4 tile (row a, four consecutive pairs
// c) and move as a whole to the tile of rev(mid), transposed with rows and
// columns taken in bit-reversed order.
FFT_INLINE void reorder_pairs(int m, float *x)
{
    int bits = m - 1;
    if (bits < 4) {
        int pairs = 1 << bits;
        for (int i = 1; i < pairs; i++) {
            int r = static_cast<int>(reverse_bits(static_cast<unsigned>(i), bits));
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
    // rm is mid with its k bits reversed, counted along: adding one to the
    // reversed number carries from its top bit down.
    for (int mid = 0, rm = 0; mid < mids; mid++, rm = reversed_next(rm, mids)) {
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

// fast() after its length check, n = 2^m: the radix-2 pass for odd m, the
// radix-4 passes (the last one, L = 1, with the first reordering and the
// sign change folded in), the second reordering and the packing. tables
// holds a plan's twiddle table for each radix-4 pass, or is null: then each
// pass makes its twiddles as it goes.
template <class isa>
FFT_INLINE void transform(int m, float *x, const double *const *tables)
{
    int n = 1 << m;
    int c = 1, pass = 0;
    if (m % 2 == 1) {
        if (m >= 5 && (n / 8) % isa::W == 0) {
            // The radix-2 pass and the first radix-4 pass (span 8) at once.
            using F2 = typename twice<isa>::F;
            if constexpr (!std::is_void_v<F2>) {
                if ((n / 8) % (2 * isa::W) == 0)
                    radix2_and_span8<isa, F2>(n / 8, x);
                else
                    radix2_and_span8<isa, typename isa::F>(n / 8, x);
            } else {
                radix2_and_span8<isa, typename isa::F>(n / 8, x);
            }
            pass = 1;
            c = 8;
        } else {
            radix2<isa>(n / 2, x, x + n / 2);
            c = 2;
        }
    }
    for (; pass < m / 2; pass++) {
        c *= 4;
        int L = n / c;
        const double *tw = tables == nullptr ? nullptr : tables[pass];
        if (L == 1)
            single_pass<isa, true>(x, c, tw);
        else if (L % isa::W == 0)
            long_pass<isa, isa>(L, c, x, x + L, x + 2 * L, x + 3 * L, x, x + L, x + 2 * L, x + 3 * L, tw);
        else if constexpr (isa::W == 8) { // L = 4 with eight lanes
            if (tw != nullptr)
                couple_pass<isa>(c, x, tw);
            else
                long_pass<isa, typename isa::quad>(L, c, x, x + L, x + 2 * L, x + 3 * L, x, x + L, x + 2 * L,
                                                   x + 3 * L, nullptr);
        }
    }
    reorder_pairs(m, x);
    x[n] = x[1];
    x[1] = 0;
    x[n + 1] = 0;
}

// A plan's twiddle table for the radix-4 pass of span c and block length L,
// in the order the pass reads it: with long blocks (L >= 4) the six
// twiddles {C1, S1, C2, S2, C3, S3} of pair j at 6j; in the last pass
// (L = 1) the twiddle vectors of W pairs at a time, as load_set reads them,
// in the order single_pass takes them (with eight lanes, the first W pairs,
// then mirrored_pairs' blocks). The values are those the pass would make
// itself (pass_twiddles, twiddles_of_angles), made by the same code.
size_t table_size(int W, int L, int c)
{
    const size_t pairs = static_cast<size_t>(c) / 8;
    if (pairs <= 1)
        return 0;
    if (L > 1)
        return W == 8 && L == 4 ? 6 * 4 * pairs : 6 * pairs;
    if (W == 4)
        return 6 * std::max<size_t>(pairs, 4);
    size_t blocks = 1;
    for (size_t gl = 16; gl <= pairs; gl *= 2)
        blocks += gl / 16;
    return 6 * 8 * blocks;
}

template <class isa>
FFT_INLINE void make_table(int L, int c, double *out)
{
    using I = typename isa::I;
    constexpr int W = isa::W;
    const pass_shape ps = shape(c);
    if (ps.pairs <= 1)
        return;
    twiddle_set<isa> t;
    if (W == 8 && L == 4) {
        for (int j0 = 0; j0 < ps.pairs; j0 += W) {
            pass_twiddles<isa>(j0, ps.pairs, ps.M, ps.step, t);
            for (int k = 0; k < W && j0 + k < ps.pairs; k++) {
                // Pair j0 + k in lanes 0 .. 3 (k even) or 4 .. 7 (k odd) of its couple.
                double *w = out + 6 * 4 * (j0 + k - k % 2) + 4 * (k % 2);
                for (int lane = 0; lane < 4; lane++) {
                    w[lane] = t.c1[k], w[8 + lane] = t.s1[k], w[16 + lane] = t.c2[k];
                    w[24 + lane] = t.s2[k], w[32 + lane] = t.c3[k], w[40 + lane] = t.s3[k];
                }
            }
        }
        return;
    }
    if (L > 1) {
        for (int j0 = 0; j0 < ps.pairs; j0 += W) {
            pass_twiddles<isa>(j0, ps.pairs, ps.M, ps.step, t);
            for (int j = std::max(j0, 1); j < std::min(j0 + W, ps.pairs); j++) {
                double *w = out + 6 * j;
                const int k = j - j0;
                w[0] = t.c1[k], w[1] = t.s1[k], w[2] = t.c2[k], w[3] = t.s2[k], w[4] = t.c3[k], w[5] = t.s3[k];
            }
        }
        return;
    }
    if constexpr (W == 4) {
        for (int j0 = 0; j0 < ps.pairs; j0 += W) {
            pass_twiddles<isa>(j0, ps.pairs, ps.M, ps.step, t);
            store_set(out + 6 * j0, t);
        }
    } else {
        pass_twiddles<isa>(0, ps.pairs, ps.M, ps.step, t);
        store_set(out, t);
        out += 6 * W;
        const int bits = ps.M - 1;
        const I rk = I{0, 2, 1, 3, 0, 2, 1, 3} << (bits - 2);
        for (int gl = 16; gl <= ps.pairs; gl *= 2) {
            for (int j0 = gl / 2; j0 < 3 * gl / 4; j0 += 4) {
                const int m0 = 3 * gl / 2 - 4 - j0;
                int rj = static_cast<int>(reverse_bits(static_cast<unsigned>(j0), bits));
                int rm = static_cast<int>(reverse_bits(static_cast<unsigned>(m0), bits));
                twiddles_of_angles<isa>(I{rj, rj, rj, rj, rm, rm, rm, rm} + rk, ps.step, t);
                store_set(out, t);
                out += 6 * W;
            }
        }
    }
}

template <class isa>
FFT_INLINE int twiddles_of(const int *r, int count, double step, float *c1, float *s1)
{
    int fallbacks = 0;
    for (int k0 = 0; k0 < count; k0 += isa::W) {
        typename isa::I rv;
        for (int k = 0; k < isa::W; k++)
            rv[k] = k0 + k < count ? r[k0 + k] : 0;
        twiddle_set<isa> t;
        fallbacks += rounded_cos_sin<isa>(rv, step, t);
        for (int k = 0; k < isa::W && k0 + k < count; k++) {
            c1[k0 + k] = static_cast<float>(t.c1[k]);
            s1[k0 + k] = static_cast<float>(t.s1[k]);
        }
    }
    return fallbacks;
}

// The copies. flatten: everything a copy calls is compiled into it, for its
// instruction set.
#define FFT_COPY(name, isa, attr)                                                                                     \
    attr __attribute__((flatten)) void transform_##name(int m, float *x, const double *const *tables)                 \
    {                                                                                                                 \
        transform<isa>(m, x, tables);                                                                                 \
    }                                                                                                                 \
    attr __attribute__((flatten)) void make_table_##name(int L, int c, double *out)                                   \
    {                                                                                                                 \
        make_table<isa>(L, c, out);                                                                                   \
    }                                                                                                                 \
    attr __attribute__((flatten)) void radix4_##name(int L, int c, float *p0, float *p1, float *p2, float *p3,        \
                                                     float *q0, float *q1, float *q2, float *q3)                      \
    {                                                                                                                 \
        radix4<isa>(L, c, p0, p1, p2, p3, q0, q1, q2, q3);                                                            \
    }                                                                                                                 \
    attr __attribute__((flatten)) void reorder_pairs_##name(int m, float *x)                                          \
    {                                                                                                                 \
        reorder_pairs(m, x);                                                                                          \
    }                                                                                                                 \
    attr __attribute__((flatten)) int twiddles_##name(const int *r, int count, double step, float *c1, float *s1)     \
    {                                                                                                                 \
        return twiddles_of<isa>(r, count, step, c1, s1);                                                              \
    }

FFT_COPY(baseline, baseline, )
#if FFT_X86
FFT_COPY(avx2, avx2, FFT_AVX2)
FFT_COPY(avx512, avx512, FFT_AVX512)
#endif

} // namespace

bool copy_runs(pass_copy copy)
{
    switch (copy) {
    case pass_copy::baseline: return true;
    case pass_copy::avx2:
#if FFT_X86 && !defined(FFT_BASELINE_ONLY)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case pass_copy::avx512:
#if FFT_X86 && !defined(FFT_BASELINE_ONLY) && !defined(FFT_NO_AVX512)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
#else
        return false;
#endif
    }
    return false;
}

pass_copy chosen_copy()
{
    if (copy_runs(pass_copy::avx512))
        return pass_copy::avx512;
    if (copy_runs(pass_copy::avx2))
        return pass_copy::avx2;
    return pass_copy::baseline;
}

const char *copy_name(pass_copy copy)
{
    switch (copy) {
    case pass_copy::baseline: return "baseline";
    case pass_copy::avx2: return "AVX2";
    case pass_copy::avx512: return "AVX-512";
    }
    return "?";
}

// Kept as the reference shape of one radix-4 pass; run by the tests only
// (Passes.Fr4trSameBitsAsScalarPass, every block shape), since fast_passes
// runs the whole transform.
void fr4tr(int L, int c, float *p0, float *p1, float *p2, float *p3, float *q0, float *q1, float *q2, float *q3)
{
    switch (chosen_copy()) {
#if FFT_X86
    case pass_copy::avx512: return radix4_avx512(L, c, p0, p1, p2, p3, q0, q1, q2, q3);
    case pass_copy::avx2: return radix4_avx2(L, c, p0, p1, p2, p3, q0, q1, q2, q3);
#endif
    default: return radix4_baseline(L, c, p0, p1, p2, p3, q0, q1, q2, q3);
    }
}

namespace {

using transform_fn = void (*)(int, float *, const double *const *);
using make_table_fn = void (*)(int, int, double *);

struct copy_fns {
    transform_fn transform;
    make_table_fn make_table;
    int W;
};

copy_fns fns_of(pass_copy copy)
{
    switch (copy) {
#if FFT_X86
    case pass_copy::avx512: return {transform_avx512, make_table_avx512, avx512::W};
    case pass_copy::avx2: return {transform_avx2, make_table_avx2, avx2::W};
#endif
    default: return {transform_baseline, make_table_baseline, baseline::W};
    }
}

// Lengths up to 2^planned_max get a plan; a longer transform makes its
// twiddles as it goes (its tables would take 8n to 13n bytes, and the
// twiddles' share of its time is smaller).
constexpr int planned_max = 16;

// The plan of one length for one copy of the passes: the copy to run and
// the twiddle table of each radix-4 pass (null for a pass without pairs).
// Made once, read-only after, shared by every call on every thread.
struct plan {
    transform_fn run = nullptr;
    const double *tables[planned_max / 2] = {};
    std::unique_ptr<double[]> store;
};

// The plans made so far, by copy and m. A slot, once set, never changes;
// the lock only keeps two threads from making the same plan at once.
struct plan_cache {
    std::mutex lock;
    std::atomic<const plan *> plans[3][planned_max + 1];
};
plan_cache fft_plans;

// The plan of 2^m points for the copy (which must run), made on first use;
// null when none is kept for that length or memory for one ran out.
const plan *plan_for(pass_copy copy, int m)
{
    if (m > planned_max)
        return nullptr;
    std::atomic<const plan *> &slot = fft_plans.plans[static_cast<int>(copy)][m];
    const plan *p = slot.load(std::memory_order_acquire);
    if (p != nullptr)
        return p;
    std::lock_guard<std::mutex> hold(fft_plans.lock);
    p = slot.load(std::memory_order_relaxed);
    if (p != nullptr)
        return p;
    const copy_fns fns = fns_of(copy);
    const int n = 1 << m;
    size_t offset[planned_max / 2] = {}, total = 0;
    for (int pass = 0, c = m % 2 == 1 ? 8 : 4; pass < m / 2; pass++, c *= 4) {
        offset[pass] = total;
        // Each table starts on a 64-byte boundary.
        total += (table_size(fns.W, n / c, c) + 7) / 8 * 8;
    }
    // Without the memory for a plan the transform runs without one.
    std::unique_ptr<plan> made(new (std::nothrow) plan);
    if (made == nullptr)
        return nullptr;
    made->run = fns.transform;
    made->store.reset(new (std::nothrow) double[total + 8]);
    if (made->store == nullptr)
        return nullptr;
    // The first 64-byte boundary in the store.
    const size_t skip = (64 - reinterpret_cast<std::uintptr_t>(made->store.get()) % 64) % 64 / sizeof(double);
    double *base = made->store.get() + skip;
    for (int pass = 0, c = m % 2 == 1 ? 8 : 4; pass < m / 2; pass++, c *= 4) {
        if (table_size(fns.W, n / c, c) == 0)
            continue;
        made->tables[pass] = base + offset[pass];
        fns.make_table(n / c, c, base + offset[pass]);
    }
    p = made.release();
    slot.store(p, std::memory_order_release);
    return p;
}

} // namespace

void fast_passes(int m, float *x)
{
    fast_passes_with(chosen_copy(), m, x);
}

void fast_passes_with(pass_copy copy, int m, float *x)
{
    if (const plan *p = plan_for(copy, m))
        p->run(m, x, p->tables);
    else
        fns_of(copy).transform(m, x, nullptr);
}

int unit_twiddles(pass_copy copy, const int *r, int count, double step, float *c1, float *s1)
{
    switch (copy) {
#if FFT_X86
    case pass_copy::avx512: return twiddles_avx512(r, count, step, c1, s1);
    case pass_copy::avx2: return twiddles_avx2(r, count, step, c1, s1);
#endif
    default: return twiddles_baseline(r, count, step, c1, s1);
    }
}

// The reference for the twiddles' angle order (twiddles.h); run by the
// tests only (Passes.BitrevExample).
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
// one from each end of the range, trade their odd lanes crosswise. Kept as
// the reference of what the last pass stores in place; run by the tests
// only (Passes.Ford1*).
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

// Kept as the reference of the pair reordering that the transform folds
// into its passes; run by the tests only (Passes.Ford2ReversesPairIndexBits).
void ford2(int m, float *x)
{
    switch (chosen_copy()) {
#if FFT_X86
    case pass_copy::avx512: return reorder_pairs_avx512(m, x);
    case pass_copy::avx2: return reorder_pairs_avx2(m, x);
#endif
    default: return reorder_pairs_baseline(m, x);
    }
}
