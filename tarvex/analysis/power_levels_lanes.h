// The levels' loop for W lanes (power_levels.cpp). Included by
// power_levels.cpp once per copy of the loop, each time in a namespace of
// its own and under the instruction set of that copy, so that the vector
// operations are compiled for it; it has no include guard for that reason.
// It uses the constants that power_levels.cpp defines before including it.
typedef double vd __attribute__((vector_size(8 * W)));
typedef long long vi __attribute__((vector_size(8 * W)));
typedef float vfw __attribute__((vector_size(4 * W)));
typedef int vsw __attribute__((vector_size(4 * W)));

// 10 log10 x of W positive normal doubles (steps 1 to 4 of
// power_levels.cpp's comment).
inline __attribute__((always_inline)) vd ten_log10_of(const vd &x)
{
    const vi bits = reinterpret_cast<vi>(x);
    const vi mantissa = bits & MANTISSA;
    const vi halved = mantissa > SQRT2_MANTISSA; // all ones where m is halved
    const vd m = reinterpret_cast<vd>(mantissa | (halved & HALF_EXPONENT) | (~halved & ONE_EXPONENT));
    // e + 1023 (+ 1 where m was halved): 1 .. 2047, so e is exact.
    const vi biased = (bits >> 52) - halved;
    const vd e = reinterpret_cast<vd>(biased | TWO52_BITS) - (TWO52 + 1023.0);
    // Steps 2 and 3: ln m = 2 s + 2 s z Q(z).
    const vd s = (m - 1.0) / (m + 1.0);
    const vd z = s * s;
    vd q = z * (1.0 / 19) + 1.0 / 17;
    q = z * q + 1.0 / 15;
    q = z * q + 1.0 / 13;
    q = z * q + 1.0 / 11;
    q = z * q + 1.0 / 9;
    q = z * q + 1.0 / 7;
    q = z * q + 1.0 / 5;
    q = z * q + 1.0 / 3;
    const vd t = s + s;
    const vd ln_m = t + t * (z * q);
    // Step 4.
    return e * C_HI + (e * C_LO + K * ln_m);
}

// The levels of the W powers at pw (steps 1 to 6) into out; a lane whose
// float is not certain, or whose power the steps do not serve (one whose
// half is not a positive normal double: zero, an infinity, a NaN), is set
// in unsure, for the caller to redo.
inline __attribute__((always_inline)) void levels_of(const double *pw, double norm, float *out, vsw &unsure)
{
    const vd zero = vd{}, one = zero + 1.0;
    vd p;
    std::memcpy(&p, pw, sizeof p);
    vd x = 0.5 * p;
    const vi normal = (x >= zero + 0x1p-1022) & (x <= zero + 0x1.fffffffffffffp+1023);
    x = normal ? x : one;
    const vd w = ten_log10_of(x);
    const vd v = w - norm;
    // Step 6: v's float, certain where v - tol and v + tol round alike.
    const vd abs_w = reinterpret_cast<vd>(reinterpret_cast<vi>(w) & 0x7fffffffffffffffLL);
    const vd tol = (abs_w + (std::fabs(norm) + 1.0)) * TOLERANCE;
    const vfw lo = __builtin_convertvector(v - tol, vfw), hi = __builtin_convertvector(v + tol, vfw);
    const vfw f = __builtin_convertvector(v, vfw);
    std::memcpy(out, &f, sizeof f);
    unsure = (reinterpret_cast<vsw>(lo) != reinterpret_cast<vsw>(hi)) | __builtin_convertvector(~normal, vsw);
}

// The loop of one copy, W bins at a time, four vectors in a row (the
// processor runs their chains of operations side by side), the last few
// through a padded block; the lanes set in unsure take sum_level's own
// level. Returns how many did.
int levels(const double *pw, int count, double norm, float *level)
{
    int redone = 0;
    auto redo = [&](const vsw &unsure, int k, int n) {
        for (int i = 0; i < n; i++) {
            if (unsure[i] != 0) {
                level[k + i] = sum_level(pw[k + i], level_terms{norm, 0}, true);
                redone++;
            }
        }
    };
    auto any = [](const vsw &unsure) {
        int all = 0;
        for (int i = 0; i < W; i++)
            all |= unsure[i];
        return all != 0;
    };
    constexpr int ROW = 4;
    int k = 0;
    for (; k + ROW * W <= count; k += ROW * W) {
        vsw unsure[ROW];
        for (int r = 0; r < ROW; r++)
            levels_of(pw + k + r * W, norm, level + k + r * W, unsure[r]);
        if (__builtin_expect(any(unsure[0] | unsure[1] | unsure[2] | unsure[3]), 0))
            for (int r = 0; r < ROW; r++)
                redo(unsure[r], k + r * W, W);
    }
    for (; k + W <= count; k += W) {
        vsw unsure;
        levels_of(pw + k, norm, level + k, unsure);
        if (__builtin_expect(any(unsure), 0))
            redo(unsure, k, W);
    }
    if (k < count) {
        // The lanes past the end take a power of 2 (a level of -norm), not
        // kept.
        double rest[static_cast<size_t>(W)];
        float out[static_cast<size_t>(W)];
        std::fill(rest, rest + W, 2.0);
        std::copy(pw + k, pw + count, rest);
        vsw unsure;
        levels_of(rest, norm, out, unsure);
        std::copy(out, out + (count - k), level + k);
        redo(unsure, k, count - k);
    }
    return redone;
}

// w[k] = 10 log10 x[k] as the steps form it, for positive normal x[k].
void ten_log10s(const double *x, int count, double *w)
{
    for (int k = 0; k < count; k += W) {
        const int n = std::min(W, count - k);
        double in[static_cast<size_t>(W)], out[static_cast<size_t>(W)];
        std::fill(in, in + W, 1.0);
        std::copy(x + k, x + k + n, in);
        vd v;
        std::memcpy(&v, in, sizeof v);
        v = ten_log10_of(v);
        std::memcpy(out, &v, sizeof v);
        std::copy(out, out + n, w + k);
    }
}
