// The group delay's arc tangent against a reference of higher precision:
// within one unit in the last place of the exact value (the code claims
// 0.7 of one) for 10^7 pairs of floats of every kind, in every copy of the
// loop that the processor runs, each copy giving the same bits.
//
// The reference is the C library's atan2 in long double (64-bit
// significand): its error is a few units of 2^-64 of the value, a
// thousandth of a double's last place, so it cannot move a verdict of
// "within 0.72 ulp" except for an error within 0.001 ulp of the limit. The
// reference itself is checked against a 113-bit arc tangent (quadmath) on
// a share of the pairs.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "analysis/arctan.h"

namespace {

// The pairs: (y, x) interleaved, as a packed spectrum holds (Re, Im).
std::vector<float> test_pairs(size_t count)
{
    std::mt19937_64 rng(20261215);
    auto any_float = [&] { // any finite float, subnormals and zeros included
        for (;;) {
            const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
            if (std::isfinite(f))
                return f;
        }
    };
    std::normal_distribution<float> normal(0.0f, 1000.0f);
    std::uniform_int_distribution<int> kind(0, 9), expo(-149, 127);
    auto sign = [&](float v) { return (rng() & 1) != 0 ? -v : v; };
    std::vector<float> xy(2 * count);
    for (size_t i = 0; i < count; i++) {
        float y = 0, x = 0;
        switch (kind(rng)) {
        case 0: // any two floats: huge and tiny ratios
            y = any_float();
            x = any_float();
            break;
        case 1: // an axis: one part zero, of either sign
            y = sign(0.0f);
            x = sign(normal(rng));
            if ((rng() & 1) != 0)
                std::swap(x, y);
            break;
        case 2: // equal magnitudes (the diagonals), and neighbours of them
        {
            y = normal(rng);
            const int step = static_cast<int>(rng() % 5) - 2;
            x = std::bit_cast<float>(std::bit_cast<uint32_t>(y) + static_cast<uint32_t>(step));
            x = sign(x);
            break;
        }
        case 3: // near the points where the reduction changes (j/64, j = 7 .. 9)
        {
            x = sign(std::ldexp(1.0f + static_cast<float>(rng() % 1024) / 1024, expo(rng) / 2));
            const float j = 7.5f + static_cast<float>(rng() % 3);
            y = sign(std::nextafter(x * j / 64, (rng() & 1) != 0 ? 1e30f : -1e30f));
            break;
        }
        case 4: // powers of two and small integers
            y = sign(std::ldexp(1.0f, expo(rng)));
            x = sign(static_cast<float>(rng() % 64 + 1));
            break;
        default: // a spectrum's bins: parts of like size, every quadrant
            y = normal(rng);
            x = normal(rng);
        }
        xy[2 * i] = y;
        xy[2 * i + 1] = x;
    }
    return xy;
}

// A double's last place at the value v (of the binade v lies in).
long double ulp_at(long double v)
{
    const double d = static_cast<double>(std::fabs(v));
    if (d < std::numeric_limits<double>::min())
        return std::numeric_limits<double>::denorm_min();
    int e;
    std::frexp(d, &e);
    return std::ldexp(1.0L, e - 53);
}

constexpr size_t PAIRS = 10'000'000;

std::vector<long double> reference(const std::vector<float> &xy)
{
    std::vector<long double> ref(xy.size() / 2);
    for (size_t i = 0; i < ref.size(); i++)
        ref[i] = std::atan2(static_cast<long double>(xy[2 * i]), static_cast<long double>(xy[2 * i + 1]));
    return ref;
}

struct Arctan : ::testing::Test {
    static const std::vector<float> &pairs()
    {
        static const std::vector<float> xy = test_pairs(PAIRS);
        return xy;
    }
    static const std::vector<long double> &ref()
    {
        static const std::vector<long double> r = reference(pairs());
        return r;
    }
};

TEST_F(Arctan, ReferenceAgreesWith113Bits)
{
    const std::vector<float> &xy = pairs();
    const std::vector<long double> &r = ref();
    for (size_t i = 0; i < r.size(); i += 97) {
        const __float128 q = atan2q(static_cast<__float128>(xy[2 * i]), static_cast<__float128>(xy[2 * i + 1]));
        const long double diff = std::fabs(r[i] - static_cast<long double>(q));
        ASSERT_LE(diff, std::ldexp(ulp_at(r[i]), -9)) << "pair " << i << ": " << xy[2 * i] << ", " << xy[2 * i + 1];
    }
}

TEST_F(Arctan, WithinAUnitInTheLastPlaceInEveryCopy)
{
    const std::vector<float> &xy = pairs();
    const std::vector<long double> &r = ref();
    std::vector<double> first;
    for (lane_copy copy : {lane_copy::baseline, lane_copy::avx2, lane_copy::avx512}) {
        if (!lane_copy_runs(copy))
            continue;
        std::vector<double> angle(r.size());
        bin_angles(copy, xy.data(), static_cast<int>(r.size()), angle.data());
        double worst = 0;
        size_t not_nearest = 0;
        for (size_t i = 0; i < r.size(); i++) {
            const double err = static_cast<double>(std::fabs(angle[i] - r[i]) / ulp_at(r[i]));
            ASSERT_LT(err, 0.72) << "pair " << i << ": atan2(" << xy[2 * i] << ", " << xy[2 * i + 1]
                                 << ") = " << angle[i] << ", exact " << static_cast<double>(r[i]);
            // Zeros keep their sign; a quadrant is never left.
            ASSERT_EQ(std::signbit(angle[i]), std::signbit(xy[2 * i])) << "pair " << i;
            worst = std::max(worst, err);
            not_nearest += angle[i] != static_cast<double>(r[i]);
        }
        if (first.empty())
            first = angle;
        else
            EXPECT_TRUE(angle == first) << "copies differ";
        std::printf("copy %d: worst %.4f ulp, %zu of %zu not the nearest double\n", static_cast<int>(copy), worst,
                    not_nearest, r.size());
    }
}

// Pairs the method does not serve take the C library's own result.
TEST(ArctanSpecial, ZerosInfinitiesAndNaNs)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f, -0.0f, 1.0f, -3.0f, 1e-45f, -3e38f, inf, -inf, nan};
    std::vector<float> xy;
    for (float y : values)
        for (float x : values) {
            xy.push_back(y);
            xy.push_back(x);
        }
    const int count = static_cast<int>(xy.size() / 2);
    for (lane_copy copy : {lane_copy::baseline, lane_copy::avx2, lane_copy::avx512}) {
        if (!lane_copy_runs(copy))
            continue;
        std::vector<double> angle(static_cast<size_t>(count));
        bin_angles(copy, xy.data(), count, angle.data());
        for (size_t i = 0; i < angle.size(); i++) {
            const double want = std::atan2(static_cast<double>(xy[2 * i]), static_cast<double>(xy[2 * i + 1]));
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(angle[i])) << xy[2 * i] << ", " << xy[2 * i + 1];
            else if (want == 0 || std::isinf(xy[2 * i]) || std::isinf(xy[2 * i + 1]))
                EXPECT_EQ(std::bit_cast<uint64_t>(angle[i]), std::bit_cast<uint64_t>(want))
                    << xy[2 * i] << ", " << xy[2 * i + 1];
            else // finite: within the bound
                EXPECT_LT(std::fabs(angle[i] - want), 1e-15) << xy[2 * i] << ", " << xy[2 * i + 1];
        }
    }
    // One pair, as the spectrum's single bins are taken.
    EXPECT_EQ(arctan2(1.0f, 1.0f), 0x1.921fb54442d18p-1); // pi/4, the nearest double
    EXPECT_EQ(arctan2(-0.0f, -1.0f), -0x1.921fb54442d18p+1);
    EXPECT_EQ(arctan2(2.0f, 0.0f), 0x1.921fb54442d18p+0);
}

} // namespace
