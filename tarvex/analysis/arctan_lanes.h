// The arc tangent's loop for W lanes (arctan.cpp). Included by arctan.cpp
// once per copy of the loop, each time in a namespace of its own and under
// the instruction set of that copy, so that the vector operations are
// compiled for it; it has no include guard for that reason. It uses the
// table and constants that arctan.cpp defines before including it.
// W doubles in one register, and the matching 64-bit integers (the
// results of comparisons: all ones or zero per lane).
typedef double vd __attribute__((vector_size(8 * W)));
typedef long long vi __attribute__((vector_size(8 * W)));
typedef float vf2 __attribute__((vector_size(8 * W))); // 2W floats
typedef float vfw __attribute__((vector_size(4 * W))); // W floats

// The W pairs of xy split into their first (y) and second (x) parts, each
// widened to double (exact).
template <size_t... I>
inline __attribute__((always_inline)) void split_pairs(const vf2 &pairs, vd &y, vd &x, std::index_sequence<I...>)
{
    const vfw ys = __builtin_shufflevector(pairs, pairs, (2 * I)...);
    const vfw xs = __builtin_shufflevector(pairs, pairs, (2 * I + 1)...);
    y = __builtin_convertvector(ys, vd);
    x = __builtin_convertvector(xs, vd);
}

// atan_hi[k] and atan_lo[k] of each lane's k (0 .. 64): the processor's
// gather where the copy has one (ARCTAN_GATHER: 512 or 256 bits), else
// lane by lane.
inline __attribute__((always_inline)) void table_pair(const vi &k, vd &hi, vd &lo)
{
#if ARCTAN_GATHER == 512
    // The masked form, all lanes on (the plain one starts from an undefined
    // vector).
    const __m512i at = reinterpret_cast<__m512i>(k);
    hi = reinterpret_cast<vd>(_mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, at, atan_hi, 8));
    lo = reinterpret_cast<vd>(_mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xff, at, atan_lo, 8));
#elif ARCTAN_GATHER == 256
    const __m256i at = reinterpret_cast<__m256i>(k);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    hi = reinterpret_cast<vd>(_mm256_mask_i64gather_pd(_mm256_setzero_pd(), atan_hi, at, all, 8));
    lo = reinterpret_cast<vd>(_mm256_mask_i64gather_pd(_mm256_setzero_pd(), atan_lo, at, all, 8));
#else
    double h[W], l[W];
    for (int i = 0; i < W; i++) {
        h[i] = atan_hi[k[i]];
        l[i] = atan_lo[k[i]];
    }
    std::memcpy(&hi, h, sizeof hi);
    std::memcpy(&lo, l, sizeof lo);
#endif
}

// s + e = a + b exactly (Knuth's two-sum, for any order of magnitude).
inline __attribute__((always_inline)) void two_sum(const vd &a, const vd &b, vd &s, vd &e)
{
    s = a + b;
    const vd bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// (atan(r) - r) / (r z) for z = r^2: -1/3 + z/5 - z^2/7 + ... - z^8/19.
inline __attribute__((always_inline)) void tail_poly(const vd &z, vd &out)
{
    vd p = -1.0 / 19 + z * 0;
    p = 1.0 / 17 + z * p;
    p = -1.0 / 15 + z * p;
    p = 1.0 / 13 + z * p;
    p = -1.0 / 11 + z * p;
    p = 1.0 / 9 + z * p;
    p = -1.0 / 7 + z * p;
    p = 1.0 / 5 + z * p;
    out = -1.0 / 3 + z * p;
}

// What the first half of the steps leaves for the second, per lane: the
// reduced argument r and the quotient's rounding error delta, atan(c) as
// a_hi + a_lo, the octant's B as b_hi + b_lo, s as a sign-bit mask, and the
// sign bit of y.
struct reduction {
    vd r, delta, a_hi, a_lo, b_hi, b_lo;
    vi flip, y_sign;
};

// atan2(y, x) of W pairs, interleaved in xy (y first), by steps 1 to 4 of
// the comment above: reduce_of takes steps 1 and 2, finish_of steps 3 and
// 4. A pair the steps do not serve (two zeros, an infinity, a NaN) is
// replaced by (1, 1) and its lane set in the special mask, for the caller
// to redo.
inline __attribute__((always_inline)) void reduce_of(const float *xy, vi &special, reduction &red)
{
    const vi sign_bit = vi{} + static_cast<long long>(0x8000000000000000ULL);
    vf2 pairs;
    std::memcpy(&pairs, xy, sizeof pairs);
    vd y0, x0;
    split_pairs(pairs, y0, x0, std::make_index_sequence<W>{});
    const vd ay0 = reinterpret_cast<vd>(reinterpret_cast<vi>(y0) & ~sign_bit);
    const vd ax0 = reinterpret_cast<vd>(reinterpret_cast<vi>(x0) & ~sign_bit);
    const vd zero = vd{}, most = zero + 3.5e38;
    const vi served = (ay0 <= most) & (ax0 <= most) & ((ay0 != zero) | (ax0 != zero));
    special = special | ~served;
    const vd one = zero + 1.0;
    const vd y = served ? y0 : one, x = served ? x0 : one;
    const vd ay = reinterpret_cast<vd>(reinterpret_cast<vi>(y) & ~sign_bit);
    const vd ax = reinterpret_cast<vd>(reinterpret_cast<vi>(x) & ~sign_bit);
    const vi swapped = ay > ax;
    const vd num = swapped ? ax : ay, den = swapped ? ay : ax;
    // j: an integer nearest to 64 num/den (num/den is at most 1; adding
    // and taking away 2^52 rounds it to an integer); no reduction below
    // FIRST_J.
    const vd q = num / den;
    const vd j_biased = q * 64.0 + 0x1p52;
    const vd j = j_biased - 0x1p52;
    const vi reduced = j >= zero + FIRST_J;
    const vd c = reduced ? j * (1.0 / 64) : zero;
    const vd nn = num - c * den, dd = den + c * num; // both exact
    // Without reduction nn = num and dd = den, so r = q, and the rounding
    // error of q is rem / den; with reduction r = nn / dd and no error is
    // taken back. One division per lane serves both: nn / dd or rem / dd.
    const vd big = q * SPLIT;
    const vd q_hi = big - (big - q), q_lo = q - q_hi;
    const vd rem = (num - q_hi * den) - q_lo * den;
    const vd second = (reduced ? nn : rem) / dd;
    red.r = reduced ? second : q;
    red.delta = reduced ? zero : second;
    // The table's entry: j where reduced (8 .. 64), else 0. Biased by 2^52,
    // j lies in [2^52, 2^53), where a double's low bits are its integer.
    const vi j_int = reinterpret_cast<vi>(j_biased) - reinterpret_cast<vi>(zero + 0x1p52);
    const vi k = reduced & j_int;
    table_pair(k, red.a_hi, red.a_lo);
    // The octant: M = B + s A, B = pi/2 when swapped, else pi when x is
    // negative, else 0; s = -1 when exactly one of the two holds.
    // (x's sign on 1 compared with 0: a negative zero counts as negative.)
    const vi x_neg = reinterpret_cast<vd>(reinterpret_cast<vi>(one) | (reinterpret_cast<vi>(x) & sign_bit)) < zero;
    red.b_hi = swapped ? zero + PIO2_HI : x_neg ? zero + PI_HI : zero;
    red.b_lo = swapped ? zero + PIO2_LO : x_neg ? zero + PI_LO : zero;
    const vi minus = swapped ^ x_neg;
    // s A: the sign bit flipped where s = -1.
    red.flip = minus & sign_bit;
    red.y_sign = reinterpret_cast<vi>(y0) & sign_bit;
}

inline __attribute__((always_inline)) void finish_of(const reduction &red, double *out)
{
    const vd r = red.r;
    const vd z = r * r;
    vd poly;
    tail_poly(z, poly);
    const vd tail = r * z * poly;
    const vd small = (red.a_lo + red.delta) + tail;
    const vd s_a_hi = reinterpret_cast<vd>(reinterpret_cast<vi>(red.a_hi) ^ red.flip);
    const vd s_r = reinterpret_cast<vd>(reinterpret_cast<vi>(r) ^ red.flip);
    const vd s_small = reinterpret_cast<vd>(reinterpret_cast<vi>(small) ^ red.flip);
    vd s1, e1, s2, e2;
    two_sum(red.b_hi, s_a_hi, s1, e1);
    two_sum(s1, s_r, s2, e2);
    const vd lo = (e1 + e2) + (red.b_lo + s_small);
    const vd m = s2 + lo;
    // The sign of y.
    const vd angle = reinterpret_cast<vd>(reinterpret_cast<vi>(m) | red.y_sign);
    std::memcpy(out, &angle, sizeof angle);
}

inline __attribute__((always_inline)) void angle_of(const float *xy, vi &special, double *out)
{
    reduction red;
    reduce_of(xy, special, red);
    finish_of(red, out);
}

// The loop of one copy, W bins at a time (the last few through a padded
// block): every bin's angle, and whether some pair needs the C library.
bool angles(const float *x, int count, double *angle)
{
    vi special{};
    int k = 0;
    // A block of BLOCK vectors takes the first half of the steps, then the
    // second: each half's chain of dependent operations is short enough
    // for the processor to run many lanes' chains at once.
    constexpr int BLOCK = 8;
    for (; k + BLOCK * W <= count; k += BLOCK * W) {
        reduction red[BLOCK];
        for (int b = 0; b < BLOCK; b++)
            reduce_of(x + 2 * (k + b * W), special, red[b]);
        for (int b = 0; b < BLOCK; b++)
            finish_of(red[b], angle + k + b * W);
    }
    for (; k + W <= count; k += W)
        angle_of(x + 2 * k, special, angle + k);
    if (k < count) {
        float rest[2 * static_cast<size_t>(W)];
        double a[static_cast<size_t>(W)];
        std::fill(rest, rest + 2 * W, 1.0f);
        std::copy(x + 2 * k, x + 2 * count, rest);
        angle_of(rest, special, a);
        std::copy(a, a + (count - k), angle + k);
    }
    bool any = false;
    for (int i = 0; i < W; i++)
        any |= special[i] != 0;
    return any;
}
