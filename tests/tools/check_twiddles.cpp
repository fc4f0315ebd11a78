// check_twiddles [MAXBITS]: the twiddle check, run by hand (a few minutes;
// `make check-twiddles`). For every span c = 16, 32, ... 2^MAXBITS (default
// 30, the longest transform) it takes every angle r * step, step = 2 pii / c,
// r = 1 .. c/8 - 1, that a radix-4 pass of span c uses (bitrev maps the
// pairs j = 1 .. c/8 - 1 onto those r), and compares C1 and S1 as each copy
// of the passes that this processor runs computes them with the C
// library's cos and sin rounded to float, bit for bit. It also checks that
// the library's sincos gives the same doubles as cos and sin (GCC turns a
// cos and a sin of one angle into one sincos call), and measures how far the
// vector sine and cosine lie from the library's doubles, in units of
// 2^-53 of the value, against the bound the fast path assumes (5 units; the
// tolerance is 512). Prints the counts and exits with status 1 on any
// mismatch.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fasubs.h"
#include "twiddles.h"

namespace {

// Called through pointers, so that the compiler makes separate cos and sin
// calls here rather than one sincos.
double (*volatile lib_cos)(double) = std::cos;
double (*volatile lib_sin)(double) = std::sin;

uint32_t bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

} // namespace

int main(int argc, char **argv)
{
    int maxbits = argc > 1 ? std::atoi(argv[1]) : 30;
    if (maxbits < 4 || maxbits > 30) {
        std::fprintf(stderr, "usage: check_twiddles [MAXBITS 4..30]\n");
        return 2;
    }
    std::vector<pass_copy> copies;
    for (pass_copy c : {pass_copy::baseline, pass_copy::avx2, pass_copy::avx512})
        if (copy_runs(c))
            copies.push_back(c);
    std::printf("copies checked:");
    for (pass_copy c : copies)
        std::printf(" %s", copy_name(c));
    std::printf("\n");

    auto start = std::chrono::steady_clock::now();
    uint64_t angles = 0, mismatches = 0, sincos_differs = 0;
    std::vector<uint64_t> fallbacks(copies.size(), 0);
    double worst_ulps = 0; // |vector - library| / (2^-53 value), largest seen
    for (int b = 4; b <= maxbits; b++) {
        const int c = 1 << b;
        const int count = c / 8 - 1;
        const double step = 2.0 * pii / c;
        uint64_t span_fallbacks = 0;
        int first_fallback = 0; // r of the first angle whose value came from the library
        for (int r0 = 1; r0 <= count; r0 += 8) {
            int r[8];
            int k_n = std::min(8, count - r0 + 1);
            for (int k = 0; k < k_n; k++)
                r[k] = r0 + k;
            double lc[8], ls[8];
            fftvec::v4d t0{}, t1{};
            for (int k = 0; k < k_n; k++) {
                double theta = r[k] * step;
                lc[k] = lib_cos(theta);
                ls[k] = lib_sin(theta);
                double sc, ss;
                sincos(theta, &ss, &sc);
                if (std::bit_cast<uint64_t>(sc) != std::bit_cast<uint64_t>(lc[k]) ||
                    std::bit_cast<uint64_t>(ss) != std::bit_cast<uint64_t>(ls[k]))
                    sincos_differs++;
                (k < 4 ? t0 : t1)[k % 4] = theta;
            }
            // The vector sine and cosine themselves, against the library.
            fftvec::v4d s0, c0, s1, c1;
            fftvec::sin_cos(t0, s0, c0);
            fftvec::sin_cos(t1, s1, c1);
            for (int k = 0; k < k_n; k++) {
                double s = (k < 4 ? s0 : s1)[k % 4], co = (k < 4 ? c0 : c1)[k % 4];
                worst_ulps = std::max(worst_ulps, std::abs(s - ls[k]) / (ls[k] * 0x1p-53));
                worst_ulps = std::max(worst_ulps, std::abs(co - lc[k]) / (lc[k] * 0x1p-53));
            }
            for (size_t i = 0; i < copies.size(); i++) {
                float fc[8], fs[8];
                int fb = unit_twiddles(copies[i], r, k_n, step, fc, fs);
                fallbacks[i] += static_cast<uint64_t>(fb);
                if (i == 0)
                    span_fallbacks += static_cast<uint64_t>(fb);
                if (i == 0 && fb > 0 && first_fallback == 0) {
                    for (int k = 0; k < k_n && first_fallback == 0; k++) {
                        float one_c, one_s;
                        if (unit_twiddles(copies[i], r + k, 1, step, &one_c, &one_s) > 0)
                            first_fallback = r[k];
                    }
                }
                for (int k = 0; k < k_n; k++) {
                    if (bits(fc[k]) != bits(static_cast<float>(lc[k])) ||
                        bits(fs[k]) != bits(static_cast<float>(ls[k]))) {
                        if (mismatches < 20)
                            std::printf("MISMATCH %s: c = 2^%d, r = %d: C1 %a S1 %a, library %a %a\n",
                                        copy_name(copies[i]), b, r[k], fc[k], fs[k], lc[k], ls[k]);
                        mismatches++;
                    }
                }
            }
        }
        angles += static_cast<uint64_t>(count);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("span 2^%-2d  %10d angles, %4llu values from the library", b, count,
                    static_cast<unsigned long long>(span_fallbacks));
        if (first_fallback != 0)
            std::printf(", the first at r = %d", first_fallback);
        std::printf("  (%.0f s)\n", secs);
        std::fflush(stdout);
    }
    std::printf("angles: %llu (%llu values: a cosine and a sine each)\n", static_cast<unsigned long long>(angles),
                static_cast<unsigned long long>(2 * angles));
    for (size_t i = 0; i < copies.size(); i++)
        std::printf("%s: %llu values came from the library's cos or sin\n", copy_name(copies[i]),
                    static_cast<unsigned long long>(fallbacks[i]));
    std::printf("sincos differing from cos and sin: %llu\n", static_cast<unsigned long long>(sincos_differs));
    std::printf("largest distance of the vector sine and cosine from the library's: %.3f units of 2^-53\n",
                worst_ulps);
    std::printf("mismatches: %llu\n", static_cast<unsigned long long>(mismatches));
    return mismatches == 0 && sincos_differs == 0 && worst_ulps <= 5.0 ? 0 : 1;
}
