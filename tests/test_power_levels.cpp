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

// A norm that is not finite takes sum_level for every bin: a level of
// 10 log10(pw / 2) less an infinite norm is that infinity's opposite, less a
// NaN norm a NaN.
TEST(PowerLevels, ANormNotFiniteTakesSumLevelForEveryBin)
{
    const double inf = HUGE_VAL, nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> pw = {2.0, 200.0, 0.02, 1e-300, 1e300, 3.0, 7.0, 11.0, 13.0};
    const struct {
        double norm;
        float want; // the level of every power
    } cases[] = {{inf, -HUGE_VALF}, {-inf, HUGE_VALF}, {nan, std::numeric_limits<float>::quiet_NaN()}};
    int copies_run = 0;
    for (lane_copy copy : ALL_COPIES)
        copies_run += lane_copy_runs(copy);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.norm);
        EXPECT_EQ(expect_sum_levels(pw, c.norm), copies_run * static_cast<int>(pw.size()));
        std::vector<float> out(pw.size());
        power_levels(pw.data(), static_cast<int>(pw.size()), level_terms{c.norm, 0}, out.data());
        for (float level : out) {
            if (std::isnan(c.want))
                EXPECT_TRUE(std::isnan(level)) << level;
            else
                EXPECT_EQ(level, c.want);
        }
    }
}

// The fast 10 log10 x of each copy, for positive normal doubles, lies within
// the bound power_levels.cpp argues, (8.4 + |w|) u of the true value (u =
// 2^-53), here 10 log10 x in long double.
TEST(PowerLevels, TheFastLogarithmIsWithinItsBound)
{
    std::mt19937_64 rng(31);
    std::vector<double> x = {
        1.0, 2.0, 0.5, 10.0, 0.1, std::sqrt(2.0), std::sqrt(0.5), 0x1p-1022, std::numeric_limits<double>::max()};
    while (x.size() < 5000)
        x.push_back(std::bit_cast<double>((rng() % 0x7fe0000000000000ULL) + 0x0010000000000000ULL));
    for (int k = 0; k < 200; k++) // near 1, where the logarithm is small
        x.push_back(1 + std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 2001) - 1000), -40));
    for (lane_copy copy : ALL_COPIES) {
        if (!lane_copy_runs(copy))
            continue;
        std::vector<double> w(x.size());
        ten_log10s(copy, x.data(), static_cast<int>(x.size()), w.data());
        for (size_t k = 0; k < x.size(); k++) {
            const long double exact = 10.0L * log10l(static_cast<long double>(x[k]));
            const long double bound = (8.4L + 1.001L * fabsl(exact)) * 0x1p-53L;
            EXPECT_LE(fabsl(static_cast<long double>(w[k]) - exact), bound)
                << "copy " << static_cast<int>(copy) << ", x " << std::hexfloat << x[k];
        }
    }
}
