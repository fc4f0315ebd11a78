// The figure's per-bin levels (power_levels), several bins per instruction,
// against sum_level with the C library's log10, bit for bit, in every copy
// of the loop that the processor runs: powers of every kind for the norm of
// every transform length, powers whose level lies at a float rounding
// boundary (which must come from the library), and zeros, infinities and
// NaNs. `make check-levels` runs the same comparison over every float power
// and dense sets of doubles.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "analysis/arctan.h"
#include "analysis/levels.h"

namespace {

const lane_copy ALL_COPIES[] = {lane_copy::baseline, lane_copy::avx2, lane_copy::avx512};

// The norms of every transform length, and a few others.
std::vector<double> test_norms()
{
    std::vector<double> norms;
    for (int n = 1; n <= 4096; n *= 2)
        norms.push_back(level_terms_of(n, 25000).norm);
    for (double other : {0.0, -0.0, 1e-300, -17.25, 123.456, 3000.0})
        norms.push_back(other);
    return norms;
}

// Every copy's levels of pw against sum_level's; returns how many levels
// the copies took from the library in all.
int expect_sum_levels(const std::vector<double> &pw, double norm)
{
    const level_terms lt{norm, 0};
    int from_library = 0;
    for (lane_copy copy : ALL_COPIES) {
        if (!lane_copy_runs(copy))
            continue;
        std::vector<float> got(pw.size());
        from_library += power_levels(copy, pw.data(), static_cast<int>(pw.size()), lt, got.data());
        for (size_t k = 0; k < pw.size(); k++) {
            const float want = sum_level(pw[k], lt, true);
            EXPECT_EQ(std::bit_cast<uint32_t>(got[k]), std::bit_cast<uint32_t>(want))
                << "copy " << static_cast<int>(copy) << ": power " << pw[k] << " (" << std::hexfloat << pw[k]
                << std::defaultfloat << "), norm " << norm << ": " << got[k] << ", sum_level " << want;
        }
    }
    return from_library;
}

} // namespace

TEST(PowerLevels, AreSumLevelsToTheBitInEveryCopy)
{
    std::mt19937_64 rng(20261216);
    auto any_float = [&] {
        for (;;) {
            const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
            if (std::isfinite(f))
                return static_cast<double>(f);
        }
    };
    std::normal_distribution<float> part(0.0f, 3.0f);
    std::uniform_int_distribution<int> kind(0, 3);
    std::vector<double> pw(20000);
    for (double &p : pw) {
        switch (kind(rng)) {
        case 0: { // a bin of an ordinary spectrum
            const double re = part(rng), im = part(rng);
            p = re * re + im * im;
            break;
        }
        case 1: { // a bin of any two floats
            const double re = any_float(), im = any_float();
            p = re * re + im * im;
            break;
        }
        case 2: // any positive double whose half is normal
            p = 2 * std::bit_cast<double>((rng() % 0x7fe0000000000000ULL) + 0x0010000000000000ULL);
            break;
        default: // near 2 (a level of -norm), where a level's own bits are fine
            p = 2 + std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 2001) - 1000), -50);
            break;
        }
    }
    for (double norm : test_norms())
        expect_sum_levels(pw, norm);
    // Every count up to a few vectors (the padded end of the loop).
    for (int count = 0; count <= 40; count++)
        expect_sum_levels(std::vector<double>(pw.begin(), pw.begin() + count), test_norms()[12]);
}

TEST(PowerLevels, LevelsNearARoundingBoundaryComeFromTheLibrary)
{
    // For a float F, the power whose level is the midpoint between F and the
    // next float up, and the doubles around it: the fast path can't be sure
    // of their rounding and must leave them to sum_level.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<float> level(-120.0f, 60.0f);
    for (double norm : test_norms()) {
        std::vector<double> pw;
        for (int i = 0; i < 400; i++) {
            const float f = level(rng);
            const double mid = (static_cast<double>(f) + std::nextafter(f, HUGE_VALF)) / 2;
            double p = static_cast<double>(2 * powl(10.0L, (static_cast<long double>(mid) + norm) / 10));
            p = std::nextafter(std::nextafter(p, 0.0), 0.0);
            for (int k = 0; k < 5; k++, p = std::nextafter(p, HUGE_VAL))
                pw.push_back(p);
        }
        EXPECT_GE(expect_sum_levels(pw, norm), 400) << "norm " << norm;
    }
}

TEST(PowerLevels, ZerosInfinitiesAndNaNsTakeSumLevel)
{
    const double inf = HUGE_VAL, nan = std::numeric_limits<double>::quiet_NaN();
    const double dmin = std::numeric_limits<double>::min(), dmax = std::numeric_limits<double>::max();
    const std::vector<double> pw = {0.0,      -0.0,   -1.0,     inf,     -inf, nan, -nan,  dmin, 2 * dmin, dmin, dmax,
                                    dmax / 2, 1e-320, 0x1p-298, 0x1p257, 2.0,  1.0, 1e-10, 1e10, 4096.0,   0.5};
    for (double norm : test_norms())
        expect_sum_levels(pw, norm);
    // A bin without power is the sentinel level, as a band's.
    std::vector<float> out(3);
    power_levels(std::vector<double>{0.0, 2.0, -0.0}.data(), 3, level_terms{38.0, 0}, out.data());
    EXPECT_EQ(out[0], NO_LEVEL);
    EXPECT_EQ(out[1], -38.0f);
    EXPECT_EQ(out[2], NO_LEVEL);
}
